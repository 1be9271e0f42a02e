// Arbitrary bytes as an XML part: read every node, look at every attribute, skip elements. The
// same bytes given piece by piece through a tiny window must read the same, errors included.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "spreadsheet/formats/ooxml/XMLReader.h"

namespace {

// What the reader saw, node by node, and the error that ended it.
std::string Walk(qm::xls::TXMLReader& r) {
    std::string seen;
    try {
        int n = 0;
        while (r.Read()) {
            seen += std::to_string(r.NodeType()) + "/" + std::to_string(r.Depth()) + "/" + r.Name() + "/" + r.Value();
            for (int i = 0; i < r.AttributeCount(); ++i) {
                double d;
                long long v;
                (void)r.Attribute(i).AsFloat(d);
                (void)r.Attribute(i).AsInteger(v);
                (void)r.Attribute(i).AsBoolean(false);
                seen += " " + r.Attribute(i).Name + "=" + r.Attribute(i).Value;
            }
            (void)r.LocalName();
            seen += "\n";
            // Every third element is skipped whole.
            if (r.NodeType() == qm::xls::ntElement && ++n % 3 == 0 && !r.Skip()) break;
        }
    } catch (const qm::xls::XmlReadError& e) {
        seen += std::string("error: ") + e.what();
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string whole;
    try {
        qm::xls::TXMLReader r(text);
        whole = Walk(r);
    } catch (const qm::xls::XmlReadError& e) {
        whole = std::string("error: ") + e.what();
    }
    // Pieces of 1 to 8 bytes, chosen by the input's last byte.
    const size_t chunk = size ? 1 + data[size - 1] % 8 : 1;
    size_t at = 0;
    std::string streamed;
    try {
        qm::xls::TXMLReader r(
            [&](char* dest, size_t room) {
                const size_t n = std::min({room, chunk, size - at});
                std::copy_n(text.data() + at, n, dest);
                at += n;
                return n;
            },
            16);
        streamed = Walk(r);
    } catch (const qm::xls::XmlReadError& e) {
        streamed = std::string("error: ") + e.what();
    }
    if (streamed != whole) std::abort();
    return 0;
}
