// A note's formatted runs in the .xls text object: each run names a font of the workbook's table.
#include "spreadsheet/formats/biff/XLSDrawingRecords.h"
#include "spreadsheet/formats/biff/XLSKeptTable.h"

#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>

namespace qm::xls {

namespace {

uint16_t NoteRunsWord(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

void AddWord(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

} // namespace

std::vector<XLSNoteRun> NoteRunsOfTxo(const std::vector<uint8_t>& bytes, size_t textSize,
                                      const std::vector<TXLSStyleFont>& fonts) {
    std::vector<XLSNoteRun> runs;
    for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        const size_t first = NoteRunsWord(bytes, at);
        if (first >= textSize) break; // the last run says where the text ends
        // The file numbers its fonts past 4 one higher: number 4 names none.
        const int number = NoteRunsWord(bytes, at + 2);
        const int font = number >= 5 ? number - 1 : number == 4 ? -1 : number;
        XLSNoteRun run{static_cast<uint32_t>(first), std::nullopt};
        if (font > 0 && font < static_cast<int>(fonts.size()) && !(fonts[static_cast<size_t>(font)] == fonts[0]))
            run.Font = fonts[static_cast<size_t>(font)];
        XLSReadAccount::Spend(sizeof(XLSNoteRun) + (run.Font ? run.Font->Name.size() : 0), XLSReadKind::Shape);
        runs.push_back(std::move(run));
    }
    return runs;
}

std::vector<uint8_t> NoteRunBytes(const TMsoShapeContainer& note, size_t textSize) {
    std::vector<uint8_t> b;
    const auto add = [&](size_t first, uint16_t font) {
        AddWord(b, static_cast<uint16_t>(first));
        AddWord(b, font);
        b.insert(b.end(), 4, 0);
    };
    static const std::vector<XLSNoteRun> none;
    const std::vector<XLSNoteRun>& runs = note.Note() ? note.Note()->Runs : none;
    const std::vector<uint16_t>& fonts = KeptOf(note).NoteRunFonts;
    const bool numbered = fonts.size() == runs.size();
    // The byte count is a 16-bit field: runs past what it counts go on in the run before them.
    for (size_t i = 0; i < runs.size() && numbered && b.size() < kMaxXlsNoteRuns * 8; ++i)
        if (runs[i].First < textSize) add(runs[i].First, fonts[i]);
    if (b.empty()) add(0, 0);
    add(textSize, 0);
    return b;
}

bool XlsCutsNoteRuns(const TMsoShapeContainer& note) {
    if (!note.Note()) return false;
    const std::vector<XLSNoteRun>& runs = note.Note()->Runs;
    return runs.size() > kMaxXlsNoteRuns || (!runs.empty() && runs.back().First >= 65535);
}

void PrepareNoteFonts(TXLSWorkbook& book) {
    TXLSStyleFonts& fonts = book.XFs().Fonts();
    IXLSWorkSheets& sheets = book.GetWorksheets();
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        IXLSWorksheet& s = *sheets.RawItem(i);
        if (!s.GetDrawing()) continue;
        for (const auto& shape : s.Drawing().Shapes().All()) {
            TMsoShapeContainer& note = *shape;
            if (!note.Note()) continue;
            std::vector<uint16_t>& numbers = KeptOf(note).NoteRunFonts;
            numbers.clear();
            for (const XLSNoteRun& run : note.Note()->Runs) {
                int index = 0;
                if (run.Font) {
                    index = fonts.Intern(run.Font->CopyForBIFF8(book.Colors()));
                    // Kept in place so that the number given now is the one it is written under.
                    if (fonts.List().GetFixedCount() <= index) fonts.SetFixedCount(index + 1);
                }
                numbers.push_back(static_cast<uint16_t>(index < 4 ? index : index + 1));
            }
        }
    }
}

} // namespace qm::xls
