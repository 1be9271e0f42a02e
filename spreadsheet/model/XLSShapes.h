// The object-model face of a sheet's drawing: its cell notes (TXLSComments), its pictures
// (TXLSShapes) and charts (TXLSCustomChart).
//
// The wrappers point at shapes that the sheet's drawing owns: a list frees its wrappers, never the
// shapes, except DeleteInArea, which asks the drawing to remove them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSChart.h"

class TMsoDrawing;
class TMsoShapeContainer;
class TMsoShapeContainer;
class TMsoShapeContainer;
class TMSOPicture;
enum class XLSPictureKind : uint8_t;
class TXLSComments;
class TXLSShapes;
struct XLSNoteRun;
namespace qm::xls {
class TXLSCalculator;
class TXLSCompiledFormula;
} // namespace qm::xls

class TXLSShape {
public:
    TXLSShape(void* owner, TMsoShapeContainer* shape) : Owner(owner), Shape(shape) {}
    virtual ~TXLSShape() = default;
    void* Owner;               // the list, or nullptr
    TMsoShapeContainer* Shape; // not owned
};

class TXLSPicture : public TXLSShape {
public:
    using TXLSShape::TXLSShape;
    TMsoShapeContainer* Frame() const;
    // The store entry the picture shows; nullptr when it names none.
    const TMSOPicture* Picture() const;
};

class TXLSComment {
public:
    explicit TXLSComment(TMsoShapeContainer* note);
    std::u16string GetText() const;
    void SetText(std::u16string text);
    std::string GetTextUtf8() const;
    void SetTextUtf8(const std::string& text);
    // Setting the text drops the runs: they belong to the text they were given with.
    const std::vector<XLSNoteRun>& GetRuns() const;
    // Runs for the text as it is now: each kept while it starts after the one before and inside
    // the text (text before the first shows the plain font); nothing when one plain run is left.
    void SetRuns(std::vector<XLSNoteRun> runs);
    int32_t GetRow() const;
    int32_t GetColumn() const;
    // The cell index is not touched (see MoveInArea).
    void SetRow(int32_t row);
    void SetColumn(int32_t column);
    bool GetVisible() const;
    void SetVisible(bool v);
    std::u16string GetAuthor() const;
    TMsoShapeContainer* NoteShape() const { return FNote; }

private:
    TMsoShapeContainer* FNote; // owned by the drawing
    std::unique_ptr<TXLSShape> FShape;
};

class TXLSComments {
public:
    explicit TXLSComments(TMsoDrawing& drawing) : FDrawing(drawing) {}
    // "RRRRRRCCCCCC": row and column as six upper-case hexadecimal digits each.
    static std::string CellKey(int32_t row, int32_t column);
    TXLSComment* AddComment(TMsoShapeContainer* note);
    int Count() const { return static_cast<int>(FItems.size()); }
    TXLSComment* GetItem(int index) const; // 1-based, nullptr outside
    TXLSComment* Find(int32_t row, int32_t column) const;
    // nullptr for a cell outside the model's grid.
    TXLSComment* GetOrAdd(int32_t row, int32_t column);
    void DeleteInArea(int32_t row1, int32_t column1, int32_t row2, int32_t column2);
    void MoveInArea(int32_t row1, int32_t column1, int32_t row2, int32_t column2, int32_t rowOffset,
                    int32_t columnOffset);
    // The drawing lets go of a shape: its wrapper goes (the shape is not freed here).
    void Forget(const TMsoShapeContainer* shape);
    bool Holds(const TMsoShapeContainer* shape) const;

private:
    std::vector<std::unique_ptr<TXLSComment>> FItems;
    std::unordered_map<std::string, TXLSComment*> FIndex;
    TMsoDrawing& FDrawing;
};

class TXLSShapes {
public:
    explicit TXLSShapes(TMsoDrawing& drawing) : FDrawing(drawing) {}
    int Count() const { return static_cast<int>(FItems.size()); }
    TXLSPicture* GetItem(int index) const; // 1-based, nullptr outside
    TXLSPicture* AddPicture(TMsoShapeContainer* shape);
    // A new picture (PNG, JPEG, DIB bytes) over the cells; nullptr when refused (empty data, anchor
    // beyond the file's grid).
    TXLSPicture* InsertPicture(XLSPictureKind kind, std::vector<uint8_t> data, int32_t row1, int32_t column1,
                               int32_t row2, int32_t column2);
    void Forget(const TMsoShapeContainer* shape);
    bool Holds(const TMsoShapeContainer* shape) const;

private:
    std::vector<std::unique_ptr<TXLSPicture>> FItems;
    TMsoDrawing& FDrawing;
};

// A chart: its plain value and, for a chart read from an .xls and unchanged since, the records it
// was read as, which an .xls save writes back (a series reference in them has its formula compiled
// so that it follows the sheets it names). Changing the value drops the records.
class TXLSCustomChart {
public:
    struct Item {
        uint16_t Id = 0;
        std::unique_ptr<TXLSBlob> Data; // nullptr for an empty record
        std::shared_ptr<qm::xls::TXLSCompiledFormula> Formula;
    };
    explicit TXLSCustomChart(qm::xls::TXLSCalculator* calc = nullptr, uint16_t sheetIndex = 0)
        : Calculator(calc), SheetIndex(sheetIndex) {}
    ~TXLSCustomChart();
    // The value with its references as the sheets are named now; false for a chart read from an
    // .xls that holds what the value cannot say (it is kept as its records alone).
    bool GetInfo(qm::xls::ChartInfo& info) const;
    bool HasInfo() const { return FHasInfo; }
    // A new value: its references compiled on the chart's sheet, the records dropped. False, and
    // nothing changed, when a reference names no cells of this workbook.
    bool SetInfo(qm::xls::ChartInfo info);
    // The value of the records the chart holds (read from them, or they were made from it).
    void SetInfoOfRecords(qm::xls::ChartInfo info);
    bool HasRecords() const { return !Items.empty(); }

    // The .xls records (see above).
    int Count() const { return static_cast<int>(Items.size()); }
    std::vector<Item> Items;
    qm::xls::TXLSCalculator* Calculator; // not owned
    uint16_t SheetIndex;
    // The BIFF version the records were read in (BOF version).
    uint16_t BiffVersion = 0x0600;
    // The code page of a BIFF5 chart's 8-bit texts.
    uint16_t CodePage = 1252;
    // The fonts and own number formats of the file the records came from (part of the cache):
    // FONTX and IFMT records number them as the file did, which the workbook's lists no longer follow.
    struct FileFont {
        std::string Name;
        uint16_t Height = 200; // twips
        bool Bold = false, Italic = false, Underline = false;
        uint32_t Color = 0xFFFFFFFFu; // 0xRRGGBB; 0xFFFFFFFF automatic
    };
    std::shared_ptr<const std::vector<FileFont>> Fonts;
    std::shared_ptr<const std::map<int, std::string>> NumFormats;

private:
    qm::xls::ChartInfo FInfo;
    bool FHasInfo = false;
    // The compiled formulas of FInfo's references, in ForEachChartRef's order (nullptr: none).
    std::vector<std::shared_ptr<qm::xls::TXLSCompiledFormula>> FRefs;
};
