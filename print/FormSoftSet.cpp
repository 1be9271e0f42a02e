/*
 * Builds the software settings dialog, and loads and saves its five settings. The settings live in
 * shared globals (JedxType, DateDxType, MinFontSize, EnDateStyle, IsDirectPrint). LoadSoftSettings
 * fills them from the main settings file, and each showing of the dialog copies them into the
 * controls. The save button writes the controls to the file first and takes them into the globals
 * only after every write has succeeded. Cancel rejects without touching the globals, and the next
 * showing reloads the controls from them.
 */
#include "print/FormSoftSet.h"

#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "print/ShareU.h"
#include "print/TemplateFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {

// LoadSoftSettings reads the same keys that BtnSoftSetClick writes, so renaming a key here makes a
// stored value unreachable and its default is used instead.
const QString kJedxTypeKey = QStringLiteral("金额大写类型");
const QString kDateDxTypeKey = QStringLiteral("日期大写加零");
const QString kMinFontSizeKey = QStringLiteral("自动缩小时最小字号");
const QString kEnDateStyleKey = QStringLiteral("日期小写格式");
const QString kIsDirectPrintKey = QStringLiteral("是否直接打印");

} // namespace

TFormSoftSet::TFormSoftSet(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("软件设置"));

    CmbJedxType = new QComboBox(this);
    // The item index is what gets stored: index 0 is format 1 and index 1 is format 2.
    CmbJedxType->addItems({QStringLiteral("格式1：103040.56，壹拾万叁仟零肆拾元伍角陆分"),
                           QStringLiteral("格式2：103040.56，壹拾万零叁仟零肆拾元零伍角陆分")});
    CmbJedxType->setToolTip(QStringLiteral("大写金额的两种书写方式，都是正确的。"));

    ChbDateDxType =
        new QCheckBox(QStringLiteral("大写日期3-9月份前加零(零叁、零肆、零伍、零陆、零柒、零捌、零玖)"), this);
    ChbDateDxType->setToolTip(QStringLiteral("不加零是正确的写法；加零是错误的共识"));

    SeMinFontSize = new QSpinBox(this);
    // QSpinBox brings a value outside 2..40 into range when it is shown, so saving stores the
    // adjusted value.
    SeMinFontSize->setRange(2, 40);
    SeMinFontSize->setToolTip(QStringLiteral("文字自动缩小时，字体最小缩小到该字号后不再缩小，开始进行自动换行。"));

    CmbEnDateStyle = new QComboBox(this);
    CmbEnDateStyle->addItems({QStringLiteral("月日前加0：2010-08-03"), QStringLiteral("月日前不加0：2010-8-3")});
    CmbEnDateStyle->setToolTip(QStringLiteral("个位数的月份和日期，是否添加0"));

    ChbIsDirectPrint = new QCheckBox(QStringLiteral("不显示预览窗口，直接打印"), this);

    BtnSoftSet = new QPushButton(QStringLiteral("保存(&S)"), this);
    BtnSoftSet->setToolTip(QStringLiteral("保存设置，关闭窗口。"));
    BtnSoftSet->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    BtnCancel->setToolTip(QStringLiteral("放弃修改，关闭窗口。"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("大写金额格式："), this), 0, 0);
    grid->addWidget(CmbJedxType, 0, 1);
    grid->addWidget(ChbDateDxType, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("自动缩小时最小字号："), this), 2, 0);
    grid->addWidget(SeMinFontSize, 2, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("小写日期格式："), this), 3, 0);
    grid->addWidget(CmbEnDateStyle, 3, 1);
    grid->addWidget(ChbIsDirectPrint, 4, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnSoftSet);
    buttons->addWidget(BtnCancel);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(buttons);

    // This runs only after every control exists, because it connects their signals.
    FormCreate();
}

void TFormSoftSet::FormCreate() {
    connect(BtnSoftSet, &QPushButton::clicked, this, [this] { BtnSoftSetClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormSoftSet::showEvent(QShowEvent* event) {
    // FormShow runs before the base showEvent on every showing, not only the first, so edits
    // abandoned with Cancel never reappear.
    FormShow();
    QDialog::showEvent(event);
}

void TFormSoftSet::FormShow() {
    // An index outside a list leaves it without selection.
    CmbJedxType->setCurrentIndex(JedxType >= 0 && JedxType < CmbJedxType->count() ? JedxType : -1);
    ChbDateDxType->setChecked(DateDxType);
    SeMinFontSize->setValue(MinFontSize);
    CmbEnDateStyle->setCurrentIndex(EnDateStyle >= 0 && EnDateStyle < CmbEnDateStyle->count() ? EnDateStyle : -1);
    ChbIsDirectPrint->setChecked(IsDirectPrint);
}

void TFormSoftSet::BtnSoftSetClick() {
    SeMinFontSize->interpretText(); // a typed size not yet committed counts
    const int jedx = CmbJedxType->currentIndex();
    const bool dateDx = ChbDateDxType->isChecked();
    const int minFont = SeMinFontSize->value();
    const int enDate = CmbEnDateStyle->currentIndex();
    const bool direct = ChbIsDirectPrint->isChecked();

    // The writes are chained with &&, so the first write that fails skips every key after it.
    qm::IniFile ini(qm::MainSettingsPath());
    const QString& sec = MainSettingsSection;
    const bool written = ini.WriteInteger(sec, kJedxTypeKey, jedx) && ini.WriteBool(sec, kDateDxTypeKey, dateDx) &&
                         ini.WriteInteger(sec, kMinFontSizeKey, minFont) &&
                         ini.WriteInteger(sec, kEnDateStyleKey, enDate) &&
                         ini.WriteBool(sec, kIsDirectPrintKey, direct);
    if (!written) {
        qm::ShowError(QStringLiteral("设置保存失败：%1").arg(ini.LastError()));
        return;
    }
    // The globals are updated only after every write succeeded, so they match what was written.
    JedxType = jedx;
    DateDxType = dateDx;
    MinFontSize = minFont;
    EnDateStyle = enDate;
    IsDirectPrint = direct;
    qm::ShowInformation(QStringLiteral("设置保存完成"));
    accept();
}

int ShowSoftSet() {
    // The dialog lives on the stack for the modal exec; with no active window it has no parent.
    TFormSoftSet dialog(QApplication::activeWindow());
    return dialog.exec();
}

namespace qm {

void LoadSoftSettings() {
    // MinFontSize is taken as read, with no range check, so a value below 1 can reach the print
    // engine, where EffectiveMinFontSize lifts it to 1.
    const IniFile ini(MainSettingsPath());
    const QString& sec = MainSettingsSection;
    JedxType = ini.ReadInteger(sec, kJedxTypeKey, 0);
    DateDxType = ini.ReadBool(sec, kDateDxTypeKey, false);
    EnDateStyle = ini.ReadInteger(sec, kEnDateStyleKey, 0);
    MinFontSize = ini.ReadInteger(sec, kMinFontSizeKey, 6);
    IsDirectPrint = ini.ReadBool(sec, kIsDirectPrintKey, false);
}

} // namespace qm
