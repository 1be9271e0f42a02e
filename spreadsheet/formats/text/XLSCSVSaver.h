// Delimited-text export of range values: CSV (comma) or TSV (tab), as 8-bit text in a code page
// (936 GBK by default, 65001 UTF-8) or as UTF-16LE after a byte-order mark. A field is quoted when
// it holds a space, CR, LF, the separator or a double quote; every row ends with CR LF.
#pragma once

#include "spreadsheet/model/XLSCellHeap.h"

#include <string>

class ISequentialStream;
class IXLSWorksheet;
struct XLSArea;
struct XLSArray2;

namespace qm::xls {

// UTF-8 text in a code page: 936 (GBK; characters GBK lacks as their GB18030 sequences), 65001
// (UTF-8 unchanged), other code pages through iconv's "CP<n>" with "?" for what it lacks.
std::string EncodeCodePage(std::string_view utf8, int codePage);

} // namespace qm::xls

class TXLSCSVSaver {
public:
    // 8-bit CSV in code page 936.
    TXLSCSVSaver() : TXLSCSVSaver(false) {}
    explicit TXLSCSVSaver(bool unicode, int codePage = 936) : FSeparator(','), FUnicode(unicode), FCodePage(codePage) {}
    static TXLSCSVSaver CreateEx(bool unicode) { return TXLSCSVSaver(unicode); }
    virtual ~TXLSCSVSaver() = default;

    // 1, or -1 when the file cannot be written (an existing file is then left as it was).
    int SaveToFile(const std::string& fileName, const XLSArray2& value);
    int SaveToFile(const std::string& fileName, const XLSVariant& value);
    // Writes at the stream's current position: 1, or -1 when the stream refuses the bytes.
    int SaveToStream(ISequentialStream& stream, const XLSArray2& value);
    int SaveToStream(ISequentialStream& stream, const XLSVariant& value);
    // The bytes the saver writes.
    std::string ToBytes(const XLSArray2& value) const;
    // The cells of the sheet's area walked row by row: each line ends at its row's last cell, a
    // row without cells is an empty line. For areas too large to hold as one array of values.
    std::string ToBytes(IXLSWorksheet& sheet, const XLSArea& area) const;
    // The bytes as one file (written atomically) or onto the stream: 1, or -1.
    static int SaveBytesToFile(const std::string& fileName, const std::string& bytes);
    static int SaveBytesToStream(ISequentialStream& stream, const std::string& bytes);

protected:
    TXLSCSVSaver(char separator, bool unicode, int codePage)
        : FSeparator(separator), FUnicode(unicode), FCodePage(codePage) {}

private:
    void appendField(std::string& line, bool& started, const XLSVariant& v) const;
    void endRow(std::string& out, std::string& line, bool& started) const;

    char FSeparator;
    bool FUnicode;
    int FCodePage;
};

class TXLSTSVSaver : public TXLSCSVSaver {
public:
    explicit TXLSTSVSaver(bool unicode = false, int codePage = 936) : TXLSCSVSaver('\t', unicode, codePage) {}
};
