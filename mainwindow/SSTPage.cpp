#include "mainwindow/SSTPage.h"

#include "mainwindow/HistoryLists.h"
#include "mainwindow/PageWidgets.h"
#include "mainwindow/Unit1.h"

#include "print/TemplateOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qm {

void SSTPage::ConnectSSTPage() {
    TForm1& w = Form;
    // A function box and its stub twin (boxes of one Tag) move together; functions exclude each other.
    for (size_t n = 1; n <= 10; ++n)
        QObject::connect(ChbSST[n], &QCheckBox::clicked, &w,
                         [this, n] { Form.CheckMarkGroup(ChbSST[n], 1, QStringLiteral("ChbSST"), 10); });
}

void SSTPage::BuildSSTPage(QWidget* page) {
    auto* lay = new QVBoxLayout(page);
    auto* top = new QWidget;
    FormGrid f(top);
    CmbSSTFKList = NewCombo("CmbSSTFKList", false);
    EdtSSTDate = NewEdit("EdtSSTDate");
    edtSSTNo = NewEdit("edtSSTNo");
    f.put(0, 0, QStringLiteral("实时通模版"), CmbSSTFKList);
    f.put(0, 1, QStringLiteral("签发日期"), EdtSSTDate);
    f.put(0, 2, QStringLiteral("票据号码"), edtSSTNo);

    const PartyBlocks party = BuildPartyBlock(
        f, 1, {"lbSstLeft", QStringLiteral("付  款  人"), "CmbSSTFKRQC", "CmbSSTFKRZH", "CmbSSTFKHMC", QStringLiteral("开户行名称")},
        {"lbSSTRight", QStringLiteral("收  款  人"), "CmbSSTRightQC", "CmbSSTRightZH", "CmbSSTRightYH", QStringLiteral("开户行名称")});
    lbSstLeft = party.Left.Title;
    CmbSSTFKRQC = party.Left.Name;
    CmbSSTFKRZH = party.Left.Account;
    CmbSSTFKHMC = party.Left.Bank;
    lbSSTRight = party.Right.Title;
    CmbSSTRightQC = party.Right.Name;
    CmbSSTRightZH = party.Right.Account;
    CmbSSTRightYH = party.Right.Bank;
    // The payee's account on this page is searched as a plain combo.
    SetTag(CmbSSTRightZH, 0);
    Form.partyBlocks_.append({party.Left, party.Right});

    EdtSSTJEXx = NewEdit("EdtSSTJEXx");
    EdtSSTJEDx = NewEdit("EdtSSTJEDx");
    EdtSSTJEDx->setReadOnly(true);
    f.put(5, 0, QStringLiteral("小写金额"), EdtSSTJEXx);
    f.put(5, 1, QStringLiteral("大写金额"), EdtSSTJEDx, 2);
    CmbSSTUsage = NewCombo("CmbSSTUsage");
    EdtSSTPassword = NewEdit("EdtSSTPassword");
    CmbSSTMoreInfo = NewCombo("CmbSSTMoreInfo");
    f.put(6, 0, QStringLiteral("用途"), CmbSSTUsage);
    f.put(6, 1, QStringLiteral("密码"), EdtSSTPassword);
    f.put(6, 2, QStringLiteral("附加信息"), CmbSSTMoreInfo);

    const QStringList mainMarks = {QStringLiteral("现金支票"), QStringLiteral("转账支票"), QStringLiteral("汇兑功能"),
                                   QStringLiteral("汇票申请"), QStringLiteral("本票申请")};
    const QStringList stubMarks = {QStringLiteral("现金支票"), QStringLiteral("转账支票"), QStringLiteral("汇兑功能"),
                                   QStringLiteral("银行汇票"), QStringLiteral("银行本票")};
    static const char* const sstNames[11] = {nullptr,   "ChbSST1", "ChbSST2", "ChbSST3", "ChbSST4", "ChbSST5",
                                             "ChbSST6", "ChbSST7", "ChbSST8", "ChbSST9", "ChbSST10"};
    for (int i = 1; i <= 10; ++i) {
        ChbSST[static_cast<size_t>(i)] = NewCheck(sstNames[i], i <= 5 ? mainMarks[i - 1] : stubMarks[i - 6]);
        SetTag(ChbSST[static_cast<size_t>(i)], i <= 5 ? i : i - 5);
    }
    f.whole(7, TitledBox(QStringLiteral("正联功能"), {ChbSST[1], ChbSST[2], ChbSST[3], ChbSST[4], ChbSST[5]}), 0, 3);

    EdtSSTCgDate = NewEdit("EdtSSTCgDate");
    LeSSTCgSKR = NewEdit("LeSSTCgSKR");
    LeSSTCgJE = NewEdit("LeSSTCgJE");
    LeSSTCgUsage = NewEdit("LeSSTCgUsage");
    f.put(8, 0, QStringLiteral("存根日期"), EdtSSTCgDate);
    f.put(8, 1, QStringLiteral("收款人"), LeSSTCgSKR);
    f.put(8, 2, QStringLiteral("金额"), LeSSTCgJE);
    f.put(9, 0, QStringLiteral("用途"), LeSSTCgUsage);
    f.whole(10, TitledBox(QStringLiteral("存根功能"), {ChbSST[6], ChbSST[7], ChbSST[8], ChbSST[9], ChbSST[10]}), 0, 3);

    BtnSSTPrint = NewButton("BtnSSTPrint", kPrintCaption);
    BtnSSTTskSave = NewButton("BtnSSTTskSave", kBatchCaption);
    SeSSTTsk = NewBatchSpin("SeSSTTsk");
    f.whole(11, HRow({BtnSSTPrint, BtnSSTTskSave, SeSSTTsk}), 0, 3);
    lay->addWidget(top);
    lay->addStretch(1);
}

void SSTPage::LoadSSTLists() {
    Form.LoadPageTemplateCombo(CmbSSTFKList, 8);
    LoadSSTUnitCombos();
    FillUsageCombo(CmbSSTUsage);
    FillMoreInfoCombo(CmbSSTMoreInfo);
}

void SSTPage::LoadSSTUnitCombos() {
    Form.LoadThreeComboParty(TForm1::pgSST, CmbSSTFKRQC, CmbSSTFKRZH, CmbSSTFKHMC, CmbSSTRightQC, CmbSSTRightZH, CmbSSTRightYH,
                        false);
}

void SSTPage::ApplyRealTimeOptions(const RealTimeOptions& o) {
    edtSSTNo->setText(o.BillNumber);
    SetChbSST(o.Marks);
    Form.SetOwnUnitIndex(CmbSSTFKRQC, o.OwnUnit);
}

void SSTPage::SetChbSST(const MarkSteps& steps) {
    for (const auto& [number, checked] : steps) {
        if (number < 1 || number > 10) continue;
        ChbSST[static_cast<size_t>(number)]->setChecked(checked);
        Form.CheckMarkGroup(ChbSST[static_cast<size_t>(number)], 1, QStringLiteral("ChbSST"), 10);
    }
}

} // namespace qm
