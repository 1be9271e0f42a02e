#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"
#include "spreadsheet/formula/XLSExternSheet.h"

#include "spreadsheet/formats/text/XLSNumberText.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace qm::xls::xlsxout {

std::string RelType(const char* tail) { return std::string(kRelTypeBase) + "/" + tail; }

std::string Hex4(uint32_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}

void WriteStrongHash(TXMLWriter& w, const XLSProtectionHash& hash, std::string_view prefix) {
    if (hash.Empty()) return;
    const auto name = [&](const char* lower, const char* upper) {
        return prefix.empty() ? std::string(lower) : std::string(prefix) + upper;
    };
    w.WriteAttributeString(name("algorithmName", "AlgorithmName"), hash.Algorithm);
    w.WriteAttributeString(name("hashValue", "HashValue"), hash.Hash);
    w.WriteAttributeString(name("saltValue", "SaltValue"), hash.Salt);
    w.WriteAttribute(name("spinCount", "SpinCount"), hash.SpinCount);
}

bool NeedsPreserve(std::string_view t) {
    if (t.empty()) return false;
    const auto edge = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; };
    return edge(t.front()) || edge(t.back());
}

// <t> (or another text element) with xml:space="preserve" when the text starts or ends with blanks.
void WriteTextElement(TXMLWriter& w, const char* name, std::string_view text) {
    w.WriteStartElement(name);
    if (NeedsPreserve(text)) w.WriteRawAttribute("xml:space", "preserve");
    w.WriteString(text, true);
    w.WriteEndElement();
}

// "$A$1" or "$A$1:$C$9".
std::string AbsoluteArea(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
    std::string s;
    const auto cell = [&s](int32_t r, int32_t c) {
        s.append(1, '$').append(XlsxColumnName(c)).append(1, '$').append(std::to_string(r + 1));
    };
    cell(r1, c1);
    if (r1 != r2 || c1 != c2) {
        s.append(1, ':');
        cell(r2, c2);
    }
    return s;
}

std::string QuotedSheet(const std::string& name) {
    // A plain name (Sheet1) goes bare, as formulas give it.
    const bool ascii = std::all_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x80; });
    if (ascii && !SheetNameNeedsQuotes(Utf8ToUtf16(name))) return name + "!";
    std::string quoted = name;
    for (size_t p = 0; (p = quoted.find('\'', p)) != std::string::npos; p += 2) quoted.insert(p, 1, '\'');
    return "'" + quoted + "'!";
}

void BoolAttr(TXMLWriter& w, const char* name, bool v) { w.WriteRawAttribute(name, v ? "1" : "0"); }
void FloatAttr(TXMLWriter& w, const char* name, double v) { w.WriteRawAttribute(name, NumberToText(v)); }

std::unique_ptr<XmlPart> WriteContext::OpenPart(const std::string& name) {
    try {
        return Package.NewXmlWriter(name);
    } catch (const std::exception& e) {
        throw std::runtime_error("Can't create " + name + ": " + e.what());
    }
}

void WriteContext::AddDefault(const std::string& extension, const std::string& type) {
    if (Defaults.insert(extension).second) Package.AddDefault(extension, type);
}

void WriteContext::WriteRelsPart(const std::string& name, const TXLSXRelations& rels) {
    auto part = OpenPart(name);
    rels.WriteTo(part->Writer());
    part->Close();
}

int WriteContext::MappedXF(int xf) const {
    const int pos = Book.XFs().GetReferredIndex(TXLSStyleXFs::Resolve(xf)) - 1;
    if (pos < 0 || pos >= static_cast<int>(StyleMap.size())) return 0;
    return StyleMap[static_cast<size_t>(pos)];
}

} // namespace qm::xls::xlsxout
