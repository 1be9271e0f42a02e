// The packaging layer of .xlsx files: the relationships of a part, the content types, and the
// package writer that puts a zip archive under an output and hands out XML writers for parts.
#pragma once

#include "spreadsheet/formats/ooxml/XLSXFileSink.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/formats/ooxml/XMLWriter.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qm::xls {

inline constexpr const char* kNsRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* kNsContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr const char* kRelTypeBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

struct TXLSXRelation {
    std::string Id, Type, Target, TargetMode;
};

class TXLSXRelations {
public:
    // A relation read from a file.
    void Add(const std::string& id, const std::string& type, const std::string& target);
    // The id of an equal relation (type, target and mode), else a new one "rId" + n.
    std::string AddOrGet(const std::string& type, const std::string& target, const std::string& targetMode = {});
    void Clear();
    int Count() const { return static_cast<int>(FItems.size()); }
    const TXLSXRelation& Item(int i) const { return FItems.at(static_cast<size_t>(i)); }
    const TXLSXRelation* ById(const std::string& id) const;
    bool HasId(const std::string& id) const { return ById(id) != nullptr; }
    void WriteTo(TXMLWriter& w) const;

private:
    static std::string key(const std::string& type, const std::string& target, const std::string& mode);
    std::vector<TXLSXRelation> FItems;
    std::unordered_map<std::string, size_t> FById;
    std::unordered_map<std::string, std::string> FByValue;
    int FCounter = 0;
};

struct TXLSContentTypeItem {
    bool IsDefault = true;
    std::string Name; // extension or part name
    std::string ContentType;
};

class TXLSContentTypes {
public:
    void AddDefault(const std::string& extension, const std::string& type) {
        FItems.push_back({true, extension, type});
    }
    void AddOverride(const std::string& partName, const std::string& type) {
        FItems.push_back({false, partName, type});
    }
    bool Empty() const { return FItems.empty(); }
    void WriteTo(TXMLWriter& w) const;

private:
    std::vector<TXLSContentTypeItem> FItems;
};

// Feeds one zip entry; the entry is completed when the part is closed.
class ZipEntrySink : public TextSink {
public:
    explicit ZipEntrySink(ZipWriter& z) : FZip(z) {}
    void Put(const char* data, size_t size) override { FZip.Write(data, size); }

private:
    ZipWriter& FZip;
};

// One open part: an XML writer on a zip entry. Close() flushes and completes the entry.
class XmlPart {
public:
    XmlPart(ZipWriter& zip, const std::string& name);
    ~XmlPart();
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;
    TXMLWriter& Writer() { return FWriter; }
    void Close();

private:
    ZipWriter& FZip;
    ZipEntrySink FSink;
    TXMLWriter FWriter;
    bool FClosed = false;
};

class TXLSXFileWriter {
public:
    // level: zlib compression level of the entries.
    explicit TXLSXFileWriter(int level = 2) : FLevel(level) {}
    ~TXLSXFileWriter();
    TXLSXFileWriter(const TXLSXFileWriter&) = delete;
    TXLSXFileWriter& operator=(const TXLSXFileWriter&) = delete;

    // Either one once; "Archive is already created" otherwise.
    void CreateFile(const std::string& fileName);
    void CreateStream(ByteSink& out);
    ZipWriter& Zip();
    // A part on a new entry ("/xl/workbook.xml" is stored as "xl/workbook.xml").
    std::unique_ptr<XmlPart> NewXmlWriter(const std::string& partName);
    void AddDefault(const std::string& ext, const std::string& type) { FTypes.AddDefault(ext, type); }
    void AddOverride(const std::string& part, const std::string& type) { FTypes.AddOverride(part, type); }
    // Writes "[Content_Types].xml" (when any type was added) and the central directory; a file
    // made by CreateFile is synced and put in its place only now (until then the old file stays).
    // Throws on a write error (SaveFailure for the file's). After a failure the package is unusable.
    void Finish();

private:
    int FLevel;
    std::unique_ptr<SafeFileSink> FFile;
    ByteSink* FOut = nullptr;
    std::unique_ptr<ZipWriter> FZip;
    TXLSContentTypes FTypes;
    bool FFinished = false;
};

} // namespace qm::xls
