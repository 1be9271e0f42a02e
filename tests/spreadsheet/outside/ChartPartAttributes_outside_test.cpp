// Every element and attribute another program may write in a chart part is either taken into the
// model or named among the load losses. The list comes from outside: openpyxl's schema-generated
// chart classes (the chart space, every kind of chart, series, axes, labels, trend lines, error
// bars, legend, titles, layouts, text and shape properties), walked at test time from a chart of
// each kind openpyxl makes. openpyxl writes each element or attribute with a value of its type into
// that chart; the program opens the file and saves it. Taken: openpyxl's reading of our save differs
// from its reading of our save of the same chart without the value. Named: the load losses differ.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace chartattributes {

// Writes one .xlsx per variant into the folder (argv[1]) and manifest.txt: variant, the variant
// holding its context alone, the path ("kind:steps@attribute" or ".../element") and the value;
// each kind's chart as openpyxl makes it is its own context (empty value).
const char* const kChartVariantsScript = R"PY(
import copy, sys, os, zipfile, io
from openpyxl import Workbook
from openpyxl.chart import (AreaChart, AreaChart3D, BarChart, BarChart3D, BubbleChart, DoughnutChart, LineChart,
    LineChart3D, PieChart, PieChart3D, ProjectedPieChart, RadarChart, ScatterChart, StockChart, SurfaceChart,
    SurfaceChart3D, Reference, Series as MakeSeries)
from openpyxl.chart.series import Series, XYSeries
from openpyxl.chart.axis import DateAxis
from openpyxl.chart.chartspace import ChartSpace
from openpyxl.descriptors import Bool, Integer, Float, MinMax, Set, NoneSet, String, Typed, Alias
from openpyxl.descriptors.nested import Nested, NestedBool, NestedText, NestedSet, NestedNoneSet, NestedMinMax, NestedInteger, NestedFloat, NestedString
from openpyxl.descriptors.sequence import Sequence, MultiSequence, MultiSequencePart, NestedSequence, ValueSequence
from openpyxl.descriptors.serialisable import Serialisable
from openpyxl.xml.functions import tostring

out = sys.argv[1]
def kinds():
    def book():
        wb = Workbook(); ws = wb.active
        for row in [["x", "a", "b", "c", "d"], [1, 5, 3, 7, 2], [2, 6, 2, 8, 1], [3, 4, 4, 9, 3], [4, 7, 1, 6, 4]]:
            ws.append(row)
        return wb, ws
    def plain(cls, cols=2, **kw):
        def make():
            wb, ws = book(); c = cls(**kw)
            c.add_data(Reference(ws, min_col=2, max_col=1 + cols, min_row=1, max_row=5), titles_from_data=True)
            c.set_categories(Reference(ws, min_col=1, min_row=2, max_row=5))
            return wb, ws, c
        return make
    def xy(cls):
        def make():
            wb, ws = book(); c = cls()
            s = MakeSeries(Reference(ws, min_col=2, min_row=1, max_row=5), Reference(ws, min_col=1, min_row=2, max_row=5),
                       zvalues=Reference(ws, min_col=3, min_row=2, max_row=5) if cls is BubbleChart else None,
                       title_from_data=True)
            c.series.append(s)
            return wb, ws, c
        return make
    def dated():
        wb, ws, c = plain(LineChart)()
        c.x_axis = DateAxis(crossAx=100)
        return wb, ws, c
    return [("bar", plain(BarChart)), ("bar3D", plain(BarChart3D)), ("line", plain(LineChart)), ("line3D", plain(LineChart3D)),
            ("area", plain(AreaChart)), ("area3D", plain(AreaChart3D)), ("pie", plain(PieChart, 1)), ("pie3D", plain(PieChart3D, 1)),
            ("doughnut", plain(DoughnutChart, 1)), ("ofPie", plain(ProjectedPieChart, 1, splitType="val")), ("radar", plain(RadarChart)),
            ("scatter", xy(ScatterChart)), ("bubble", xy(BubbleChart)), ("stock", plain(StockChart, 3)),
            ("surface", plain(SurfaceChart, 3)), ("surface3D", plain(SurfaceChart3D, 3)), ("date", dated)]

def descriptor(cls, name):
    for k in cls.__mro__:
        if name in vars(k): return vars(k)[name]
    return None

# Values the type alone does not give: colours as hex, a chart style's range.
special = {"rgb": ["FF00FF00"], "lastClr": ["123456"], "srgbClr": ["00FF00"]}
def values(d, name=""):
    if name in special: return special[name]
    if isinstance(d, (Bool, NestedBool)): return [True, False]
    vs = getattr(d, "values", None)
    if vs: return sorted((v for v in vs if v is not None), key=str)
    if isinstance(d, (MinMax, NestedMinMax)):
        lo, hi = d.min, d.max
        return [type(lo)((lo + hi) / 3) if isinstance(lo, int) else (lo + hi) / 3, hi]
    if isinstance(d, (Integer, NestedInteger)): return [3, 150]
    if isinstance(d, (Float, NestedFloat)): return [0.5, 150.0]
    return ["B2", "x"]

lines = []  # (kind, steps, leaf, values)
seen = set()
def walk(kind, cls, steps):
    for a in sorted(cls.__attrs__):
        d = descriptor(cls, a)
        vs = ["00FF00"] if (cls.__name__, a) in (("RGB", "val"), ("_RGB", "val")) else values(d, a)
        lines.append((kind, steps, ("attr", a), vs))
    # A list style after the paragraphs: the text classes are tried where the text is.
    for e in sorted(cls.__elements__, key=lambda e: e == "lstStyle"):
        d = descriptor(cls, e)
        if isinstance(d, Alias): d = descriptor(cls, d.alias)
        if e == "_charts" or e == "_axes": continue
        t = getattr(d, "expected_type", None)
        if isinstance(t, type) and issubclass(t, Serialisable) and not isinstance(d, (Nested, ValueSequence)):
            if (t, e) in seen: continue
            seen.add((t, e))
            walk(kind, t, steps + [(e, t, isinstance(d, Sequence))])
        elif isinstance(d, NestedText) or (isinstance(d, Typed) and not isinstance(d, Nested)):
            lines.append((kind, steps, ("text", e), ["甲乙"]))
        else:
            lines.append((kind, steps, ("elem", e), values(d, e)))

def chart_xml(cs):
    tree = cs.to_tree()
    tree.set("xmlns", "http://schemas.openxmlformats.org/drawingml/2006/chart")
    return tostring(tree)

def package(base, xml):
    zin = zipfile.ZipFile(io.BytesIO(base)); bio = io.BytesIO()
    with zipfile.ZipFile(bio, "w", zipfile.ZIP_DEFLATED) as z:
        for i in zin.infolist():
            z.writestr(i, xml if i.filename == "xl/charts/chart1.xml" else zin.read(i))
    return bio.getvalue()

bases = {}
for kind, make in kinds():
    wb, ws, c = make()
    bio = io.BytesIO()
    ws.add_chart(c, "G2")
    wb.save(bio)
    # The chart space openpyxl writes, as objects.
    made = []
    write = ChartSpace.to_tree
    ChartSpace.to_tree = lambda self, *a, **k: made.append(self) or write(self, *a, **k)
    try:
        c._write()
    finally:
        ChartSpace.to_tree = write
    cs = made[0]
    try:
        chart_xml(copy.deepcopy(cs))
    except Exception as ex:
        print("cannot make " + kind + ": " + repr(ex)); continue
    bases[kind] = (bio.getvalue(), cs)
    pa = cs.chart.plotArea
    group = pa._charts[0]
    root = [("chart", None, False), ("plotArea", None, False)]
    # The chart space in a 3-D chart, whose view, floor and walls mean something.
    if kind == "bar3D": walk(kind, ChartSpace, [])
    if (type(group), "group") not in seen:
        seen.add((type(group), "group"))
        walk(kind, type(group), root + [("_charts", type(group), True)])
    for i, ax in enumerate(pa._axes):
        if (type(ax), "axis") not in seen:
            seen.add((type(ax), "axis"))
            walk(kind, type(ax), root + [("_axes#%d" % i, type(ax), True)])

def sample(d):
    t = getattr(d, "expected_type", None)
    if isinstance(t, type) and issubclass(t, Serialisable): return build(t)
    vs = values(d)
    return vs[-1] if isinstance(d, (Bool, NestedBool)) else vs[0]

def build(t):
    # The class with the values it can't be made without; a run with its text.
    if t.__name__ == "RegularTextRun": return t(t="甲")
    # Labels that show something, a trend line whose order means something.
    if t.__name__ == "DataLabelList": return t(showVal=True)
    if t.__name__ == "Trendline": return t(trendlineType="poly")
    try:
        return t()
    except Exception:
        pass
    kw = {}
    for n in list(t.__attrs__) + list(t.__elements__):
        d = descriptor(t, n)
        if d is not None and not getattr(d, "allow_none", True) and not n.startswith("_"):
            try:
                kw[n] = sample(d)
            except Exception:
                pass
    return t(**kw)

def reach(obj, steps, make):
    for name, t, seq in steps:
        if name.startswith("_axes#"):
            obj = obj._axes[int(name[6:])]
            continue
        cur = getattr(obj, name)
        if seq:
            if not cur:
                if not make: return None
                item = build(t); cur = list(cur) + [item]; setattr(obj, name, cur); cur = getattr(obj, name)
            obj = cur[0]
        else:
            if cur is None:
                if not make: return None
                cur = build(t); setattr(obj, name, cur); cur = getattr(obj, name)
            obj = cur
    return obj

n = 0
made = {}
manifest = open(os.path.join(out, "manifest.txt"), "w")
for kind, steps, (how, name), vals in lines:
    base, cs0 = bases[kind]
    path = kind + ":" + "/".join(s[0] for s in steps) + ("@" if how == "attr" else "/") + name
    try:
        cs = copy.deepcopy(cs0); reach(cs, steps, True); plainXml = chart_xml(cs)
    except Exception as ex:
        print("cannot make " + path + ": " + repr(ex)); continue
    if plainXml not in made:
        made[plainXml] = n
        open(os.path.join(out, "%d.xlsx" % n), "wb").write(package(base, plainXml)); n += 1
    plainId = made[plainXml]
    for v in vals[:4]:
        try:
            cs = copy.deepcopy(cs0); o = reach(cs, steps, True)
            setattr(o, name, v)
            xml = chart_xml(cs)
        except Exception as ex:
            print("cannot set " + path + " " + repr(v) + ": " + repr(ex)); continue
        if xml == plainXml: continue
        open(os.path.join(out, "%d.xlsx" % n), "wb").write(package(base, xml))
        manifest.write("%d\t%d\t%s\t%r\n" % (n, plainId, path, v)); n += 1
        if n > 100000: break
for kind, (base, cs0) in bases.items():
    open(os.path.join(out, "%d.xlsx" % n), "wb").write(package(base, chart_xml(cs0)))
    manifest.write("%d\t%d\t%s\t\n" % (n, n, kind + ":")); n += 1
print("made", n)
)PY";

// openpyxl's reading of each of our saves (name.out.xlsx): a digest of the chart as it reads it,
// "-" for no chart, "!" and why for a chart it can't read.
const char* const kChartJudgeScript = R"PY(
import sys, os, zipfile, hashlib
from openpyxl.chart.chartspace import ChartSpace
from openpyxl.xml.functions import fromstring, tostring
d = sys.argv[1]
for name in sorted(os.listdir(d)):
    if not name.endswith(".out.xlsx"): continue
    z = zipfile.ZipFile(os.path.join(d, name))
    charts = sorted(n for n in z.namelist() if n.startswith("xl/charts/chart"))
    digest = "-"
    if charts:
        try:
            cs = ChartSpace.from_tree(fromstring(z.read(charts[0])))
            digest = hashlib.md5(tostring(cs.to_tree())).hexdigest()
        except Exception as ex:
            # What openpyxl can't read is compared as it was written, and told.
            digest = "!" + hashlib.md5(z.read(charts[0])).hexdigest() + " " + repr(ex).replace("\t", " ").replace("\n", " ")
    print(name[:-len(".out.xlsx")] + "\t" + digest)
)PY";

struct Variant {
    int Id = 0, Plain = 0;
    std::string Path, Value;
};

std::vector<Variant> Manifest(const std::filesystem::path& dir) {
    std::vector<Variant> out;
    std::ifstream in(dir / "manifest.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        Variant v;
        std::string id, plain;
        std::getline(f, id, '\t');
        std::getline(f, plain, '\t');
        std::getline(f, v.Path, '\t');
        std::getline(f, v.Value);
        v.Id = std::stoi(id);
        v.Plain = std::stoi(plain);
        out.push_back(std::move(v));
    }
    return out;
}

struct Outcome {
    bool Opened = false;
    std::vector<std::string> Losses;
};

// Opens a variant and saves it through the program's own path, beside it.
Outcome OpenAndSave(const std::filesystem::path& dir, int id) {
    const std::string name = std::to_string(id);
    auto book = TXLSWorkbook::Create();
    std::string error;
    Outcome o;
    o.Opened = qm::xls::LoadWorkbookFromFile(*book, (dir / (name + ".xlsx")).string(), &error) == xlsOk;
    if (!o.Opened) return o;
    o.Losses = book->GetLoadLosses();
    std::string saved;
    if (qm::xls::SaveXLSXToBytes(*book, saved, qm::xls::XlsxOptions(), &error) != 1) o.Opened = false;
    std::ofstream(dir / (name + ".out.xlsx"), std::ios::binary) << saved;
    return o;
}

// The kind's bare chart: the context of the variant's path before its first step.
std::string KindOf(const std::string& path) { return path.substr(0, path.find(':')); }

// What holds nothing a chart could lose, each for its reason: a step of a path ("/name" or
// "@name") or a path's end. Ids and what the chart makes again (an axis' side and partner, a
// series' number), the editing language and marks of the text, the properties of a paragraph's
// end mark (it holds no text), the layout hints of a text box, a series axis of a 3-D chart that
// draws none, a series' order where it is the only one (the order is kept as the series' sequence),
// a name's text beside its reference (the schema makes them a choice) and a moving average's period
// on a polynomial trend line (the order is tried there), and a line group's marker flag where each
// series names its own marker (openpyxl's line series name none).
const char* const kSaysNothing[] = {
    "/axId",
    "/axPos",
    "/crossAx",
    "/noMultiLvlLbl",
    "/lang",
    "/endParaRPr",
    "@altLang",
    "@lang",
    "@dirty",
    "@err",
    "@noProof",
    "@smtClean",
    "@spcFirstLastPara",
    "@wrap",
    "/showLeaderLines",
    "/ptCount",
    "@idx",
    "/idx",
    "fld@id",
    "fld@type",
    "bar3D:chart/plotArea/_axes#2",
    "/ser/order",
    "ser/tx/v",
    "trendline/period",
    "plotArea/_charts/marker",
};

// A listed step ends where the path ends or goes on; one with its kind ("bar3D:...") starts it.
bool SaysNothing(const std::string& path) {
    for (const std::string s : kSaysNothing) {
        if (s.find(':') != std::string::npos) {
            if (path.rfind(s, 0) == 0) return true;
            continue;
        }
        for (size_t at = path.find(s); at != std::string::npos; at = path.find(s, at + 1)) {
            const size_t end = at + s.size();
            if (end == path.size() || path[end] == '/' || path[end] == '@') return true;
        }
    }
    return false;
}

} // namespace chartattributes

TEST(ChartPartAttributesOutside, EveryElementAndAttributeOfTheChartClassesIsTakenOrNamed) {
    using namespace chartattributes;
    QM_NEED_READERS(qmtest::Reader::Openpyxl);
    qmtest::TempDir dir;
    const qmtest::RunResult made = qmtest::RunPython(kChartVariantsScript, {dir.path().string()});
    ASSERT_TRUE(made.ok()) << made.describe();
    const std::vector<Variant> list = Manifest(dir.path());
    ASSERT_GT(list.size(), 1000u) << "openpyxl's chart classes not found:\n" << made.output;
    std::map<int, Outcome> outcomes;
    std::map<std::string, int> bare; // each kind's chart as openpyxl makes it
    for (const Variant& v : list) {
        if (v.Value.empty()) bare[KindOf(v.Path)] = v.Id;
        for (int id : {v.Id, v.Plain})
            if (!outcomes.count(id)) outcomes[id] = OpenAndSave(dir.path(), id);
    }
    const qmtest::RunResult judged = qmtest::RunPython(kChartJudgeScript, {dir.path().string()});
    ASSERT_TRUE(judged.ok()) << judged.describe();
    std::map<int, std::string> seen; // openpyxl's reading of each save
    for (const std::string& line : qmtest::Lines(judged.output)) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) seen[std::stoi(line.substr(0, tab))] = line.substr(tab + 1);
    }
    // openpyxl makes each kind's chart as every reader reads it: the program keeps it whole.
    for (const auto& [kind, id] : bare) {
        EXPECT_TRUE(outcomes[id].Opened) << kind;
        EXPECT_TRUE(outcomes[id].Losses.empty()) << kind << ": " << testing::PrintToString(outcomes[id].Losses);
        EXPECT_TRUE(!seen[id].empty() && seen[id][0] != '-' && (seen[id][0] != '!' || kind == "ofPie"))
            << kind << ": " << seen[id];
    }
    std::string silent, unread;
    std::map<std::string, bool> told; // per path: one of its values kept or named
    for (const Variant& v : list) {
        if (v.Value.empty()) continue;
        const Outcome& o = outcomes[v.Id];
        const Outcome& plain = outcomes[v.Plain];
        const Outcome& kind = outcomes[bare[KindOf(v.Path)]];
        if (SaysNothing(v.Path)) continue;
        // openpyxl can't read its own bar-of-pie back; elsewhere it reads each of our saves.
        if (!seen[v.Id].empty() && seen[v.Id][0] == '!' && KindOf(v.Path) != "ofPie")
            unread += v.Path + " = " + v.Value + ": " + seen[v.Id] + "\n";
        // An element whose context alone is named is named with what it holds.
        const bool named = !o.Opened || o.Losses != plain.Losses || plain.Losses != kind.Losses;
        const bool kept = seen[v.Id] != seen[v.Plain];
        told[v.Path] = told[v.Path] || named || kept;
    }
    for (const auto& [path, ok] : told)
        if (!ok) silent += path + "\n";
    EXPECT_TRUE(silent.empty()) << "passed over without a word:\n" << silent;
    EXPECT_TRUE(unread.empty()) << "our saves openpyxl can't read:\n" << unread;
}
