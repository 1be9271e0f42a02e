// The pages' option controls: a user's change is written into the current template's settings at
// once (section "选项设置"). The loaders fill the same controls through the option sink without
// any of these handlers running (check boxes and lists answer only user signals; the loaders block
// the spin boxes' signals), so loading a template writes nothing back.
#include "mainwindow/Unit1.h"

#include "print/ShareU.h"
#include "print/TemplateList.h"
#include "print/TemplateOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace {

enum { kText = 0, kBool = 1, kInt = 2 };

} // namespace

void TForm1::ConnectOptionHandlers() {
    auto save = [this](int page, int kind, const QString& key, const QVariant& value) {
        SaveTemplateOption(PageTemplateCombo(page)->currentText(), kind, key, value);
    };
    auto bindCheck = [this, save](QCheckBox* box, int page, const QString& key) {
        connect(box, &QCheckBox::clicked, this, [save, page, key](bool checked) { save(page, kBool, key, checked); });
    };
    auto bindSpin = [this, save](QSpinBox* spin, int page, const QString& key) {
        connect(spin, &QSpinBox::valueChanged, this, [save, page, key](int v) { save(page, kInt, key, v); });
    };

    // Cheque page.
    bindCheck(ChbChkCgPrn, pgChk, QStringLiteral("是否打印支票存根"));
    connect(RgChkTypeButtons, &QButtonGroup::idClicked, this, [this](int id) { RgChkTypeClick(id); });
    connect(CmbChktoJzd, &QComboBox::activated, this,
            [save](int index) { save(pgChk, kInt, QStringLiteral("联动进账单索引"), index); });

    // Deposit slip.
    bindCheck(ChbJzdPrnCg, pgJzd, QStringLiteral("打印进账单存根"));
    bindCheck(ChbJzdZLDateDx, pgJzd, QStringLiteral("日期大写"));
    bindCheck(ChbJzdCgDateDx, pgJzd, QStringLiteral("存根联日期大写打印"));
    bindSpin(SeJzdCopies, pgJzd, QStringLiteral("打印份数"));
    connect(RgJzdTypeButtons, &QButtonGroup::idClicked, this, [this](int id) { RgJzdTypeClick(id); });
    connect(CmbJzdToChk, &QComboBox::activated, this,
            [save](int index) { save(pgJzd, kInt, QStringLiteral("联动转账支票索引"), index); });

    // Wire transfer.
    bindCheck(ChbPtdhDxdate, pgDh, QStringLiteral("日期大写"));
    bindCheck(ChbPtDhFgPrnYH, pgDh, QStringLiteral("分割打印银行"));
    bindCheck(ChbPtdhHhtoFjxx, pgDh, QStringLiteral("行号填写到附加信息"));
    bindSpin(SePtdhCopies, pgDh, QStringLiteral("打印份数"));
    connect(CmbPtdhDefHkfs, &QComboBox::activated, this, [this, save](int index) {
        save(pgDh, kInt, QStringLiteral("电汇默认汇款方式"), index);
        qm::ApplyWireRemitWay(index, *this);
    });

    // Entrustment.
    bindCheck(ChbWtsDxdate, pgWts, QStringLiteral("日期大写"));
    bindCheck(ChbWtsFgPrnYh, pgWts, QStringLiteral("分割打印银行"));
    bindCheck(chbWtshhtofjxx, pgWts, QStringLiteral("行号填写到附加信息"));
    bindCheck(ChbWtsHzl, pgWts, QStringLiteral("附加打印回执联"));
    connect(CmbWtsDefHkfs, &QComboBox::activated, this, [this, save](int index) {
        save(pgWts, kInt, QStringLiteral("电汇默认汇款方式"), index);
        qm::ApplyEntrustRemitWay(index, *this);
    });
    connect(CmbWTSYwlx, &QComboBox::activated, this, [this, save](int index) {
        save(pgWts, kInt, QStringLiteral("默认业务类型"), index);
        qm::ApplyEntrustBusinessType(index, *this);
    });

    // Envelope.
    connect(ChbLetterUseLy, &QCheckBox::clicked, this, [this, save](bool checked) {
        save(pgLetter, kBool, QStringLiteral("使用留言"), checked);
        MmLetterLy->setVisible(checked);
    });

    // Waybill.
    bindCheck(ChbEmsFgPrnSjDwAddress, pgEms, QStringLiteral("分隔打印收件单位地址"));
    bindCheck(ChbEmsFgPrnJjDwAddress, pgEms, QStringLiteral("分隔打印寄件单位地址"));
}

void TForm1::RgChkTypeClick(int index) {
    SaveTemplateOption(CmbChkList->currentText(), kInt, QStringLiteral("模版类型"), index);
    // The endorsement sub-page follows the cheque type: transfer cheque -> transfer endorsement.
    PageCChkBS->setCurrentIndex(index == 0 ? 1 : 0);
    if (index == 1) {
        CmbChktoJzd->clear();
        BtnChktoJzd->setEnabled(false);
        return;
    }
    const QStringList names = qm::LinkedTemplates(3, 2);
    CmbChktoJzd->clear();
    CmbChktoJzd->addItems(names);
    CmbChktoJzd->setCurrentIndex(names.isEmpty() ? -1 : 0);
    BtnChktoJzd->setEnabled(true);
}

void TForm1::RgJzdTypeClick(int index) {
    SaveTemplateOption(CmbJzdList->currentText(), kInt, QStringLiteral("模版类型"), index + 2);
    if (index == 1) {
        CmbJzdToChk->clear();
        BtnJzdToChk->setEnabled(false);
        return;
    }
    const QStringList names = qm::LinkedTemplates(0, 0);
    CmbJzdToChk->clear();
    CmbJzdToChk->addItems(names);
    CmbJzdToChk->setCurrentIndex(names.isEmpty() ? -1 : 0);
    BtnJzdToChk->setEnabled(true);
}

void TForm1::CmbJzdTypeExit() {
    SaveTemplateOption(CmbJzdList->currentText(), kText, QStringLiteral("进账单类票据种类"), CmbJzdType->currentText());
}
