// Office Drawing records, the workbook's drawing group with its picture store, and each sheet's
// drawing: the shapes (cell notes, pictures, and every other shape kept as it was read) with their
// records and ids.
//
// Ownership: the sheet owns its TMsoDrawing, the drawing owns its shapes (TMsoShapeList), the
// workbook owns the drawing group. The comment and picture lists (XLSShapes.h) hold wrappers that
// point at shapes of the drawing; they never free a shape themselves.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "spreadsheet/model/XLSShapes.h"

class TXLSBlob;
class TXLSBlobList;

// Record header: version (bits 0-3), instance (bits 4-15), type, body length.
struct TMSOHeader {
    uint16_t Version = 0;
    uint16_t Instance = 0;
    uint16_t Type = 0;
    uint32_t Length = 0;
    bool IsContainer() const { return Version == 0xF; }
    // False when fewer than 8 bytes are there.
    static bool Read(const uint8_t* data, size_t size, TMSOHeader& h);
    void Write(TXLSBlob& out) const;
    void Write(std::vector<uint8_t>& out) const;
};

class TMsoFbt {
public:
    TMsoFbt() = default;
    explicit TMsoFbt(const TMSOHeader& h) : Header(h) {}
    virtual ~TMsoFbt() = default;
    // Bytes including the 8-byte header; 0 = nothing to write.
    virtual uint32_t Size() const = 0;
    virtual void Write(TXLSBlob& out) const = 0;
    std::unique_ptr<TXLSBlob> Build() const;
    // 1, or -1 when the body does not fit the record.
    virtual int Read(const TMSOHeader& h, const uint8_t* body, uint32_t length);
    TMSOHeader Header;
};

// Any record, kept as read and written back unchanged.
class TMsoFbtUnknown : public TMsoFbt {
public:
    TMsoFbtUnknown() = default;
    TMsoFbtUnknown(const TMSOHeader& h, std::vector<uint8_t> body) : TMsoFbt(h), Body(std::move(body)) {
        HasHeader = true;
        Header.Length = static_cast<uint32_t>(Body.size());
    }
    uint32_t Size() const override { return HasHeader ? 8 + static_cast<uint32_t>(Body.size()) : 0; }
    void Write(TXLSBlob& out) const override;
    int Read(const TMSOHeader& h, const uint8_t* body, uint32_t length) override;
    std::vector<uint8_t> Body;
    bool HasHeader = false;
};

struct TMsoFbtOptItem {
    uint16_t IdWord = 0; // property number (bits 0-13), blip id 0x4000, complex 0x8000
    uint32_t Value = 0;
    std::vector<uint8_t> Extra; // complex data
    uint16_t Number() const { return IdWord & 0x3FFF; }
    bool Complex() const { return (IdWord & 0x8000) != 0; }
};

// Property table (0xF00B, or the tertiary one 0xF122), sorted by property number.
class TMsoFbtOpt : public TMsoFbt {
public:
    explicit TMsoFbtOpt(uint16_t type = 0xF00B) { Header.Type = type; }
    uint32_t Size() const override;
    void Write(TXLSBlob& out) const override;
    int Read(const TMSOHeader& h, const uint8_t* body, uint32_t length) override;
    void Set(uint16_t idWord, uint32_t value);
    bool Get(uint16_t number, uint32_t& value) const;
    void Remove(uint16_t number) { Items.erase(number); }
    size_t Count() const { return Items.size(); }
    std::map<uint16_t, TMsoFbtOptItem> Items;
};

struct TMsoFbtDGGItem {
    uint32_t DrawingId = 0;
    uint32_t Used = 0;
};

// The drawing group's shape-id bookkeeping (0xF006): clusters of 1024 ids per drawing.
class TMsoFbtDGG : public TMsoFbt {
public:
    TMsoFbtDGG() { Header.Type = 0xF006; }
    uint32_t Size() const override;
    void Write(TXLSBlob& out) const override;
    int Read(const TMSOHeader& h, const uint8_t* body, uint32_t length) override;
    // Counts the drawing; id 0 gets last drawing id + 1, another raises the last drawing id.
    void RegisterDrawing(uint32_t& drawingId);
    uint32_t AllocateShapeId(uint32_t drawingId);
    void RegisterShapeId(uint32_t shapeId);
    void ReleaseDrawing(uint32_t drawingId);
    uint32_t MaxShapeId = 0, ShapesSaved = 0, DrawingsSaved = 0, LastDrawingId = 0;
    std::vector<TMsoFbtDGGItem> Clusters;
};

class TMsoFbtClientAnchor : public TMsoFbt {
public:
    TMsoFbtClientAnchor() { Header.Type = 0xF010; }
    uint32_t Size() const override { return 26; }
    void Write(TXLSBlob& out) const override;
    int Read(const TMSOHeader& h, const uint8_t* body, uint32_t length) override;
    uint16_t Flags = 0, Col1 = 0, Dx1 = 0, Row1 = 0, Dy1 = 0, Col2 = 0, Dx2 = 0, Row2 = 0, Dy2 = 0;
};

class TMsoFbtSp : public TMsoFbt {
public:
    TMsoFbtSp() {
        Header.Type = 0xF00A;
        Header.Version = 2;
    }
    uint32_t Size() const override { return 16; }
    void Write(TXLSBlob& out) const override;
    int Read(const TMSOHeader& h, const uint8_t* body, uint32_t length) override;
    uint16_t ShapeType() const { return Header.Instance; }
    uint32_t ShapeId = 0;
    uint32_t Flags = 0;
};

// MD4 digest (RFC 1320): the id of a picture.
class TMD4Hash {
public:
    TMD4Hash() { Init(); }
    void Init();
    void Update(const uint8_t* data, size_t size);
    std::array<uint8_t, 16> Final();
    static std::array<uint8_t, 16> Of(const std::vector<uint8_t>& data);

private:
    void Block(const uint8_t* p);
    uint32_t S[4];
    uint64_t Count = 0;
    uint8_t Buffer[64];
};

// One entry of the picture store.
class TMSOPicture {
public:
    enum : uint8_t { btNone = 0, btEMF = 2, btWMF = 3, btPICT = 4, btJPEG = 5, btPNG = 6, btDIB = 7 };
    uint8_t BlipType = btNone;
    uint32_t RefCount = 0;
    std::vector<uint8_t> Data;
    std::array<uint8_t, 16> Id{};
    std::vector<uint8_t> Name; // as read (UTF-16 bytes)
    int Index = 0;             // 0-based position in the store
    // Metafile header (EMF, WMF, PICT).
    uint32_t MetaSize = 0;
    uint32_t Bounds[4] = {0, 0, 0, 0};
    uint32_t MetaWidth = 0, MetaHeight = 0, MetaCompressedSize = 0;
    uint8_t Compression = 0, Filter = 0xFE;
    bool IsMetafile() const { return BlipType == btEMF || BlipType == btWMF || BlipType == btPICT; }
    static uint16_t Signature(uint8_t blipType);
    std::string IdText() const;
    // Size of its BSE record with the header.
    uint32_t BseSize() const;
    void WriteBse(TXLSBlob& out) const;
};

class TMSOPictureList {
public:
    int Count() const { return static_cast<int>(Items.size()); }
    TMSOPicture* Get(int index) const; // 0-based, nullptr outside
    // Appends as read (no sharing: the store's positions are what the shapes name).
    TMSOPicture* AddRead(std::unique_ptr<TMSOPicture> p);
    // The picture with these bytes: an existing one with the same digest gets one more reference.
    TMSOPicture* AddData(uint8_t blipType, std::vector<uint8_t> data);
    TMSOPicture* Find(const std::string& idText) const;
    uint32_t StoreSize() const; // BSE sizes, plus the container header when not empty
    void Clear() {
        Items.clear();
        ById.clear();
    }

private:
    std::vector<std::unique_ptr<TMSOPicture>> Items;
    std::unordered_map<std::string, TMSOPicture*> ById;
};

class TMSODrawingGroup {
public:
    TMSODrawingGroup() { Clear(); }
    void Clear();
    void ResetCounters();
    TMsoFbtOpt& Properties() { return *FOpt; }
    TMsoFbtDGG& DGG() { return *FDGG; }
    TMSOPictureList& Pictures() { return *FPictures; }
    const TMSOPictureList& Pictures() const { return *FPictures; }
    const TMsoFbtUnknown& SplitColors() const { return FSplit; }

private:
    std::unique_ptr<TMsoFbtOpt> FOpt;
    std::unique_ptr<TMsoFbtDGG> FDGG;
    std::unique_ptr<TMSOPictureList> FPictures;
    TMsoFbtUnknown FSplit;
};

class TMsoDrawing;

// A record of the sheet stream kept with a shape: its id and its body (CONTINUE bodies follow as
// their own records).
struct XLSKeptRecord {
    uint16_t Id = 0;
    std::vector<uint8_t> Body;
};

// Base of the shapes.
class TMsoShapeContainer {
public:
    enum Kind { skTextBox, skPictureFrame, skKept, skComboBox };
    TMsoShapeContainer(TMsoDrawing* owner, Kind kind) : Drawing(owner), FKind(kind) {}
    virtual ~TMsoShapeContainer();
    Kind GetKind() const { return FKind; }
    // Bytes of its Office Drawing records (the SpContainer with everything in it).
    virtual uint32_t Size() const;
    virtual bool Visible() const;
    virtual void SetVisible(bool v);
    TMsoFbtOpt& Props();
    TMsoFbtClientAnchor& Anchor();
    bool HasAnchor() const { return FAnchor != nullptr; }
    const TMsoFbtClientAnchor* GetAnchor() const { return FAnchor.get(); }
    // Both anchor rows by rows (clamped to 0..65535), both columns by columns (0..255).
    void OffsetAnchor(int rows, int columns);
    // The shape's SpContainer (Sp, OPT, tertiary OPT, anchor, empty ClientData); its length covers
    // what a kind writes after it (a note's ClientTextbox).
    void WriteSpContainer(TXLSBlob& out) const;

    TMsoFbtSp Sp;
    std::unique_ptr<TMsoFbtOpt> Opt;
    std::unique_ptr<TMsoFbtOpt> TertiaryOpt;
    std::unique_ptr<TMsoFbtClientAnchor> FAnchor;
    uint16_t ObjId = 0, ObjType = 0, ObjFlags = 0;
    TMsoDrawing* Drawing;

private:
    Kind FKind;
};

// A cell note.
class TMSOShapeTextBox : public TMsoShapeContainer {
public:
    explicit TMSOShapeTextBox(TMsoDrawing* owner) : TMsoShapeContainer(owner, skTextBox) {}
    uint32_t Size() const override { return TMsoShapeContainer::Size() + 8; } // + ClientTextbox
    bool Visible() const override { return (NoteOptions & 2) != 0; }
    void SetVisible(bool v) override;
    int32_t Row = 0, Column = 0; // model grid: a note beyond the file's grid is left out on save
    uint16_t NoteOptions = 0;
    std::u16string Author;
    std::u16string Text;
};

// A picture of the picture store.
class TMSOShapePictureFrame : public TMsoShapeContainer {
public:
    explicit TMSOShapePictureFrame(TMsoDrawing* owner) : TMsoShapeContainer(owner, skPictureFrame) {}
    void SetVisible(bool v) override;
    // 1-based position in the store (property 0x0104), 0 when none.
    uint32_t BlipIndex() const;
    int32_t ClipFormat = -1;               // the object's clipboard format, -1 when not set
    int32_t PictureFlags = -1;             // the object's picture options, -1 when not set
    std::vector<uint8_t> FormulaSubRecord; // the object's link formula as read (written back unchanged)
};

// A filter column's drop-down arrow: a combo box on the filter's header cell.
class TMSOShapeComboBox : public TMsoShapeContainer {
public:
    explicit TMSOShapeComboBox(TMsoDrawing* owner) : TMsoShapeContainer(owner, skComboBox) {}
    // Puts the arrow on the cell (0-based): the anchor covers the cell and reaches the next ones.
    void PlaceAt(int32_t row, int32_t column);
    int32_t Row = 0, Column = 0;
};

// Any other shape or group of shapes: its drawing bytes and the records that followed it, in
// order, written back as they were read. Segments alternate: drawing bytes, then records.
class MSOShapeKept : public TMsoShapeContainer {
public:
    explicit MSOShapeKept(TMsoDrawing* owner) : TMsoShapeContainer(owner, skKept) {}
    struct Segment {
        std::vector<uint8_t> Drawing;
        std::vector<XLSKeptRecord> Records;
    };
    uint32_t Size() const override;
    bool Visible() const override { return true; }
    void SetVisible(bool) override {}
    std::vector<Segment> Segments;
    std::vector<uint32_t> ShapeIds; // every Sp inside
    // A chart's substream, written after the records of segment ChartSegment (its OBJ).
    std::unique_ptr<TXLSCustomChart> Chart;
    int ChartSegment = -1;
};

class TMsoShapeList {
public:
    int Count() const { return static_cast<int>(Items.size()); }
    TMsoShapeContainer* Get(int index) const { return Items[static_cast<size_t>(index)].get(); }
    TMsoShapeContainer* Add(std::unique_ptr<TMsoShapeContainer> s);
    TMsoShapeContainer* FindObj(uint16_t objId) const;
    // Frees the shape; false when it is not in the list.
    bool Remove(TMsoShapeContainer* s);
    const std::vector<std::unique_ptr<TMsoShapeContainer>>& All() const { return Items; }

private:
    std::vector<std::unique_ptr<TMsoShapeContainer>> Items;
    std::unordered_map<uint16_t, TMsoShapeContainer*> ByObj;
};

// Reader state a file format keeps in the drawing while a sheet is loaded.
class XLSDrawingLoadState {
public:
    virtual ~XLSDrawingLoadState() = default;
};

class TMsoDrawing {
public:
    explicit TMsoDrawing(TMSODrawingGroup& group);
    ~TMsoDrawing();
    TMsoDrawing(const TMsoDrawing&) = delete;
    TMsoDrawing& operator=(const TMsoDrawing&) = delete;

    TMSODrawingGroup& Group() { return FGroup; }
    const TMSODrawingGroup& Group() const { return FGroup; }
    TMsoShapeList& Shapes() { return FShapes; }
    const TMsoShapeList& Shapes() const { return FShapes; }
    TXLSComments& Comments() { return *FComments; }
    const TXLSComments& Comments() const { return *FComments; }
    TXLSShapes& Pictures() { return *FPictures; }
    const TXLSShapes& Pictures() const { return *FPictures; }

    // A hidden note shape for the cell (not yet in the comment list).
    TMSOShapeTextBox* AddCommentShape(int32_t row, int32_t column);
    // Set by the owner sheet: fills the box of a new note of the cell (row, column, width and
    // height in points). Without it a new note covers fixed cells beside its cell.
    std::function<void(int32_t, int32_t, double, double, TMsoFbtClientAnchor&)> PlaceNote;
    // A picture shape over the cells (0-based, last cell included); nullptr for an empty picture
    // or an anchor beyond the file's grid.
    TMSOShapePictureFrame* AddPictureShape(uint8_t blipType, std::vector<uint8_t> data, int32_t row1, int32_t column1,
                                           int32_t row2, int32_t column2);
    // A filter's drop-down arrow on the header cell (0-based); nullptr beyond the file's grid.
    TMSOShapeComboBox* AddComboBox(int32_t row, int32_t column);
    // Removes and frees the shape.
    void RemoveShape(TMsoShapeContainer* shape);
    uint16_t NextObjId() { return ++FLastObjId; }
    void SeenObjId(uint16_t id) {
        if (id > FLastObjId) FLastObjId = id;
    }
    // Ids before a save (only when the sheet has shapes to write).
    void AssignShapeIds(const std::vector<TMsoShapeContainer*>& written);

    uint32_t DrawingId = 0;
    uint32_t GroupShapeId = 0;
    uint32_t LastShapeId = 0;
    std::unique_ptr<XLSDrawingLoadState> LoadState;

private:
    uint32_t NewShapeId();
    TMSODrawingGroup& FGroup;
    TMsoShapeList FShapes;
    std::unique_ptr<TXLSComments> FComments;
    std::unique_ptr<TXLSShapes> FPictures;
    uint16_t FLastObjId = 0;
};
