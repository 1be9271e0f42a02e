// What the chart tests share when LibreOffice looks at our files: the start of the scripts that
// list an .ods's charts, and one conversion for several files.
#pragma once

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qmtest::charts {

// Opens the .ods named first on the command line: its namespaces, the chart one as C, the zip as
// z and its content as root.
inline constexpr const char* kOdsPreamble = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
ns = {"table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
      "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
      "chart": "urn:oasis:names:tc:opendocument:xmlns:chart:1.0",
      "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
      "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
      "xlink": "http://www.w3.org/1999/xlink"}
C = "{%s}" % ns["chart"]
z = zipfile.ZipFile(sys.argv[1])
root = ET.fromstring(z.read("content.xml"))
)PY";

// After the preamble: for each chart object of each table, line holds the table's name, the chart's
// class, its series' value ranges and "3d" when drawn so; c, chart and styles are at hand. What
// follows goes on at that depth (eight spaces) and prints line.
inline constexpr const char* kOdsChartsByTable = R"PY(
for t in root.iter("{%s}table" % ns["table"]):
    name = t.get("{%s}name" % ns["table"])
    for o in t.iter("{%s}object" % ns["draw"]):
        href = o.get("{%s}href" % ns["xlink"]).lstrip("./")
        c = ET.fromstring(z.read(href + "/content.xml"))
        chart = next(c.iter(C + "chart"))
        values = [s.get(C + "values-cell-range-address") for s in c.iter(C + "series")]
        line = [name, chart.get(C + "class"), " ".join(v or "-" for v in values)]
        styles = {s.get("{%s}name" % ns["style"]): s for s in c.iter("{%s}style" % ns["style"])}
        plot = next(c.iter(C + "plot-area"))
        props = styles[plot.get(C + "style-name")].find("style:chart-properties", ns)
        if props is not None and props.get(C + "three-dimensional") == "true":
            line.append("3d")
)PY";

// Each file converted to .ods by one LibreOffice start into outDir, then listed by script (given
// the .ods and whatever moreArgs adds for that file); the listings in the files' order.
inline std::vector<std::string>
ChartsSeenByLibreOffice(const std::vector<std::filesystem::path>& files, const std::filesystem::path& outDir,
                        const std::string& script,
                        const std::function<std::vector<std::string>(const std::filesystem::path&)>& moreArgs = {}) {
    const auto conv = qmtest::ConvertWithLibreOffice(files, "ods", outDir);
    std::vector<std::string> out;
    for (const auto& f : files) {
        const auto ods = qmtest::Converted(f, outDir, "ods");
        EXPECT_TRUE(std::filesystem::exists(ods)) << conv.describe();
        std::vector<std::string> args{ods.string()};
        if (moreArgs)
            for (std::string& a : moreArgs(f)) args.push_back(std::move(a));
        const auto py = qmtest::RunPython(script, args);
        EXPECT_TRUE(py.ok()) << py.describe();
        out.push_back(py.output);
    }
    return out;
}

// A suite whose files are saved once, by the first test that asks (its Prepared()), into a folder
// kept for the whole suite: LibreOffice starts once for them all.
template <typename Made>
class SavedOnce : public ::testing::Test {
protected:
    using Saved = Made;
    static void SetUpTestSuite() { Dir = std::make_unique<qmtest::TempDir>(); }
    static void TearDownTestSuite() {
        Files.reset();
        Dir.reset();
    }
    static inline std::unique_ptr<qmtest::TempDir> Dir;
    static inline std::unique_ptr<Made> Files;
};

} // namespace qmtest::charts
