// One account bounds every read: each kind of thing a reader keeps or walks through, flooded in a
// file of either format, opens within bounds or is refused as too large (never damaged); the kinds
// are the names the readers dispatch on, read from their sources; the limit follows the packed
// size; a package naming a part twice or written as ZIP64 is refused for what it is; a formula
// past its length is refused before it is read; an .xls chart past its series is left out.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSValidation.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/HostileWorkbooks.h"
#include "tests/common/OpenLimited.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using qm::xls::XLSReadAccount;
using qm::xls::XLSReadKind;

// Each file built and written by a child process of its own, Width at a time, so that building
// them takes every core; forked from the test's only thread. The names of those not made.
std::vector<std::string> MadeInChildren(const std::vector<qmtest::hostile::KindFile>& files,
                                        const std::vector<std::string>& paths, size_t width) {
    std::vector<std::string> unmade;
    std::map<pid_t, size_t> running;
    const auto reap = [&] {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        const auto it = running.find(pid);
        if (it == running.end()) return;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) unmade.push_back(files[it->second].Name);
        running.erase(it);
    };
    for (size_t i = 0; i < files.size(); ++i) {
        while (running.size() >= width) reap();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const std::string bytes = files[i].Make();
            std::ofstream out(paths[i], std::ios::binary);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.close();
            _exit(out ? 0 : 1);
        }
        if (pid < 0) unmade.push_back(files[i].Name);
        else running[pid] = i;
    }
    while (!running.empty()) reap();
    return unmade;
}

std::string Opened(const std::string& file, int& result) {
    auto book = TXLSWorkbook::Create();
    std::string error;
    result = qm::xls::LoadWorkbookFromFile(*book, file, &error);
    return error;
}

// The names each reader dispatches on, by its source file: the elements the .xlsx part readers
// name through Is(r, "..."), the records the .xls reader's dispatching files name.
std::map<std::string, std::set<std::string>> NamesInReaders() {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(QM_SOURCE_ROOT) / "spreadsheet" / "formats";
    const std::regex element(R"re(\bIs\(\s*\w+\s*,\s*"([A-Za-z0-9_:]+)"\s*\))re");
    const std::regex record(R"re((?:case\s+|[=!]=\s*)(?:qm::xls::)?(rt[A-Z0-9_]+)\b)re");
    std::map<std::string, std::set<std::string>> out;
    const auto scan = [&](const fs::path& file, const std::regex& re) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        for (std::sregex_iterator it(s.begin(), s.end(), re), end; it != end; ++it)
            out[file.filename().string()].insert((*it)[1].str());
    };
    for (const auto& e : fs::directory_iterator(root / "ooxml"))
        if (e.path().extension() == ".cpp") scan(e.path(), element);
    for (const auto& e : fs::directory_iterator(root / "biff")) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() == ".cpp" && (name.find("Read") != std::string::npos || name == "XLSRecordStream.cpp"))
            scan(e.path(), record);
    }
    return out;
}

// The records of a stream.
std::vector<qmtest::hostile::XlsRec> RecordsOf(const std::string& stream) {
    std::vector<qmtest::hostile::XlsRec> out;
    for (size_t p = 0; p + 4 <= stream.size();) {
        const auto u16 = [&](size_t at) { return uint16_t(uint8_t(stream[at]) | (uint8_t(stream[at + 1]) << 8)); };
        out.push_back({u16(p), stream.substr(p + 4, u16(p + 2))});
        p += 4 + u16(p + 2);
    }
    return out;
}

// The workbook of XlsChartSeries(1) with a chart sheet "C" after its sheet: the chart of
// XlsChartSeries(series).
std::string XlsWithChartSheet(size_t series) {
    using qmtest::hostile::XlsRec;
    const auto one = RecordsOf(qmtest::hostile::XlsChartSeries(1));
    const auto many = RecordsOf(qmtest::hostile::XlsChartSeries(series));
    const auto isChartBof = [](const XlsRec& r) { return r.Id == 0x0809 && r.Body.size() >= 4 && r.Body[2] == 0x20; };
    const auto globalsEnd = std::find_if(one.begin(), one.end(), [](const XlsRec& r) { return r.Id == 0x000A; }) + 1;
    std::vector<XlsRec> globals(one.begin(), globalsEnd), sheet(globalsEnd, one.end());
    const auto bof = std::find_if(many.begin(), many.end(), isChartBof);
    std::vector<XlsRec> chart;
    for (auto it = bof; it != many.end(); ++it) {
        chart.push_back(*it);
        if (it->Id == 0x000A) break;
    }
    const auto bound = std::find_if(globals.begin(), globals.end(), [](const XlsRec& r) { return r.Id == 0x0085; });
    globals.insert(bound + 1, {0x0085, qmtest::hostile::Le(0, 4) + std::string("\x00\x02\x01\x00", 4) + "C"});
    size_t at = 0, sheetSize = 0;
    for (const XlsRec& r : globals) at += 4 + r.Body.size();
    for (const XlsRec& r : sheet) sheetSize += 4 + r.Body.size();
    std::string out;
    int sheets = 0;
    for (const XlsRec& r : globals) {
        std::string body = r.Body;
        if (r.Id == 0x0085) body.replace(0, 4, qmtest::hostile::Le(uint32_t(sheets++ == 0 ? at : at + sheetSize), 4));
        qmtest::hostile::Record(out, r.Id, body);
    }
    for (const XlsRec& r : sheet) qmtest::hostile::Record(out, r.Id, r.Body);
    for (const XlsRec& r : chart) qmtest::hostile::Record(out, r.Id, r.Body);
    return out;
}

bool IsXls(const std::string& name) { return name.size() > 4 && name.compare(name.size() - 4, 4, ".xls") == 0; }

} // namespace

// Every element and record a reader dispatches on has a flooded file of its format, or says why
// it keeps nothing that grows with the file; a name the table lists is one a reader names.
TEST(ReadAccount, EveryNameAReaderDispatchesOnHasAFloodedFile) {
    const auto readers = NamesInReaders();
    ASSERT_GT(readers.size(), 10u) << "the readers' sources were not found under " << QM_SOURCE_ROOT;
    const auto table = qmtest::hostile::KeptByReaders();
    std::set<std::string> rows;
    for (const auto& f : qmtest::hostile::KindFiles()) rows.insert(f.Name);
    for (const auto& named : readers)
        for (const std::string& name : named.second) {
            const std::string& reader = named.first;
            const auto entry = std::find_if(table.begin(), table.end(), [&](const auto& e) {
                return e.Reader == reader && std::count(e.Names.begin(), e.Names.end(), name) > 0;
            });
            if (entry == table.end()) {
                ADD_FAILURE() << reader << " dispatches on " << name << ", which has no row";
                continue;
            }
            if (!entry->Row) {
                EXPECT_TRUE(entry->Why && *entry->Why) << reader << ": " << name;
                continue;
            }
            EXPECT_TRUE(rows.count(entry->Row)) << reader << ": " << name << ": no hostile file " << entry->Row;
            EXPECT_EQ(IsXls(entry->Row), name.rfind("rt", 0) == 0) << reader << ": " << name << " in " << entry->Row;
        }
    for (const auto& e : table) {
        const auto it = readers.find(e.Reader);
        ASSERT_NE(it, readers.end()) << e.Reader << " names nothing";
        for (const std::string& name : e.Names) EXPECT_TRUE(it->second.count(name)) << e.Reader << " has no " << name;
    }
}

// Every kind the account knows has a flooded file in each format it belongs to; each opens in a
// child whose address space may grow by 1 GB (the sanitizer's shadow included) and whose resident
// memory grows by less than 200 MB, or is refused with the budget's message (or a limit of the
// format's own). Each row's CPU time and memory are printed.
TEST(ReadAccount, EveryKindAReaderKeepsIsBoundedInBothFormats) {
    // The sanitizer makes each byte read cost many times more: the files carry an eighth of their
    // floods and are read at an eighth of the floor (bench/xls_hostile.sh opens them whole).
    const auto files = qmtest::hostile::KindFiles(8);
    for (size_t k = 0; k < size_t(XLSReadKind::Count); ++k)
        for (bool xls : {false, true}) {
            const auto kind = static_cast<XLSReadKind>(k);
            if (!qmtest::hostile::KindInFormat(kind, xls)) continue;
            const bool listed = std::any_of(files.begin(), files.end(), [&](const qmtest::hostile::KindFile& f) {
                return f.Kind == kind && IsXls(f.Name) == xls;
            });
            EXPECT_TRUE(listed) << "no hostile " << (xls ? ".xls" : ".xlsx") << " file for "
                                << qm::xls::ReadKindName(kind);
        }
    qmtest::TempDir dir;
    std::vector<std::string> paths;
    for (const auto& f : files) paths.push_back((dir.path() / f.Name).string());
    const std::vector<std::string> unmade = MadeInChildren(files, paths, 4);
    ASSERT_TRUE(unmade.empty()) << "not made: " << unmade.front();
    struct Floor {
        Floor() { XLSReadAccount::Floor() = XLSReadAccount::kFloor / 8; }
        ~Floor() { XLSReadAccount::Floor() = XLSReadAccount::kFloor; }
    } lowered;
    // Four children at a time, each forked from this thread.
    std::vector<qmtest::LimitedOpen> outcomes(files.size());
    for (size_t at = 0; at < files.size(); at += 4) {
        std::vector<qmtest::StartedOpen> batch;
        for (size_t i = at; i < std::min(files.size(), at + 4); ++i)
            batch.push_back(qmtest::StartOpenLimited(paths[i], uint64_t(1) << 30));
        for (size_t k = 0; k < batch.size(); ++k) outcomes[at + k] = qmtest::FinishOpenLimited(batch[k]);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const auto& f = files[i];
        SCOPED_TRACE(f.Name);
        const std::string& file = paths[i];
        const qmtest::LimitedOpen& o = outcomes[i];
        ASSERT_TRUE(o.Exited) << "the child crashed, ran out of memory or time";
        std::printf("%-22s %6ld ms CPU %7ld KB  %s\n", f.Name.c_str(), o.CpuMs, o.MaxRssKb,
                    o.Result == xlsOk ? "opened" : "refused");
        EXPECT_LT(o.MaxRssKb, 200L * 1024) << "resident memory grew by " << o.MaxRssKb << " KB";
        // Far past the goal of 2 s, which bench/xls_hostile.sh times without the sanitizer.
        EXPECT_LT(o.CpuMs, 15000) << "the open took " << o.CpuMs << " ms of CPU";
        if (f.MustRefuse) EXPECT_EQ(o.Result, qm::xls::xlsFileTooLarge) << o.Error;
        else EXPECT_TRUE(o.Result == xlsOk || o.Result == qm::xls::xlsFileTooLarge) << o.Result << " " << o.Error;
        if (o.Result == qm::xls::xlsFileTooLarge) {
            EXPECT_TRUE(o.Error.find("文件过大") != std::string::npos || o.Error.find("过多") != std::string::npos)
                << o.Error;
            EXPECT_NE(o.Error.find(file), std::string::npos) << o.Error;
            EXPECT_EQ(o.Error.find("损坏"), std::string::npos) << o.Error;
        }
    }
}

// An .xls chart of more series than the format holds, in a sheet or as a chart sheet, is left
// out when its 256th is read, named among the losses; one within the limit is kept.
TEST(ReadAccount, AnXlsChartPastItsSeriesIsLeftOut) {
    qmtest::TempDir dir;
    for (const size_t series : {255u, 256u, 3000u}) {
        SCOPED_TRACE(series);
        auto book = TXLSWorkbook::Create();
        std::string error;
        const auto file = dir.write("chart.xls", qmtest::hostile::XlsChartSeries(series));
        ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, file.string(), &error), xlsOk) << error;
        const TMsoDrawing* d = book->GetWorksheets().RawItem(1)->GetDrawing();
        size_t charts = 0;
        if (d)
            for (const auto& s : d->Shapes().All())
                if (s->HeldAsRecords() && s->ChartValue()) ++charts;
        const auto& losses = book->GetLoadLosses();
        const bool named = std::find(losses.begin(), losses.end(), "工作表“S”中的图表未读入") != losses.end();
        EXPECT_EQ(charts, series <= 255 ? 1u : 0u);
        EXPECT_EQ(named, series > 255);
        // What is left saves.
        std::vector<uint8_t> stream;
        EXPECT_EQ(qm::xls::BuildWorkbookStream(*book, stream), 1);
    }
    // A chart sheet past the limit is a chart sheet without its chart.
    for (const size_t series : {255u, 300u}) {
        SCOPED_TRACE(series);
        auto book = TXLSWorkbook::Create();
        std::string error;
        const auto file = dir.write("chart-sheet.xls", XlsWithChartSheet(series));
        ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, file.string(), &error), xlsOk) << error;
        ASSERT_EQ(book->GetWorksheets().GetCount(), 2);
        EXPECT_EQ(book->GetWorksheets().RawItem(2)->GetChart() != nullptr, series <= 255);
        const auto& losses = book->GetLoadLosses();
        EXPECT_EQ(std::count(losses.begin(), losses.end(), "工作表“C”是图表工作表，图表未读入"), series > 255 ? 1 : 0)
            << (losses.empty() ? std::string() : losses.front());
    }
}

// A validation's texts (its prompt and error, with their titles) are charged as it is kept, in
// either format: 100,000 prompts of 2,000 characters were paid as the part's bytes alone, and took
// three times those bytes and two seconds before their refusal. At 2N about twice N.
TEST(ReadAccount, TheTextsOfValidationsAreCharged) {
    qmtest::TempDir dir;
    const size_t texts = 30 + 250 + 31 + 220;
    for (const char* name : {"v.xlsx", "v.xls"}) {
        SCOPED_TRACE(name);
        uint64_t used[2] = {};
        for (const size_t n : {200u, 400u}) {
            std::string xlsx = qmtest::hostile::Package(
                "<sheetData/><dataValidations>" +
                qmtest::hostile::Numbered("<dataValidation type=\"whole\" operator=\"greaterThan\" promptTitle=\"" +
                                              std::string(30, 't') + "\" prompt=\"" + std::string(250, 'p') +
                                              "\" errorTitle=\"" + std::string(31, 'u') + "\" error=\"" +
                                              std::string(220, 'e') +
                                              "\" sqref=\"A#\"><formula1>0</formula1>"
                                              "</dataValidation>",
                                          n) +
                "</dataValidations>");
            const std::string bytes = name[3] == 's' ? qmtest::hostile::XlsOfXlsx(xlsx) : xlsx;
            const XLSReadAccount account(0);
            auto book = TXLSWorkbook::Create();
            std::string error;
            ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, dir.write(name, bytes).string(), &error), xlsOk) << error;
            const TDataValidator& kept = book->GetWorksheets().GetItem(1)->Features().Validations();
            ASSERT_EQ(kept.GetCount(), int(n));
            ASSERT_EQ(kept.GetItem(0)->PromptText.size(), 250u);
            ASSERT_EQ(kept.GetItem(0)->ErrorTitle.size(), 31u);
            used[n == 400] = account.Used(XLSReadKind::Validation);
            EXPECT_GE(used[n == 400], n * texts * sizeof(char16_t));
        }
        EXPECT_LE(used[1], 2 * used[0] + 4096);
    }
}

// The refusal names what went past the limit; the same kind in a file large enough for it opens.
TEST(ReadAccount, TheLimitFollowsThePackedSizeAndNamesTheKind) {
    qmtest::TempDir dir;
    int r = 0;
    std::string error = Opened(dir.write("links.xlsx", qmtest::hostile::LinksXlsx(65000, 10000)).string(), r);
    EXPECT_EQ(r, qm::xls::xlsFileTooLarge);
    EXPECT_NE(error.find("文件过大：其中的超链接超出了读取上限"), std::string::npos) << error;
    error = Opened(dir.write("part.xlsx", qmtest::hostile::LargePartXlsx(uint64_t(900) << 20)).string(), r);
    EXPECT_EQ(r, qm::xls::xlsFileTooLarge);
    EXPECT_NE(error.find("部件“xl/comments1.xml”"), std::string::npos) << error;
    // A few hundred links of the same size fit a file of that size.
    error = Opened(dir.write("few.xlsx", qmtest::hostile::LinksXlsx(300, 10000)).string(), r);
    EXPECT_EQ(r, xlsOk) << error;

    // The limit: the multiple of the packed size plus the floor, capped by the memory.
    EXPECT_EQ(XLSReadAccount::LimitFor(0), XLSReadAccount::kFloor);
    EXPECT_EQ(XLSReadAccount::LimitFor(1 << 20), XLSReadAccount::kMultiple * (1 << 20) + XLSReadAccount::kFloor);
    EXPECT_LT(XLSReadAccount::LimitFor(uint64_t(1) << 50), uint64_t(1) << 50);
    // A larger file buys no more than the ceilings, of memory and of work.
    EXPECT_EQ(XLSReadAccount::LimitFor(uint64_t(1) << 30), XLSReadAccount::Ceiling());
    EXPECT_EQ(XLSReadAccount::WorkLimitFor(0), XLSReadAccount::kWorkFloor);
    EXPECT_EQ(XLSReadAccount::WorkLimitFor(1 << 20),
              XLSReadAccount::kWorkFloor + XLSReadAccount::kWorkPerByte * (1 << 20));
    EXPECT_EQ(XLSReadAccount::WorkLimitFor(uint64_t(1) << 40), XLSReadAccount::WorkCeiling());
}

// A package that holds one part name twice, and a sound ZIP64 package.
TEST(ReadAccount, RepeatedPartsAreDamageAndZip64IsNotSupported) {
    using qmtest::hostile::Part;
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const auto sheet = [](const std::string& v) {
        return Part{"xl/worksheets/sheet1.xml", std::string("<worksheet ") + qmtest::hostile::kNs +
                                                    "><sheetData><row r=\"1\"><c r=\"A1\"><v>" + v +
                                                    "</v></c></row></sheetData></worksheet>"};
    };
    std::vector<Part> parts = {
        {"_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                            "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", std::string("<workbook ") + qmtest::hostile::kNs +
                                "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                                           "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        sheet("1")};
    qmtest::TempDir dir;
    int r = 0;
    std::string error = Opened(dir.write("one.xlsx", qmtest::hostile::Zip(parts)).string(), r);
    ASSERT_EQ(r, xlsOk) << error;
    // Other programs show the second copy: the file is refused, not read with the first.
    parts.push_back(sheet("2"));
    error = Opened(dir.write("twice.xlsx", qmtest::hostile::Zip(parts)).string(), r);
    EXPECT_NE(r, xlsOk);
    EXPECT_NE(error.find("xl/worksheets/sheet1.xml”出现了不止一次"), std::string::npos) << error;
    parts.back().Name = "XL/Worksheets/Sheet1.xml"; // names differ only in case
    error = Opened(dir.write("case.xlsx", qmtest::hostile::Zip(parts)).string(), r);
    EXPECT_NE(error.find("出现了不止一次"), std::string::npos) << error;
    parts.pop_back();

    // ZIP64: the end record's fields say "see the ZIP64 record", with the locator before it.
    const std::string zip = qmtest::hostile::AsZip64(qmtest::hostile::Zip(parts), static_cast<uint32_t>(parts.size()));
    error = Opened(dir.write("zip64.xlsx", zip).string(), r);
    EXPECT_NE(r, xlsOk);
    EXPECT_NE(error.find("不支持读取 ZIP64"), std::string::npos) << error;
    EXPECT_EQ(error.find("损坏"), std::string::npos) << error;
}

// One sheet part twice, in every framing that names the same part: plain, behind a drive prefix,
// with the folder attribute on either copy. Each is refused, naming the part; a real empty folder
// entry beside the part is no second copy.
TEST(ReadAccount, APartNamedTwiceIsRefusedWhateverItsEntriesSay) {
    using qmtest::hostile::Part;
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const auto sheet = [](const std::string& name, const std::string& v) {
        return Part{name, std::string("<worksheet ") + qmtest::hostile::kNs +
                              "><sheetData><row r=\"1\"><c r=\"A1\"><v>" + v +
                              "</v></c></row></sheetData></worksheet>"};
    };
    const std::vector<Part> head = {
        {"_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                            "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", std::string("<workbook ") + qmtest::hostile::kNs +
                                "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                                           "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"}};
    // The external attributes of central entry index (0x10: a folder).
    const auto setAttributes = [](std::string& zip, size_t index, uint32_t attributes) {
        size_t p = zip.find("PK\x01\x02");
        for (size_t i = 0; i < index; ++i) p = zip.find("PK\x01\x02", p + 46);
        ASSERT_NE(p, std::string::npos);
        zip.replace(p + 38, 4, qmtest::hostile::Le(attributes, 4));
    };
    const std::string plain = "xl/worksheets/sheet1.xml";
    const struct {
        const char* name;
        std::string second;
        int folderBitOn; // -1 none, 0 the first copy, 1 the second
        bool refused;
    } cases[] = {
        {"plain", plain, -1, true},
        {"drive prefix", "C:\\xl\\worksheets\\sheet1.xml", -1, true},
        {"folder bit on the first copy", plain, 0, true},
        {"folder bit on the second copy", plain, 1, true},
        {"an empty folder entry", "xl/worksheets/", 1, false},
    };
    qmtest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Part> parts = head;
        parts.push_back(sheet(plain, "111"));
        parts.push_back(c.refused ? sheet(c.second, "222") : Part{c.second, ""});
        std::string zip = qmtest::hostile::Zip(parts);
        if (c.folderBitOn >= 0) setAttributes(zip, head.size() + size_t(c.folderBitOn), 0x10);
        int r = 0;
        auto book = TXLSWorkbook::Create();
        std::string error;
        r = qm::xls::LoadWorkbookFromFile(*book, dir.write("twice.xlsx", zip).string(), &error);
        if (!c.refused) {
            EXPECT_EQ(r, xlsOk) << error;
            continue;
        }
        EXPECT_NE(r, xlsOk);
        EXPECT_NE(error.find("sheet1.xml”出现了不止一次"), std::string::npos) << error;
    }
}

// A formula past the length any spreadsheet program stores is refused before it is read; one
// just within is read.
TEST(ReadAccount, FormulasPastTheirLengthAreRefusedAtOnce) {
    auto book = TXLSWorkbook::Create();
    IXLSWorksheet& sheet = *book->GetWorksheets().Add();
    // Long by its blanks, short when compiled.
    const auto spaced = [](size_t length) { return "=1" + std::string(length - 3, ' ') + "+1"; };
    EXPECT_EQ(sheet.SetCellFormula(0, 0, spaced(8192)), 1);
    EXPECT_NE(sheet.SetCellFormula(0, 1, spaced(8193)), 1);
    qmtest::TempDir dir;
    int r = 0;
    // Their cached values stand in; the file opens.
    const std::string error = Opened(dir.write("long.xlsx", qmtest::hostile::FormulasXlsx(50, 9000)).string(), r);
    EXPECT_EQ(r, xlsOk) << error;
}
