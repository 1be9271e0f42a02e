// A workbook whose form controls an .xls can't hold as they are.
#pragma once

#include "spreadsheet/formats/biff/XLSShapeTypes.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qmtest::controls {

// A control's kind as the tests print it: its .xls OBJ type.
inline std::string KindNumber(XLSControlKind kind) { return std::to_string(qm::xls::ObjTypeOfControlKind(kind)); }

struct ControlSpec {
    XLSControlKind Kind;
    std::u16string Text;
    std::string Macro, Link, Range;
};

// The controls on the sheet, from row 2, each three rows below the one before.
inline void AddControls(IXLSWorksheet& s, const std::vector<ControlSpec>& controls) {
    uint16_t row = 1;
    for (const ControlSpec& x : controls) {
        XLSShapeAnchor a{XLSPlacement::MoveOnly, 1, row, 3, row + 1};
        qm::xls::XLSFormControl c;
        c.Kind = x.Kind;
        c.Anchor = a;
        c.Text = x.Text;
        c.Macro = x.Macro;
        c.Link = x.Link;
        c.Range = x.Range;
        EXPECT_NE(s.Drawing().AddFormControl(c), nullptr);
        row += 3;
    }
}

// An .xlsx of our writer with a button captioned by 300 characters, a check box linked to the
// first column past the .xls grid, and a list box whose input range lies below it.
inline std::string WideControlsXlsx() {
    auto book = TXLSWorkbook::Create();
    IXLSWorksheet& s = *book->GetWorksheets().Add();
    s.SetCellValue(0, 0, 1.0);
    AddControls(s, {{XLSControlKind::Button, std::u16string(300, u'按'), "", "", ""},
                    {XLSControlKind::CheckBox, u"勾选", "", "$IW$1", ""},
                    {XLSControlKind::ListBox, u"", "", "$B$1", "$A$70000:$A$70002"}});
    std::string xlsx, error;
    EXPECT_EQ(qm::xls::SaveXLSXToBytes(*book, xlsx, {}, &error), 1) << error;
    return xlsx;
}

} // namespace qmtest::controls
