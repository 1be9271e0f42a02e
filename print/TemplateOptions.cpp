/*
 * Builds the option set of the open template's bill category from the template's settings file
 * (OptionSection) and from the template's own section of the main settings file.
 * LoadTemplateOptions dispatches on model.Category (0–8) to one loader. The cheque and entrust
 * loaders first append missing field rows and resave the template, so they take a non-const model.
 * Most loaders also write the category's type code into the settings file through EnsureType or
 * TypeOrWrite, so reading options can change files. Lists of linked templates come from
 * LoadTemplateList filtered by type.
 */
#include "print/TemplateOptions.h"

#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "print/ShareU.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateFiles.h"
#include "print/TemplateList.h"
#include "print/TemplateModel.h"
#include "print/TemplateSettings.h"

namespace qm {

namespace {

const QString kBillNumber = QStringLiteral("票据号码");
const QString kOwnUnit = QStringLiteral("默认本单位索引");

// The template's settings file; a name that is no safe file name reads nothing and writes nowhere.
class OptionFile {
public:
    // path_ is empty for a name that is no safe file stem; every accessor then returns its default
    // and writes are skipped.
    explicit OptionFile(const QString& name) : path_(TemplateIniPath(name)), ini_(path_) {}
    int Int(const QString& key, int def) const {
        return path_.isEmpty() ? def : ini_.ReadInteger(OptionSection, key, def);
    }
    bool Bool(const QString& key, bool def) const {
        return path_.isEmpty() ? def : ini_.ReadBool(OptionSection, key, def);
    }
    QString Str(const QString& key, const QString& def = QString()) const {
        return path_.isEmpty() ? def : ini_.ReadString(OptionSection, key, def);
    }
    void WriteType(TemplateType type) {
        if (path_.isEmpty()) return;
        qm::EnsurePrivateDir(TemplateDir());
        if (!ini_.WriteInteger(OptionSection, TemplateTypeKey, StoredCode(type)))
            ShowError(QStringLiteral("模版设置保存失败！\n") + ini_.LastError());
    }
    // Single-code categories write their code whenever the stored one differs.
    void EnsureType(TemplateType type) {
        // Missing as the default means an absent key always leads to a write.
        if (Type(TemplateType::Missing) != type) WriteType(type);
    }
    // Two-code categories write their first code only when the key is missing.
    TemplateType TypeOrWrite(TemplateType type) {
        if (path_.isEmpty()) return type;
        // Example: a cheque template without the key gets TransferCheque written, while one
        // storing CashCheque keeps it.
        if (!ini_.ValueExists(OptionSection, TemplateTypeKey)) WriteType(type);
        // Read back after the write; if the write failed, the key is still absent and the given
        // type is returned.
        return Type(type);
    }
    TemplateType Type(TemplateType def) const { return TemplateTypeOfCode(Int(TemplateTypeKey, StoredCode(def))); }

private:
    QString path_;
    IniFile ini_;
};

// The template's section of the main settings file (bill number, own unit, waybill handler).
struct MainSection {
    // The main settings section is named after the template itself.
    explicit MainSection(const QString& name) : section(name), ini(MainSettingsPath()) {}
    QString BillNumber() const { return ini.ReadString(section, kBillNumber); }
    int OwnUnit() const { return ini.ReadInteger(section, kOwnUnit, 0); }
    QString section;
    IniFile ini;
};

void AppendAndSave(TemplateModel& model, const QStringList& lines) {
    // The template is saved only when AppendMissingFieldRows returns true.
    if (!AppendMissingFieldRows(model, lines)) return;
    QString err;
    if (!SaveTemplate(model, model.Name, false, &err)) ShowError(QStringLiteral("票据模版保存失败！\n") + err);
}

bool FieldPrinted(const TemplateModel& model, const char* field) {
    // An absent field gives row index 0, which is the heading row, so it counts as not printed.
    return model.Row(model.FindFieldRow(QString::fromUtf8(field))).Printed();
}

// A stored index outside the list gives -1; index 3 with 2 linked templates gives -1.
int IndexIn(const QStringList& items, int index) { return index >= 0 && index < items.size() ? index : -1; }

} // namespace

QStringList LinkedTemplates(TemplateType type) {
    QStringList items;
    const int category = CategoryOfTypeCode(type);
    if (category < 0) return items;
    LoadTemplateList(BillCategories[category], items);
    FilterTemplateListByType(items, type);
    return items;
}

MarkSteps WireRemitWayMarks(int itemIndex) {
    // Item 0 checks mark 1, item 1 checks mark 2, item 2 unchecks both, and any other item gives
    // no steps.
    if (itemIndex == 0) return {{1, true}};
    if (itemIndex == 1) return {{2, true}};
    if (itemIndex == 2) return {{1, false}, {2, false}};
    return {};
}

MarkSteps EntrustBusinessTypeMarks(int itemIndex) {
    // Items 0..4 check marks 1..5; other values give no steps.
    if (itemIndex >= 0 && itemIndex <= 4) return {{itemIndex + 1, true}};
    return {};
}

MarkSteps EntrustRemitWayMarks(int itemIndex) { return WireRemitWayMarks(itemIndex); }

ChequeOptions LoadChequeOptions(TemplateModel& model) {
    AppendAndSave(model, ChequeOptionRowLines());
    ChequeOptions o;
    o.PayerNamePrinted = FieldPrinted(model, "出票人全称");
    o.BankNamePrinted = FieldPrinted(model, "付款行名称");
    o.AccountPrinted = FieldPrinted(model, "出票人账号");
    o.BankIdPrinted = FieldPrinted(model, "行号");
    OptionFile opt(model.Name);
    // The cheque page writes its own unit into the template's options, so it is read from there.
    o.OwnUnit = opt.Int(kOwnUnit, 0);
    // A template with no stored type is treated as, and written as, a transfer cheque.
    o.ChequeType = opt.TypeOrWrite(TemplateType::TransferCheque);
    const bool cash = o.ChequeType == TemplateType::CashCheque;
    o.EndorsementSubPage = EndorsementSubPageOf(o.ChequeType);
    // A cash cheque has no linked slip, so LinkedSlips and LinkedIndex keep their defaults.
    o.LinkEnabled = !cash;
    if (!cash) {
        o.LinkedSlips = LinkedTemplates(TemplateType::PaymentSlip);
        o.LinkedIndex = IndexIn(o.LinkedSlips, opt.Int(QStringLiteral("联动进账单索引"), 0));
    }
    o.PrintStub = opt.Bool(QStringLiteral("是否打印支票存根"), true);
    o.BillNumber = MainSection(model.Name).BillNumber();
    return o;
}

void LoadCashEndorseOptions(const TemplateModel& model) {
    OptionFile(model.Name).EnsureType(TemplateType::CashEndorsement);
}

void LoadTransferEndorseOptions(const TemplateModel& model) {
    OptionFile(model.Name).EnsureType(TemplateType::TransferEndorsement);
}

DepositSlipOptions LoadDepositSlipOptions(const TemplateModel& model) {
    DepositSlipOptions o;
    OptionFile opt(model.Name);
    o.DateInWords = opt.Bool(QStringLiteral("日期大写"), false);
    o.StubDateInWords = opt.Bool(QStringLiteral("存根联日期大写打印"), false);
    o.Copies = opt.Int(QStringLiteral("打印份数"), 1);
    o.PrintStub = opt.Bool(QStringLiteral("打印进账单存根"), false);
    o.BillKind = opt.Str(QStringLiteral("进账单类票据种类"));
    // A slip with no stored type is treated as, and written as, a payment slip.
    o.SlipType = opt.TypeOrWrite(TemplateType::PaymentSlip);
    const bool receipt = o.SlipType == TemplateType::ReceiptSlip;
    o.LinkEnabled = !receipt;
    if (!receipt) {
        o.LinkedCheques = LinkedTemplates(TemplateType::TransferCheque);
        o.LinkedIndex = IndexIn(o.LinkedCheques, opt.Int(QStringLiteral("联动转账支票索引"), 0));
    }
    const MainSection main(model.Name);
    o.BillNumber = main.BillNumber();
    o.OwnUnit = main.OwnUnit();
    // Only a receipt slip treats the own unit as the payee, and it has no linked cheque.
    o.OwnUnitIsPayee = receipt;
    return o;
}

WireOptions LoadWireOptions(const TemplateModel& model) {
    WireOptions o;
    OptionFile opt(model.Name);
    o.DateInWords = opt.Bool(QStringLiteral("日期大写"), false);
    o.Copies = opt.Int(QStringLiteral("打印份数"), 1);
    o.SplitBank = opt.Bool(QStringLiteral("分割打印银行"), true);
    o.BankNoToInfo = opt.Bool(QStringLiteral("行号填写到附加信息"), false);
    o.RemitWay = opt.Int(QStringLiteral("电汇默认汇款方式"), 0);
    o.RemitMarks = WireRemitWayMarks(o.RemitWay);
    opt.EnsureType(TemplateType::Wire);
    const MainSection main(model.Name);
    o.BillNumber = main.BillNumber();
    o.OwnUnit = main.OwnUnit();
    return o;
}

EntrustOptions LoadEntrustOptions(TemplateModel& model) {
    AppendAndSave(model, EntrustReceiptRowLines());
    EntrustOptions o;
    OptionFile opt(model.Name);
    o.DateInWords = opt.Bool(QStringLiteral("日期大写"), false);
    o.Receipt = opt.Bool(QStringLiteral("附加打印回执联"), false);
    o.SplitBank = opt.Bool(QStringLiteral("分割打印银行"), false);
    o.BankNoToInfo = opt.Bool(QStringLiteral("行号填写到附加信息"), false);
    o.BusinessType = opt.Int(QStringLiteral("默认业务类型"), 0);
    o.BusinessMarks = EntrustBusinessTypeMarks(o.BusinessType);
    // The default 2 leaves both remit marks unchecked.
    o.RemitWay = opt.Int(QStringLiteral("电汇默认汇款方式"), 2);
    o.RemitMarks = EntrustRemitWayMarks(o.RemitWay);
    opt.EnsureType(TemplateType::Entrustment);
    const MainSection main(model.Name);
    o.BillNumber = main.BillNumber();
    o.OwnUnit = main.OwnUnit();
    return o;
}

EnvelopeOptions LoadEnvelopeOptions(const TemplateModel& model) {
    EnvelopeOptions o;
    OptionFile opt(model.Name);
    o.UseMessage = opt.Bool(QStringLiteral("使用留言"), false);
    opt.EnsureType(TemplateType::Envelope);
    o.OwnUnit = MainSection(model.Name).OwnUnit();
    return o;
}

ExpressOptions LoadExpressOptions(const TemplateModel& model) {
    ExpressOptions o;
    OptionFile opt(model.Name);
    const MainSection main(model.Name);
    o.SplitRecipientAddress = opt.Bool(QStringLiteral("分隔打印收件单位地址"), false);
    o.SplitSenderAddress = opt.Bool(QStringLiteral("分隔打印寄件单位地址"), false);
    o.DateFormat = opt.Int(QStringLiteral("日期打印格式"), 0);
    // The waybill page stores the handler's name in the template's section of the main settings
    // file; it is read from there so that the page finds what it stored.
    o.Handler = main.ini.ReadString(main.section, QStringLiteral("快递单经办人"));
    opt.EnsureType(TemplateType::Waybill);
    // Groups 1, 2 and 3 have 2, 3 and 4 marks.
    static const int kBoxes[3] = {2, 3, 4};
    for (int g = 1; g <= 3; ++g) {
        ExpressOptions::MarkGroup& group = o.Groups[static_cast<size_t>(g - 1)];
        group.Caption = opt.Str(QStringLiteral("第%1组标记组名").arg(g), QStringLiteral("第%1组标记").arg(g));
        group.Tag = opt.Int(QStringLiteral("第%1组标记勾选项互斥").arg(g), 0);
        // The stored state is one character per mark, default all '0'. Group 2 with "101" checks
        // marks 1 and 3; a shorter state leaves the remaining marks unchecked.
        const QString state =
            opt.Str(QStringLiteral(" 第%1组标记最后设置").arg(g), QString(kBoxes[g - 1], QLatin1Char('0')));
        for (int k = 1; k <= kBoxes[g - 1]; ++k)
            group.Marks.append({opt.Str(QStringLiteral("第%1组标记%2").arg(g).arg(k), QStringLiteral("标记%1").arg(k)),
                                10 * g + k, k <= state.size() && state[k - 1] == QLatin1Char('1')});
    }
    o.BillNumber = main.BillNumber();
    o.OwnUnit = main.OwnUnit();
    return o;
}

RealTimeOptions LoadRealTimeOptions(const TemplateModel& model) {
    OptionFile(model.Name).EnsureType(TemplateType::RealTime);
    const MainSection main(model.Name);
    RealTimeOptions o;
    o.BillNumber = main.BillNumber();
    // Real-time bills always check mark 2, whatever is stored.
    o.Marks = {{2, true}};
    o.OwnUnit = main.OwnUnit();
    return o;
}

// Categories 1 and 2 only write their type code, and they and any unknown category return
// NoOptions.
TemplateOptions LoadTemplateOptions(TemplateModel& model) {
    switch (model.Category) {
    case 0: return LoadChequeOptions(model);
    case 1: LoadCashEndorseOptions(model); break;
    case 2: LoadTransferEndorseOptions(model); break;
    case 3: return LoadDepositSlipOptions(model);
    case 4: return LoadWireOptions(model);
    case 5: return LoadEntrustOptions(model);
    case 6: return LoadEnvelopeOptions(model);
    case 7: return LoadExpressOptions(model);
    case 8: return LoadRealTimeOptions(model);
    default: break;
    }
    return NoOptions{};
}

} // namespace qm
