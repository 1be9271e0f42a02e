#include "spreadsheet/formats/biff/XLSControlBuild.h"
#include "spreadsheet/formats/biff/XLSKeptTable.h"

#include "spreadsheet/formats/biff/XLSDrawingIds.h"

#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/biff/XLSClientAnchor.h"
#include "spreadsheet/formats/biff/XLSKeptShapes.h"
#include "spreadsheet/formats/biff/XLSOfficeDrawing.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formats/biff/XLSShapeBytes.h"
#include "spreadsheet/formats/biff/XLSShapeTypes.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/formula/XLSExternSheet.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>

namespace qm::xls {

namespace {

using Bytes = XLSBytes;

// A reference's tokens (a cell or area, of this sheet or one other), cce first; false when the
// text is anything else or names another workbook. A sheet is given as kept shapes give it: its
// external-sheet entry less one, as the .xls writer numbers the entries.
bool Reference(TXLSWorkbook& book, int sheet, const std::string& text, std::vector<uint8_t>& out) {
    std::string sheetName;
    std::string_view local;
    if (!SplitControlReference(text, sheetName, local)) return false;
    if (local.empty() || local.find_first_of("!'") != std::string_view::npos) return false;
    auto f = book.Calculator().CompileFormula(local, sheet);
    if (!f || book.Calculator().EncodeFormula(*f, out, 0, sheet, 0, 0) != 1 || out.size() < 3) return false;
    const size_t cce = out[0] | (out[1] << 8);
    const uint8_t ptg = out[2] & 0x1F;
    if (cce + 2 != out.size() || !((ptg == 0x04 && cce == 5) || (ptg == 0x05 && cce == 9))) return false;
    if (sheetName.empty()) return true;
    const int entry = book.ExternSheet().GetSheetRefByName(-1, qm::Utf8ToUtf16(sheetName), {});
    if (entry < 1) return false;
    // Ref (0x24) and area (0x25) of the reference class become their 3-D forms with the sheet.
    std::vector<uint8_t> d = {0, 0, static_cast<uint8_t>(ptg == 0x04 ? 0x3A : 0x3B), static_cast<uint8_t>(entry - 1),
                              static_cast<uint8_t>((entry - 1) >> 8)};
    d.insert(d.end(), out.begin() + 3, out.end());
    d[0] = static_cast<uint8_t>(d.size() - 2);
    out = std::move(d);
    return true;
}

// An object's formula: its token size, four unused bytes, the tokens, padded to an even length.
std::vector<uint8_t> ObjFormula(const std::vector<uint8_t>& encoded) {
    Bytes b;
    b.U16(static_cast<uint32_t>(encoded.size() - 2)).Zeros(4);
    b.D.insert(b.D.end(), encoded.begin() + 2, encoded.end());
    if (b.D.size() % 2) b.D.push_back(0);
    return b.D;
}

// Cells an input range covers (the list's item count); 0 for anything but an area.
uint16_t RangeCells(const std::vector<uint8_t>& encoded) {
    if (encoded.size() < 3) return 0;
    const uint8_t* t = encoded.data() + 2;
    auto w = [](const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); };
    uint32_t r1, r2, c1, c2;
    switch (t[0] & 0x1F) {
    case 0x05:
        if (encoded.size() < 11) return 0;
        r1 = w(t + 1), r2 = w(t + 3), c1 = w(t + 5) & 0xFF, c2 = w(t + 7) & 0xFF;
        break;
    case 0x1B:
        if (encoded.size() < 13) return 0;
        r1 = w(t + 3), r2 = w(t + 5), c1 = w(t + 7) & 0xFF, c2 = w(t + 9) & 0xFF;
        break;
    default: return 0;
    }
    if (r2 < r1 || c2 < c1) return 0;
    return static_cast<uint16_t>(std::min<uint64_t>(uint64_t(r2 - r1 + 1) * (c2 - c1 + 1), 0x7FFF));
}

bool ObjBody(const XLSFormControl& c, uint16_t objId, TXLSWorkbook& book, int sheet, std::vector<uint8_t>& out) {
    const uint16_t t = ObjTypeOfControlKind(c.Kind);
    const bool checks = t == otCheckBox || t == otOptionButton,
               scrolls = t == otSpinner || t == otScrollBar || t == otListBox || t == otComboBox,
               lists = t == otListBox || t == otComboBox;
    std::vector<uint8_t> link, range;
    if (!c.Link.empty() && (checks || scrolls) && !Reference(book, sheet, c.Link, link)) return false;
    if (!c.Range.empty() && lists && !Reference(book, sheet, c.Range, range)) return false;
    Bytes b;
    // Common data: locked, printed, and for the kinds the sheet recalculates, their flags.
    const uint16_t flags = kObjLocked | (c.Printed ? kObjPrint : 0) | (c.Disabled ? kObjDisabled : 0) |
                           (checks || scrolls ? kObjAutoFill : 0);
    b.U16(ftCmo).U16(18).U16(t).U16(objId).U16(flags).Zeros(12);
    if (checks) {
        // Readers that take the state from here find it as well as in the data below.
        b.Sub(ftCbls, Bytes().U16(static_cast<uint32_t>(c.Checked)).Zeros(10).D);
        if (t == otOptionButton) b.Sub(ftRbo, Bytes().Zeros(4).U16(1).D);
    }
    if (scrolls) {
        const int min = std::clamp(c.Min, 0, 30000), max = std::clamp(c.Max, min, 30000);
        const int val = std::clamp(c.Val, min, max);
        b.Sub(ftSbs, Bytes()
                         .Zeros(4)
                         .U16(static_cast<uint32_t>(val))
                         .U16(static_cast<uint32_t>(min))
                         .U16(static_cast<uint32_t>(max))
                         .U16(static_cast<uint32_t>(std::clamp(c.Inc, 1, 30000)))
                         .U16(static_cast<uint32_t>(std::clamp(c.Page, 1, 30000)))
                         .U16(c.Horizontal ? 1 : 0)
                         .U16(16)
                         .U16(kSbsDrawnFlat)
                         .D);
    }
    // The macro's name gets its record number when the .xls is written.
    if (IsMacroName(c.Macro)) b.Append(MacroSubRecord(0, 0));
    if (!link.empty()) b.Sub(checks ? ftCblsFmla : ftSbsFmla, ObjFormula(link));
    if (checks) b.Sub(ftCblsData, Bytes().U16(static_cast<uint32_t>(c.Checked)).U16(0).U16(0).U16(1).D);
    if (t == otOptionButton) b.Sub(ftRboData, Bytes().U16(0).U16(1).D);
    if (t == otEditBox) b.Sub(ftEdoData, Bytes().Zeros(8).D);
    if (t == otGroupBox) b.Sub(ftGboData, Bytes().U16(0).U16(0).U16(1).D);
    if (lists) {
        // List data, which runs to the record's end: the input range, the item count, the
        // selection, the kind (a sheet's own list) and for a drop-down its line count.
        Bytes l;
        if (range.empty()) {
            l.U16(0);
        } else {
            const std::vector<uint8_t> f = ObjFormula(range);
            l.U16(static_cast<uint32_t>(f.size())).Append(f);
        }
        const uint16_t items = RangeCells(range);
        const int selType = t == otListBox ? std::clamp(c.SelType, 0, 2) : 0;
        l.U16(items).U16(static_cast<uint32_t>(std::clamp(c.Sel, 0, 0x7FFF)));
        l.U16(kLbsFormList | kLbsFlat | (selType << 4)).U16(0);
        if (t == otComboBox) {
            using Drop = XLSControlValue::DropStyle;
            const uint16_t style = c.Drop == Drop::Open ? 2 : c.Drop == Drop::Editable ? 1 : 0;
            l.U16(style).U16(static_cast<uint32_t>(std::clamp(c.DropLines, 0, 0x7FFF))).U16(0).U16(0).Zeros(2);
        }
        if (selType != 0) {
            std::vector<int> chosen = c.MultiSel;
            std::sort(chosen.begin(), chosen.end());
            for (uint16_t i = 0; i < items; ++i)
                l.D.push_back(std::binary_search(chosen.begin(), chosen.end(), i + 1) ? 1 : 0);
        }
        b.Sub(ftLbsData, l.D);
    } else {
        b.Zeros(4); // end
    }
    out = std::move(b.D);
    return true;
}

// The caption's TXO and its text and formatting runs.
void AddCaption(XLSKeptShape::Segment& seg, const XLSFormControl& c) {
    // Buttons centre their caption; the others sit left, checks and options centred on the line.
    const uint16_t options = c.Kind == XLSControlKind::Button ? kTxoCentred
                             : c.Kind == XLSControlKind::CheckBox || c.Kind == XLSControlKind::OptionButton
                                 ? kTxoLeftMiddle
                                 : kTxoLeftTop;
    AddTextRecords(seg.Records, options, c.Text.substr(0, 255));
}

uint32_t GroupBooleans(const XLSFormControl& c) {
    return (c.Hidden ? kHidden : kPrinted) | (c.Printed ? 0 : kNotPrinted);
}

} // namespace

bool BuildControlRecords(TMsoDrawing& d, TMsoShapeContainer& k, TXLSWorkbook& book, int sheet) {
    std::optional<XLSFormControl> held = FormControlOf(k);
    if (!held || held->Kind == XLSControlKind::None || !k.HasAnchor()) return false;
    if (!AnchorInBiff8Grid(*k.GetAnchor())) return false;
    XLSFormControl& c = *held;
    c.Text.resize(std::min<size_t>(c.Text.size(), 255));
    std::vector<uint8_t> obj;
    if (!ObjBody(c, k.ObjId, book, sheet, obj)) return false;
    const XLSControlKind kind = c.Kind;
    const bool caption = kind == XLSControlKind::Button || kind == XLSControlKind::CheckBox ||
                         kind == XLSControlKind::OptionButton || kind == XLSControlKind::Label ||
                         kind == XLSControlKind::GroupBox;
    // Locked against grouping, text fitted, no fill or line of its own, printed or hidden.
    TMsoFbtOpt props;
    for (auto [id, v] : std::initializer_list<std::pair<uint16_t, uint32_t>>{{opLockAgainstGrouping, kLockControl},
                                                                             {opTextBooleans, kTextFitsShape},
                                                                             {opFillBooleans, kNotFilled},
                                                                             {opLineBooleans, kNoLine},
                                                                             {opGroupBooleans, GroupBooleans(c)}})
        props.Set(id, v);
    if (!c.Name.empty()) {
        // Its name, UTF-16 with a closing zero.
        TMsoFbtOptItem& name = props.Items[opShapeName];
        name.IdWord = opShapeName | kOptComplex;
        for (char16_t ch : qm::Utf8ToUtf16(c.Name).substr(0, 255))
            name.Extra.push_back(uint8_t(ch)), name.Extra.push_back(uint8_t(ch >> 8));
        name.Extra.push_back(0), name.Extra.push_back(0);
        name.Value = static_cast<uint32_t>(name.Extra.size());
    }
    // The caption's text box record closes the container after the OBJ record.
    KeptOf(k).ObjType = ObjTypeOfControlKind(kind);
    FillHostShape(d, k, static_cast<uint16_t>(obj[8] | (obj[9] << 8)), props, caption ? 8 : 0);
    KeptOf(k).Segments[0].Records.push_back({rtOBJ, std::move(obj)});
    if (caption) {
        XLSKeptShape::Segment text;
        PutDrawingHeader(text.Drawing, 0, 0, msofbtClientTextbox, 0);
        AddCaption(text, c);
        KeptOf(k).Segments.push_back(std::move(text));
    }
    return true;
}

} // namespace qm::xls
