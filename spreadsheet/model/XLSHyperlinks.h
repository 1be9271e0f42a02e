// The hyperlinks of one sheet: each covers a cell area and points at a URL, a UNC path, a file or
// only a place inside the workbook, with a text to display and a screen tip.
//
// Links carry a stable id. The views (IXLSHyperLinks, IXLSHyperLink) hold the workbook weakly and
// the sheet and link by id, so a link deleted through one view leaves other views answering empty.
#pragma once

#include "spreadsheet/model/XLSWorksheet.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TXLSRange;
class TXLSWorkbook;

// Link kinds.
enum : uint8_t { xlsLinkURL = 0, xlsLinkUNC = 1, xlsLinkFile = 2, xlsLinkNone = 3 };

// The kind an address gives (see TXLSCustomHyperlink::SetAddress).
uint8_t HyperlinkKindOf(const std::string& address);

class TXLSCustomHyperlink {
public:
    int32_t Row1 = 0, Row2 = 0, Column1 = 0, Column2 = 0; // 0-based, ordered
    uint8_t Kind = xlsLinkNone;
    std::string ScreenTip, TextToDisplay, Frame, Address, SubAddress; // UTF-8
    int Id = 0;

    XLSArea Area() const { return {Row1, Column1, Row2, Column2}; }
    void SetAddress(const std::string& address) {
        Kind = HyperlinkKindOf(address);
        Address = address;
    }
    void SetSubAddress(const std::string& sub) {
        Kind = HyperlinkKindOf(Address);
        SubAddress = sub;
    }

private:
    friend class TXLSCustomHyperlinks;
    // The formats the cells had before the link formatted them, put back when it goes.
    struct SavedXF {
        int32_t Row, Column;
        int XF;
        bool Own; // the cell's own format, not its row's or column's
    };
    std::vector<SavedXF> FSaved;
    bool FFormatted = false;
};

class TXLSCustomHyperlinks {
public:
    explicit TXLSCustomHyperlinks(IXLSWorksheet& sheet) : FSheet(sheet) {}
    ~TXLSCustomHyperlinks();
    TXLSCustomHyperlinks(const TXLSCustomHyperlinks&) = delete;
    TXLSCustomHyperlinks& operator=(const TXLSCustomHyperlinks&) = delete;

    int GetCount() const { return static_cast<int>(FItems.size()); }
    // 1-based; nullptr outside 1..Count.
    TXLSCustomHyperlink* GetItem(int index) const;
    TXLSCustomHyperlink* FindById(int id) const;
    // 1-based position of the link with that id; 0 when gone.
    int IndexOf(int id) const;

    // A new link over the area: the cells are formatted as a link (their own font underlined and
    // blue), the text shown in the top-left cell (the address, with "#" and the sub-address, when
    // no text is given).
    TXLSCustomHyperlink* Add(const XLSArea& area, const std::string& address, const std::string& subAddress,
                             const std::string& screenTip, const std::string& textToDisplay);
    // A link from a file: no cell is touched.
    TXLSCustomHyperlink* AddLink(const XLSArea& area, const std::string& address, const std::string& subAddress,
                                 const std::string& screenTip, const std::string& textToDisplay);
    // Removes the link; the cells get back the format they had before it.
    void Delete(int index);
    void Clear();
    void DeleteInRange(const XLSArea& area);
    // Deletes (as Delete) the links whose whole area lies inside the area; those that only meet
    // it stay.
    void DeleteInside(const XLSArea& area);
    int CountInRange(const XLSArea& area) const;
    // The n-th (1-based) link meeting the area; nullptr when none.
    TXLSCustomHyperlink* ItemInRange(const XLSArea& area, int n) const;
    // Area maintenance (cells deleted or moved): no cell format is touched.
    void DeleteInArea(const XLSArea& area);
    // Links whose first cell lies in the area move by the offsets; one that leaves the grid goes.
    void ShiftInArea(const XLSArea& area, int32_t rowOffset, int32_t columnOffset);

    // Moves the link to another area of the sheet, formatting it and clearing the old one.
    void SetArea(TXLSCustomHyperlink& link, const XLSArea& area);
    void SetTextToDisplay(TXLSCustomHyperlink& link, const std::string& text);
    void ClearFormat(TXLSCustomHyperlink& link);

    IXLSWorksheet& Sheet() const { return FSheet; }

private:
    TXLSCustomHyperlink* Append(const XLSArea& area);
    void Format(TXLSCustomHyperlink& link);

    IXLSWorksheet& FSheet;
    std::vector<std::unique_ptr<TXLSCustomHyperlink>> FItems;
    int FLastId = 0;
};

class IXLSHyperLink;

// The links of a sheet, or of those meeting a range of it.
class IXLSHyperLinks {
public:
    // With hasArea false the view covers the whole sheet.
    IXLSHyperLinks(std::weak_ptr<TXLSWorkbook> book, int sheetId, bool hasArea = false, XLSArea area = {})
        : FBook(std::move(book)), FSheetId(sheetId), FHasArea(hasArea), FArea(area) {}
    int GetCount() const;
    // 1-based; a view of nothing (answering empty) outside 1..Count.
    std::shared_ptr<IXLSHyperLink> GetItem(int index) const;
    void Delete();
    std::shared_ptr<IXLSHyperLink> Add(const TXLSRange& anchor, const std::string& address,
                                       const std::string& subAddress, const std::string& screenTip,
                                       const std::string& textToDisplay);

private:
    TXLSCustomHyperlinks* Store() const;
    std::weak_ptr<TXLSWorkbook> FBook;
    int FSheetId;
    bool FHasArea;
    XLSArea FArea;
};

class IXLSHyperLink {
public:
    IXLSHyperLink(std::weak_ptr<TXLSWorkbook> book, int sheetId, int linkId)
        : FBook(std::move(book)), FSheetId(sheetId), FId(linkId) {}
    bool IsValid() const { return Item() != nullptr; }
    void Delete();
    std::string GetAddress() const;
    void SetAddress(const std::string& v);
    std::string GetSubAddress() const;
    void SetSubAddress(const std::string& v);
    std::string GetScreenTip() const;
    void SetScreenTip(const std::string& v);
    std::string GetTextToDisplay() const;
    void SetTextToDisplay(const std::string& v);
    // nullptr when the link is gone.
    std::shared_ptr<TXLSRange> GetRange() const;
    // Ignored for a range of another sheet.
    void SetRange(const TXLSRange& range);

private:
    TXLSCustomHyperlinks* Store() const;
    TXLSCustomHyperlink* Item() const;
    std::weak_ptr<TXLSWorkbook> FBook;
    int FSheetId;
    int FId;
};
