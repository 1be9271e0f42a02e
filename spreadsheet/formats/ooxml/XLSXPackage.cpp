#include "spreadsheet/formats/ooxml/XLSXPackage.h"
#include "spreadsheet/model/XLSReadBudget.h"

namespace qm::xls {

// ---- relationships -----------------------------------------------------------------------------

std::string TXLSXRelations::key(const std::string& type, const std::string& target, const std::string& mode) {
    std::string k = type;
    k.push_back('\0');
    k += target;
    k.push_back('\0');
    k += mode;
    return k;
}

void TXLSXRelations::Add(const std::string& id, const std::string& type, const std::string& target) {
    // Kept twice over (by id and by value), which a read pays for.
    XLSReadAccount::SpendObject(XLSReadKind::Part, 2 * (id.size() + type.size() + target.size()));
    FById[id] = FItems.size();
    FByValue.emplace(key(type, target, {}), id);
    FItems.push_back({id, type, target, {}});
}

std::string TXLSXRelations::AddOrGet(const std::string& type, const std::string& target, const std::string& mode) {
    const std::string k = key(type, target, mode);
    if (auto it = FByValue.find(k); it != FByValue.end()) return it->second;
    std::string id;
    do id = "rId" + std::to_string(++FCounter);
    while (FById.count(id));
    FById[id] = FItems.size();
    FByValue.emplace(k, id);
    FItems.push_back({id, type, target, mode});
    return id;
}

void TXLSXRelations::Clear() {
    FItems.clear();
    FById.clear();
    FByValue.clear();
    FCounter = 0;
}

const TXLSXRelation* TXLSXRelations::ById(const std::string& id) const {
    auto it = FById.find(id);
    return it == FById.end() ? nullptr : &FItems[it->second];
}

void TXLSXRelations::WriteTo(TXMLWriter& w) const {
    w.WriteStartDocument();
    w.WriteStartElement({}, "Relationships", kNsRelationships);
    for (const auto& r : FItems) {
        w.WriteStartElement("Relationship");
        w.WriteAttributeString("Id", r.Id);
        w.WriteAttributeString("Type", r.Type);
        w.WriteAttributeString("Target", r.Target);
        if (!r.TargetMode.empty()) w.WriteAttributeString("TargetMode", r.TargetMode);
        w.WriteEndElement();
    }
    w.WriteEndDocument();
}

// ---- content types -----------------------------------------------------------------------------

void TXLSContentTypes::WriteTo(TXMLWriter& w) const {
    w.WriteStartDocument();
    w.WriteStartElement({}, "Types", kNsContentTypes);
    for (const auto& i : FItems) {
        w.WriteStartElement(i.IsDefault ? "Default" : "Override");
        w.WriteAttributeString(i.IsDefault ? "Extension" : "PartName", i.Name);
        w.WriteAttributeString("ContentType", i.ContentType);
        w.WriteEndElement();
    }
    w.WriteEndDocument();
}

// ---- parts -------------------------------------------------------------------------------------

XmlPart::XmlPart(ZipWriter& zip, const std::string& name) : FZip(zip), FSink(zip), FWriter(FSink) {
    FZip.BeginEntry(name);
}

XmlPart::~XmlPart() {
    // A part abandoned by an exception leaves the archive unusable; the caller reports the failure.
}

void XmlPart::Close() {
    if (FClosed) return;
    FClosed = true;
    FWriter.Flush();
    FZip.EndEntry();
}

// ---- package writer ----------------------------------------------------------------------------

TXLSXFileWriter::~TXLSXFileWriter() = default;

void TXLSXFileWriter::CreateFile(const std::string& fileName) {
    if (FZip) throw ZipError("Archive is already created");
    FFile = std::make_unique<SafeFileSink>(fileName);
    FOut = FFile.get();
    FZip = std::make_unique<ZipWriter>(*FOut, FLevel);
}

void TXLSXFileWriter::CreateStream(ByteSink& out) {
    if (FZip) throw ZipError("Archive is already created");
    FOut = &out;
    FZip = std::make_unique<ZipWriter>(*FOut, FLevel);
}

ZipWriter& TXLSXFileWriter::Zip() {
    if (!FZip) throw ZipError("Invalid operation!");
    return *FZip;
}

std::unique_ptr<XmlPart> TXLSXFileWriter::NewXmlWriter(const std::string& partName) {
    return std::make_unique<XmlPart>(Zip(), partName);
}

void TXLSXFileWriter::Finish() {
    if (FFinished || !FZip) return;
    FFinished = true;
    if (!FTypes.Empty()) {
        XmlPart part(*FZip, "[Content_Types].xml");
        FTypes.WriteTo(part.Writer());
        part.Close();
    }
    FZip->Finish();
    if (FFile) FFile->Commit();
}

} // namespace qm::xls
