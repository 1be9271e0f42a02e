// Arbitrary bytes as an XML part: read every node, look at every attribute, skip elements.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "spreadsheet/formats/ooxml/XMLReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    try {
        qm::xls::TXMLReader r(std::string_view(reinterpret_cast<const char*>(data), size));
        int n = 0;
        while (r.Read()) {
            for (int i = 0; i < r.AttributeCount(); ++i) {
                double d;
                long long v;
                (void)r.Attribute(i).AsFloat(d);
                (void)r.Attribute(i).AsInteger(v);
                (void)r.Attribute(i).AsBoolean(false);
            }
            (void)r.LocalName();
            // Every third element is skipped whole.
            if (r.NodeType() == qm::xls::ntElement && ++n % 3 == 0 && !r.Skip()) break;
        }
    } catch (const qm::xls::XmlReadError&) {}
    return 0;
}
