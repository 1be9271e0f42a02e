// The walk of a part's schema classes, shared by the tests that check every element and attribute
// another program may write is taken into the model or named among the load losses.
//
// A test gives a Python script that walks openpyxl's classes for its part and prints one line per
// attribute: element path ("a/b/c"), tab, attribute (empty for an element's text), tab, candidate
// values joined by "|". OutsideList() runs it. The test's variant(names, attribute, value) makes
// the whole .xlsx with the path's last element carrying the attribute set to the value; with an
// empty value, the element in its context alone. Silent() reads and saves each variant and gives
// the lines neither taken (our .xlsx of the workbook changes with them) nor named (a load loss
// names the attribute or an element of its path), one "path@attribute" a line.
#pragma once

#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qmtest::schemawalk {

struct Line {
    std::string Path, Attribute;
    std::vector<std::string> Values;
};

inline std::vector<Line> OutsideList(const char* script) {
    const qmtest::RunResult r = qmtest::RunPython(script);
    EXPECT_TRUE(r.ok()) << r.describe();
    std::vector<Line> out;
    std::istringstream in(r.output);
    for (std::string text; std::getline(in, text);) {
        const size_t a = text.find('\t'), b = text.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        Line l{text.substr(0, a), text.substr(a + 1, b - a - 1), {}};
        std::istringstream vs(text.substr(b + 1));
        for (std::string v; std::getline(vs, v, '|');) l.Values.push_back(v);
        out.push_back(std::move(l));
    }
    return out;
}

inline std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream in(path);
    for (std::string s; std::getline(in, s, '/');) out.push_back(s);
    return out;
}

struct Outcome {
    std::string Saved; // the saved package's parts, each name then text
    std::vector<std::string> Losses;
    bool Opened = false;
};

inline Outcome ReadAndSave(const std::string& xlsx) {
    qmtest::TempDir dir;
    const auto path = dir.path() / "in.xlsx";
    std::ofstream(path, std::ios::binary) << xlsx;
    auto book = TXLSWorkbook::Create();
    std::string error;
    Outcome o;
    o.Opened = qm::xls::LoadWorkbookFromFile(*book, path.string(), &error) == xlsOk;
    if (!o.Opened) return o;
    o.Losses = book->GetLoadLosses();
    std::string saved;
    qm::xls::SaveXLSXToBytes(*book, saved, qm::xls::XlsxOptions(), &error);
    // The parts, not the package: its entries carry the time of the save, which would count a save
    // that crossed a second as changed.
    const qm::xls::ZipReader zip(saved);
    for (size_t i = 0; i < zip.Count(); ++i)
        if (zip.Entry(i).Name.back() != '/') o.Saved += zip.Entry(i).Name + '\n' + zip.Read(i) + '\n';
    return o;
}

// A loss names the attribute (by its local name) on the path's last element, or an element of the
// path whole.
inline bool Names(const std::vector<std::string>& losses, const std::vector<std::string>& path,
                  const std::string& attribute) {
    const std::string local = attribute.substr(attribute.find(':') + 1);
    for (const std::string& l : losses) {
        if (!attribute.empty() && l.find("<" + path.back() + "> 的属性 " + local) != std::string::npos) return true;
        for (const std::string& element : path)
            if (l.find("<" + element + ">") != std::string::npos && l.find("的属性") == std::string::npos) return true;
    }
    return false;
}

// What an element of a variant's chain needs around it for the reader to keep it: its own
// attributes (space separated), content before the element it holds (or the text tried) and after.
struct ChainContext {
    std::string Attributes, Before, After;
};
// The context of names[i]; names[i + 1] is the element it holds, when there is one.
using ChainContextOf = std::function<ChainContext(const std::vector<std::string>& names, size_t i)>;

// The element chain of a path, the outermost first, each element in its context; the last one
// carries attribute="value" in place of its namesake in the context (with an empty value, none),
// or without an attribute, holds value as its text.
inline std::string Chain(const std::vector<std::string>& names, const std::string& attribute, const std::string& value,
                         const ChainContextOf& context) {
    std::string out;
    for (size_t i = names.size(); i-- > 0;) {
        const std::string& n = names[i];
        const bool last = i + 1 == names.size();
        const ChainContext c = context(names, i);
        std::string attrs = c.Attributes;
        if (last && !attribute.empty() && !value.empty()) {
            const size_t at = (" " + attrs).find(" " + attribute + "=\"");
            if (at != std::string::npos) attrs.erase(at, attrs.find('"', attrs.find('"', at) + 1) - at + 1);
            attrs += " " + attribute + "=\"" + value + "\"";
        }
        const std::string inner = last ? (attribute.empty() ? value : "") : out;
        out = "<" + n + (attrs.empty() ? "" : " " + attrs) + ">" + c.Before + inner + c.After + "</" + n + ">";
    }
    return out;
}

using MakeFile = std::function<std::string(const std::vector<std::string>& names, const std::string& attribute,
                                           const std::string& value)>;

// The lines passed over without a word. saysNothing holds "element@attribute" or "element@*" for
// what holds nothing a save could lose. With bare (the part as our save wrote it), an element whose
// context alone adds a loss is named whole, with what it holds.
inline std::string Silent(const std::vector<Line>& list, const std::set<std::string>& saysNothing,
                          const MakeFile& variant, const Outcome* bare = nullptr) {
    std::string silent;
    std::map<std::string, Outcome> plains;
    for (const Line& l : list) {
        const std::vector<std::string> names = Split(l.Path);
        if (saysNothing.count(names.back() + "@" + l.Attribute) || saysNothing.count(names.back() + "@*")) continue;
        const std::string plainXlsx = variant(names, l.Attribute, "");
        auto plain = plains.find(plainXlsx);
        if (plain == plains.end()) plain = plains.emplace(plainXlsx, ReadAndSave(plainXlsx)).first;
        bool told = bare && plain->second.Losses.size() > bare->Losses.size();
        for (size_t i = 0; i < l.Values.size() && !told; ++i) {
            const Outcome o = ReadAndSave(variant(names, l.Attribute, l.Values[i]));
            told = !o.Opened || Names(o.Losses, names, l.Attribute) || o.Saved != plain->second.Saved ||
                   o.Losses.size() > plain->second.Losses.size();
        }
        if (!told) silent += l.Path + (l.Attribute.empty() ? "" : "@" + l.Attribute) + "\n";
    }
    return silent;
}

} // namespace qmtest::schemawalk
