#include "spreadsheet/formats/ooxml/XLSXReadParts.h"
#include "spreadsheet/formats/ooxml/XMLReader.h"

#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>

namespace qm::xls::xlsxin {

namespace {

// What the dispatchers pass over, named once each.
void PassedOver(XLSPassedOverList& dropped, std::string_view element, std::string_view attribute) {
    std::string what = attribute.empty() ? "内容 <" + std::string(LocalPart(element)) + "> "
                                         : "<" + std::string(LocalPart(element)) + "> 的属性 " +
                                               std::string(LocalPart(attribute)) + " ";
    dropped.Add(std::move(what));
}

} // namespace

void SharedStringsReader::Read(PackageIn& package, const std::string& part) {
    const long entry = package.FindPart(part);
    if (entry < 0) return;
    FPresent = true;
    // Every string costs the table memory whatever its text: a part may hold no more strings
    // than its packed bytes could carry (one for every two packed bytes), so a small part of
    // millions of tiny or empty strings is refused.
    const ZipEntryInfo& info = package.Zip().Entry(static_cast<size_t>(entry));
    const uint64_t limit = uint64_t(info.CompressedSize) / 2 + 65536;
    XLSReadBudget& budget = package.Budget();
    bool sst = false, cut = false, rich = false, phonetic = false;
    std::string text;
    XLSPassedOverList dropped;
    package.StreamPart(entry, [&](TXMLReader& r) {
        r.SetPassedOver(
            [&](std::string_view element, std::string_view attribute) { PassedOver(dropped, element, attribute); });
        while (r.Read()) {
            if (r.NodeType() != ntElement || !Is(r, "sst")) continue;
            sst = true;
            r.Attr("count"); // made again by a save
            // uniqueCount is only a hint: every si is read.
            const long long n = Int(r, "uniqueCount", 0);
            if (n > 0) {
                const size_t hint = static_cast<size_t>(std::min<long long>(n, 1 << 20));
                FIds.Reserve(hint);
            }
            Children(r, [&] {
                if (!Is(r, "si")) return SkipToEnd(r);
                if (FIds.size() >= limit)
                    throw PartRefused("The shared-strings part holds more strings than its size allows "
                                      "(the file is damaged)");
                budget.Strings(FIds.size() + 1);
                bool cutHere = false;
                ReadStringItem(r, text, &budget, &cutHere, rich, phonetic);
                cut = cut || cutHere;
                FIds.Add(text.empty() ? 0 : FBook.Strings().AddFileString(text));
            });
        }
    });
    for (const std::string& what : dropped) FBook.LoadLosses().push_back("共享字符串表中的" + what + "未读入");
    if (dropped.More() > 0) FBook.LoadLosses().push_back(dropped.MoreLine("共享字符串表中"));
    if (cut) budget.TextCut({});
    if (rich) NoteRichTextJoined(FBook);
    if (phonetic) NotePhoneticDropped(FBook);
    if (!sst) throw XmlReadError("ParseSST: 'sst' tag not found!");
}

void SharedStringsReader::Release() {
    for (size_t i = 0; i < FIds.size(); ++i)
        if (const int32_t id = FIds.At(i); id > 0) FBook.Strings().Release(id);
    FIds = {};
}

} // namespace qm::xls::xlsxin
