#include "print/TemplateOptions.h"

#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "print/ShareU.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateFiles.h"
#include "print/TemplateList.h"
#include "print/TemplateModel.h"
#include "print/TemplateOptionsSink.h"
#include "print/TemplateSettings.h"

namespace qm {

namespace {

const QString kBillNumber = QStringLiteral("票据号码");
const QString kOwnUnit = QStringLiteral("默认本单位索引");

// The template's settings file; a name that is no safe file name reads nothing and writes nowhere.
class OptionFile {
public:
    explicit OptionFile(const QString& name) : path_(TemplateIniPath(name)), ini_(path_) {}
    int Int(const QString& key, int def) const { return path_.isEmpty() ? def : ini_.ReadInteger(OptionSection, key, def); }
    bool Bool(const QString& key, bool def) const { return path_.isEmpty() ? def : ini_.ReadBool(OptionSection, key, def); }
    QString Str(const QString& key, const QString& def = QString()) const {
        return path_.isEmpty() ? def : ini_.ReadString(OptionSection, key, def);
    }
    void WriteType(int code) {
        if (path_.isEmpty()) return;
        qm::EnsureDir(TemplateDir());
        if (!ini_.WriteInteger(OptionSection, TemplateTypeKey, code))
            ShowError(QStringLiteral("模版设置保存失败！\n") + ini_.LastError());
    }
    // Single-code categories write their code whenever the stored one differs.
    void EnsureType(int code) {
        if (Int(TemplateTypeKey, -3) != code) WriteType(code);
    }
    // Two-code categories write their first code only when the key is missing.
    int TypeOrWrite(int code) {
        if (path_.isEmpty()) return code;
        if (!ini_.ValueExists(OptionSection, TemplateTypeKey)) WriteType(code);
        return Int(TemplateTypeKey, code);
    }

private:
    QString path_;
    IniFile ini_;
};

// The template's section of the main settings file (bill number, own unit, waybill handler).
struct MainSection {
    explicit MainSection(const QString& name) : section(name), ini(MainSettingsPath()) {}
    QString BillNumber() const { return ini.ReadString(section, kBillNumber); }
    int OwnUnit() const { return ini.ReadInteger(section, kOwnUnit, 0); }
    QString section;
    IniFile ini;
};

void AppendAndSave(TTemplateModel& model, const QStringList& lines) {
    if (!AppendMissingFieldRows(model, lines)) return;
    QString err;
    if (!SaveTemplate(model, model.Name, false, &err)) ShowError(QStringLiteral("票据模版保存失败！\n") + err);
}

bool FieldPrinted(const TTemplateModel& model, const char* field) {
    return model.Row(model.FindFieldRow(QString::fromUtf8(field))).Printed();
}

int IndexIn(const QStringList& items, int index) { return index >= 0 && index < items.size() ? index : -1; }

} // namespace

QStringList LinkedTemplates(int category, int typeCode) {
    QStringList items;
    LoadTemplateList(BillCategories[category], items);
    FilterTemplateListByType(items, typeCode);
    return items;
}

void ApplyWireRemitWay(int itemIndex, TTemplateOptionsSink& sink) {
    if (itemIndex == 0) sink.SetChbDHChecked(1, true);
    else if (itemIndex == 1) sink.SetChbDHChecked(2, true);
    else if (itemIndex == 2) {
        sink.SetChbDHChecked(1, false);
        sink.SetChbDHChecked(2, false);
    }
}

void ApplyEntrustBusinessType(int itemIndex, TTemplateOptionsSink& sink) {
    if (itemIndex >= 0 && itemIndex <= 4) sink.SetChbWTSChecked(itemIndex + 1, true);
}

void ApplyEntrustRemitWay(int itemIndex, TTemplateOptionsSink& sink) {
    if (itemIndex == 0) sink.SetChbWTSDHChecked(1, true);
    else if (itemIndex == 1) sink.SetChbWTSDHChecked(2, true);
    else if (itemIndex == 2) {
        sink.SetChbWTSDHChecked(1, false);
        sink.SetChbWTSDHChecked(2, false);
    }
}

void LoadChequeOptions(TTemplateModel& model, TTemplateOptionsSink& sink) {
    AppendAndSave(model, ChequeOptionRowLines());
    sink.SetLblChkCprQcPrinted(FieldPrinted(model, "出票人全称"));
    sink.SetLblChkBankPrinted(FieldPrinted(model, "付款行名称"));
    sink.SetLblChkZhPrinted(FieldPrinted(model, "出票人账号"));
    sink.SetLbChkBankIdPrinted(FieldPrinted(model, "行号"));
    sink.ClearLblChkCgSkrHint();
    sink.ClearLblChkUsageHint();
    OptionFile opt(model.Name);
    // The cheque page writes its own unit into the template's options, so it is read from there.
    sink.SetCmbChkCprmcIndex(opt.Int(kOwnUnit, 0));
    const int type = opt.TypeOrWrite(0);
    sink.SetRgChkTypeIndex(type);
    const bool cash = type == 1;
    sink.SetPageCChkBSIndex(cash ? 0 : 1);
    if (cash) {
        sink.SetCmbChktoJzdItems({});
        sink.SetBtnChktoJzdEnabled(false);
    } else {
        const QStringList linked = LinkedTemplates(3, 2);
        sink.SetCmbChktoJzdItems(linked);
        sink.SetBtnChktoJzdEnabled(true);
        sink.SetCmbChktoJzdIndex(IndexIn(linked, opt.Int(QStringLiteral("联动进账单索引"), 0)));
    }
    sink.SetChbChkCgPrnChecked(opt.Bool(QStringLiteral("是否打印支票存根"), true));
    sink.SetEdtChkNoText(MainSection(model.Name).BillNumber());
}

void LoadCashEndorseOptions(const TTemplateModel& model) { OptionFile(model.Name).EnsureType(-1); }

void LoadTransferEndorseOptions(const TTemplateModel& model) { OptionFile(model.Name).EnsureType(-2); }

void LoadDepositSlipOptions(const TTemplateModel& model, TTemplateOptionsSink& sink) {
    sink.ClearLblJzdUsageHint();
    OptionFile opt(model.Name);
    sink.SetChbJzdZLDateDxChecked(opt.Bool(QStringLiteral("日期大写"), false));
    sink.SetChbJzdCgDateDxChecked(opt.Bool(QStringLiteral("存根联日期大写打印"), false));
    sink.SetSeJzdCopiesValue(opt.Int(QStringLiteral("打印份数"), 1));
    sink.SetChbJzdPrnCgChecked(opt.Bool(QStringLiteral("打印进账单存根"), false));
    sink.SetCmbJzdTypeText(opt.Str(QStringLiteral("进账单类票据种类")));
    const int type = opt.TypeOrWrite(2);
    sink.SetRgJzdTypeIndex(type - 2);
    const bool receipt = type == 3;
    if (receipt) {
        sink.SetCmbJzdToChkItems({});
        sink.SetBtnJzdToChkEnabled(false);
    } else {
        const QStringList linked = LinkedTemplates(0, 0);
        sink.SetCmbJzdToChkItems(linked);
        sink.SetBtnJzdToChkEnabled(true);
        sink.SetCmbJzdToChkIndex(IndexIn(linked, opt.Int(QStringLiteral("联动转账支票索引"), 0)));
    }
    const MainSection main(model.Name);
    sink.SetEdtJZDNoText(main.BillNumber());
    if (receipt) sink.SetCmbJzdCprQCIndex(main.OwnUnit());
    else sink.SetCmbJzdChprQCIndex(main.OwnUnit());
}

void LoadWireOptions(const TTemplateModel& model, TTemplateOptionsSink& sink) {
    OptionFile opt(model.Name);
    sink.SetChbPtdhDxdateChecked(opt.Bool(QStringLiteral("日期大写"), false));
    sink.SetSePtdhCopiesValue(opt.Int(QStringLiteral("打印份数"), 1));
    sink.SetChbPtDhFgPrnYHChecked(opt.Bool(QStringLiteral("分割打印银行"), true));
    sink.SetChbPtdhHhtoFjxxChecked(opt.Bool(QStringLiteral("行号填写到附加信息"), false));
    const int way = opt.Int(QStringLiteral("电汇默认汇款方式"), 0);
    sink.SetCmbPtdhDefHkfsIndex(way);
    ApplyWireRemitWay(way, sink);
    opt.EnsureType(4);
    const MainSection main(model.Name);
    sink.SetEdtDHNoText(main.BillNumber());
    sink.SetCmbDhHkrQcIndex(main.OwnUnit());
}

void LoadEntrustOptions(TTemplateModel& model, TTemplateOptionsSink& sink) {
    AppendAndSave(model, EntrustReceiptRowLines());
    OptionFile opt(model.Name);
    sink.SetChbWtsDxdateChecked(opt.Bool(QStringLiteral("日期大写"), false));
    sink.SetChbWtsHzlChecked(opt.Bool(QStringLiteral("附加打印回执联"), false));
    sink.SetChbWtsFgPrnYhChecked(opt.Bool(QStringLiteral("分割打印银行"), false));
    sink.SetChbWtshhtofjxxChecked(opt.Bool(QStringLiteral("行号填写到附加信息"), false));
    const int business = opt.Int(QStringLiteral("默认业务类型"), 0);
    sink.SetCmbWTSYwlxIndex(business);
    ApplyEntrustBusinessType(business, sink);
    const int way = opt.Int(QStringLiteral("电汇默认汇款方式"), 2);
    sink.SetCmbWtsDefHkfsIndex(way);
    ApplyEntrustRemitWay(way, sink);
    opt.EnsureType(5);
    const MainSection main(model.Name);
    sink.SetEdtWTSNoText(main.BillNumber());
    sink.SetCmbWtsLeftQcIndex(main.OwnUnit());
}

void LoadEnvelopeOptions(const TTemplateModel& model, TTemplateOptionsSink& sink) {
    OptionFile opt(model.Name);
    const bool useMessage = opt.Bool(QStringLiteral("使用留言"), false);
    sink.SetChbLetterUseLyChecked(useMessage);
    sink.SetMmLetterLyVisible(useMessage);
    opt.EnsureType(6);
    sink.SetCmbLetterJxrDwIndex(MainSection(model.Name).OwnUnit());
}

void LoadExpressOptions(const TTemplateModel& model, TTemplateOptionsSink& sink) {
    OptionFile opt(model.Name);
    const MainSection main(model.Name);
    sink.SetChbEmsFgPrnSjDwAddressChecked(opt.Bool(QStringLiteral("分隔打印收件单位地址"), false));
    sink.SetChbEmsFgPrnJjDwAddressChecked(opt.Bool(QStringLiteral("分隔打印寄件单位地址"), false));
    sink.SetStEmsDateTypeTag(opt.Int(QStringLiteral("日期打印格式"), 0));
    // The waybill page stores the handler's name in the template's section of the main settings
    // file; it is read from there so that the page finds what it stored.
    sink.SetEdtEmsJbrQmText(main.ini.ReadString(main.section, QStringLiteral("快递单经办人")));
    opt.EnsureType(7);
    static const int kBoxes[3] = {2, 3, 4};
    int number = 0;
    for (int g = 1; g <= 3; ++g) {
        sink.SetGBoxCaption(g, opt.Str(QStringLiteral("第%1组标记组名").arg(g), QStringLiteral("第%1组标记").arg(g)));
        sink.SetGBoxTag(g, opt.Int(QStringLiteral("第%1组标记勾选项互斥").arg(g), 0));
        const QString state = opt.Str(QStringLiteral(" 第%1组标记最后设置").arg(g), QString(kBoxes[g - 1], QLatin1Char('0')));
        for (int k = 1; k <= kBoxes[g - 1]; ++k) {
            ++number;
            sink.SetChbEmsCaption(number, opt.Str(QStringLiteral("第%1组标记%2").arg(g).arg(k), QStringLiteral("标记%1").arg(k)));
            sink.SetChbEmsTag(number, 10 * g + k);
            sink.SetChbEmsChecked(number, k <= state.size() && state[k - 1] == QLatin1Char('1'));
        }
        sink.ShowMarkGroupMode(g);
    }
    sink.SetEdtEmsNoText(main.BillNumber());
    sink.SetCmbEmsJjDwMcIndex(main.OwnUnit());
}

void LoadRealTimeOptions(const TTemplateModel& model, TTemplateOptionsSink& sink) {
    OptionFile(model.Name).EnsureType(8);
    const MainSection main(model.Name);
    sink.SetEdtSSTNoText(main.BillNumber());
    sink.SetChbSSTChecked(2, true);
    sink.SetCmbSSTFKRQCIndex(main.OwnUnit());
}

void LoadTemplateOptions(TTemplateModel& model, TTemplateOptionsSink& sink) {
    switch (model.Category) {
    case 0: LoadChequeOptions(model, sink); break;
    case 1: LoadCashEndorseOptions(model); break;
    case 2: LoadTransferEndorseOptions(model); break;
    case 3: LoadDepositSlipOptions(model, sink); break;
    case 4: LoadWireOptions(model, sink); break;
    case 5: LoadEntrustOptions(model, sink); break;
    case 6: LoadEnvelopeOptions(model, sink); break;
    case 7: LoadExpressOptions(model, sink); break;
    case 8: LoadRealTimeOptions(model, sink); break;
    default: break;
    }
    sink.ClearNumberChanged();
}

} // namespace qm
