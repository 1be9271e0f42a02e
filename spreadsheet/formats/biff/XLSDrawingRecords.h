// The drawing records of a BIFF8 file: MSODRAWINGGROUP in the globals, and each sheet's
// MSODRAWING, OBJ, TXO and NOTE records, read into and written from the model's drawings.
//
// Every reader checks each length and count against the bytes it was given: a truncated or
// crafted record gives -1 and is never read past its end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/formats/biff/XLSKeptTable.h"
#include "spreadsheet/formats/biff/XLSOfficeDrawing.h"

class TXLSBlob;
class TXLSBlobList;
class IXLSWorksheet;
class TXLSWorkbook;
class TXLSStyleFont;
struct XLSNoteRun;

namespace qm::xls {

class TXLSCalculator;

// Writes one long record as a first record plus CONTINUE records into a blob list.
class TXLSBiffWriter {
public:
    TXLSBiffWriter(TXLSBlobList& dest, uint16_t maxData) : Dest(dest), Max(maxData) {}
    ~TXLSBiffWriter() { Finish(); }
    void BeginRecord(uint16_t id, uint32_t total);
    void Write(std::unique_ptr<TXLSBlob> blob);
    void Write(const uint8_t* data, uint32_t size);
    void Finish();

private:
    void Open(uint16_t id, uint32_t length);
    TXLSBlobList& Dest;
    uint16_t Max;
    std::unique_ptr<TXLSBlob> Cur;
    uint32_t Room = 0, Remaining = 0;
};

// Walks an Office Drawing record tree fed in pieces (a tree may continue in later records). No
// recursion: open containers are a stack of at most MaxDepth.
class TXLSDrawingParser {
public:
    static constexpr size_t MaxDepth = 32;
    // Each returns 1 to go on, or a negative result that ends the parse.
    std::function<int(const TMSOHeader&, bool container, bool& skip)> OnBegin;
    std::function<int(const TMSOHeader&, const uint8_t* data, uint32_t size)> OnAtom;
    std::function<int(const TMSOHeader&, bool container)> OnEnd;
    std::function<void()> OnTreeEnd;
    // When set, every byte the parser takes (headers and data) is appended here.
    std::vector<uint8_t>* Capture = nullptr;

    // 1, or -1 for a record that does not fit its parent (or a handler's refusal). Bytes after the
    // end of the tree are ignored.
    int Feed(const uint8_t* data, size_t size);
    bool Started() const { return FStarted; }
    bool Finished() const { return FDone; }
    size_t Depth() const { return Stack.size(); }

private:
    struct Node {
        TMSOHeader H;
        uint32_t Consumed = 0;
    };
    int EndNode(const TMSOHeader& h, bool container);
    int Climb();
    std::vector<Node> Stack;
    uint8_t Hdr[8] = {};
    size_t HdrFill = 0;
    bool InAtom = false, AtomSkip = false;
    TMSOHeader AtomH;
    uint32_t AtomNeed = 0;
    std::vector<uint8_t> Atom;
    bool FStarted = false, FDone = false;
};

// The drawing group from the joined MSODRAWINGGROUP bodies: 1 (also when the first record is not
// a DggContainer: nothing is read), -1 for a damaged record. unreadPictures: how many entries of the
// store are kept without their picture (damaged, or of a kind the store has none of).
int ReadDrawingGroup(TMSODrawingGroup& group, const uint8_t* data, size_t size, int* unreadPictures = nullptr);
// MSODRAWINGGROUP with its CONTINUE records.
void WriteDrawingGroup(TMSODrawingGroup& group, TXLSBlobList& out, uint16_t maxData);

// Reading one sheet: records in file order, then FinishSheetDrawing. A TXO of a protected workbook
// (textProtected) holds its text plain or rotated; one that is neither is left out and
// textDropped set. Bodies: the record body, then its CONTINUE bodies.
int ReadMsoDrawing(TMsoDrawing& d, const std::vector<const TXLSBlob*>& bodies);
int ReadObj(TMsoDrawing& d, const std::vector<const TXLSBlob*>& bodies);
// fonts: the file's fonts in its numbering, for a note's formatted runs (none: the runs stay out).
int ReadTxo(TMsoDrawing& d, const std::vector<const TXLSBlob*>& bodies, bool textProtected, bool* textDropped = nullptr,
            const std::vector<TXLSStyleFont>* fonts = nullptr);
int ReadNote(TMsoDrawing& d, const TXLSBlob* body);
// A note's runs from its TXO's run bytes (first character and font number, 8 bytes a run): by
// the file's fonts; the file's plain font is the note's plain font.
std::vector<XLSNoteRun> NoteRunsOfTxo(const std::vector<uint8_t>& bytes, size_t textSize,
                                      const std::vector<TXLSStyleFont>& fonts);
// The run bytes a note's TXO ends with for its first textSize units: its runs by the numbers
// PrepareNoteFonts gave them (one run of the plain font when it has none), then the end.
std::vector<uint8_t> NoteRunBytes(const TMsoShapeContainer& note, size_t textSize);
// Whether an .xls save writes the note with fewer runs than it has: a 16-bit byte count holds
// kMaxXlsNoteRuns runs, and runs past a text cut at 65535 units go with the text.
constexpr size_t kMaxXlsNoteRuns = 65535 / 8 - 1;
bool XlsCutsNoteRuns(const TMsoShapeContainer& note);
// Before the style tables: each note run's font joins the workbook's fonts, kept in place, and the
// number it is written under is kept with the note.
void PrepareNoteFonts(TXLSWorkbook& book);
// A record of a chart substream: kept with the last shape when it is a chart object (else
// passed over). A chart past its series limit is dropped with its shape at its EOF: then
// kChartLeftOut.
// calc (with the chart's 1-based sheet position) compiles the series references; nullptr keeps
// them as read.
int ReadChartRecord(TMsoDrawing& d, uint16_t id, const std::vector<const TXLSBlob*>& bodies,
                    TXLSCalculator* calc = nullptr, uint16_t sheet = 0);
int FinishDrawing(TMsoDrawing& d);

// Whether an .xls can number the object: its OBJ id holds 16 bits (a shape an .xls gave has its own).
inline bool XlsNumbersObject(const TMsoShapeContainer& s, const XLSKeptShape& k) {
    return k.FromFile || s.ObjId <= 0xFFFF;
}
inline bool XlsNumbersObject(const TMsoShapeContainer& s) { return XlsNumbersObject(s, KeptOf(s)); }
// The shapes a BIFF8 save writes (notes beyond the file's grid are left out, and objects an .xls
// can't number).
std::vector<TMsoShapeContainer*> ShapesToWrite(TMsoDrawing& d);
// Before the globals are written: shape ids for every sheet; true when any sheet writes shapes or
// the store holds pictures (the drawing group is written then only).
bool PrepareDrawingSave(TXLSWorkbook& book);
// The sheet's MSODRAWING, OBJ, TXO (+ CONTINUE) records and its NOTE records.
void WriteSheetDrawing(TMsoDrawing& d, const std::function<void(uint16_t, const uint8_t*, size_t)>& add,
                       uint16_t limit);

// BIFF5 NOTE records: row, column, the text's length and its first 2048 bytes, then a NOTE with
// row 0xFFFF for each further piece. encode gives the 8-bit bytes of a text.
void WriteNotesBiff5(TMsoDrawing& d, const std::function<void(uint16_t, const uint8_t*, size_t)>& add,
                     const std::function<std::string(std::string_view)>& encode);

} // namespace qm::xls
