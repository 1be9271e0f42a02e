#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"

#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSWorkbook.h"

namespace qm::xls::xlsxout {

void WriteSharedStringsPart(WriteContext& c) {
    TXLSStringTable& st = c.Book.Strings();
    st.AssignSaveIndexes();
    if (st.UniqueCount() == 0) return;
    c.Package.AddOverride("/xl/sharedStrings.xml", kCtStrings);
    c.BookRels.AddOrGet(RelType("sharedStrings"), "sharedStrings.xml");
    auto part = c.OpenPart("/xl/sharedStrings.xml");
    TXMLWriter& w = part->Writer();
    w.WriteStartDocument();
    w.WriteStartElement({}, "sst", kNsMain);
    w.WriteAttribute("count", st.TotalRefs());
    w.WriteAttribute("uniqueCount", st.UniqueCount());
    std::string buf;
    for (int32_t id = 1; id <= st.Count(); ++id) {
        if (st.GetSaveIndex(id) < 0) continue;
        const std::string_view s = st.GetString(id);
        buf.assign(NeedsPreserve(s) ? "<si><t xml:space=\"preserve\">" : "<si><t>");
        XmlEscape(s, false, true, buf);
        buf += "</t></si>";
        w.WriteRaw(buf);
    }
    w.WriteEndDocument();
    part->Close();
}

} // namespace qm::xls::xlsxout
