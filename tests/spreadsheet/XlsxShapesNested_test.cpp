// Groups inside groups and drawn outlines other than rectangles and ellipses (rounded rectangles,
// diamonds, trapezoids, stars, arrows) between .xlsx and .xls: another writer's .xlsx comes in as
// one nested group with each shape's kind, goes to .xls and back unchanged, and the parts and
// records each format writes of it are the same whichever format the model came from.
#include "spreadsheet/formats/XLSSaveLosses.h"
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSClientAnchor.h"
#include "spreadsheet/formats/biff/XLSGroupBuild.h"
#include "spreadsheet/formats/biff/XLSKeptShapes.h"
#include "spreadsheet/formats/biff/XLSKeptTable.h"
#include "spreadsheet/formats/biff/XLSOfficeDrawing.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"
#include "tests/spreadsheet/ShapesNestedFixture.h"
#include "tests/spreadsheet/XlsRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_shapes_nested_test {

namespace {

using namespace qmtest::nested;

std::string Part(const std::string& xlsx, const std::string& name) {
    std::string out;
    EXPECT_TRUE(qm::xls::ZipReader(xlsx).Read(name, out)) << name;
    return out;
}

std::string Box(int32_t l, int32_t t, int32_t r, int32_t b) {
    return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
}

std::string Value(const TMsoShapeContainer& s) {
    const XLSShapeValue& v = s.Shape;
    switch (s.GetKind()) {
    case XLSShapeKind::Picture: return "picture";
    case XLSShapeKind::TextBox: return "textbox " + v.Preset;
    case XLSShapeKind::Outline: return v.Preset;
    default: return "kept";
    }
}

std::string Children(const std::vector<std::unique_ptr<TMsoShapeContainer>>& children) {
    std::string s;
    for (const auto& child : children) {
        const TMsoShapeContainer& c = *child;
        const TMsoShapeContainer::ChildBox& b = c.InGroup;
        if (c.IsGroup()) {
            const qm::xls::XLSShapeGroup& g = *c.GroupValue();
            s += " {" + Box(b.Left, b.Top, b.Right, b.Bottom) + " in " + Box(g.Left, g.Top, g.Right, g.Bottom) + ":" +
                 Children(g.Children) + "}";
            continue;
        }
        s += " [" + Value(c) + " " + Box(b.Left, b.Top, b.Right, b.Bottom);
        if (c.Shape.FlipH) s += " flipH";
        if (c.Shape.FlipV) s += " flipV";
        for (const XLSAdjustValue& a : c.Shape.Adjust) s += " " + a.Name + "=" + std::to_string(a.Value);
        if (!c.Shape.Text.empty()) s += " " + qm::Utf16ToUtf8(c.Shape.Text);
        if (c.Shape.PictureIndex) s += " picture";
        s += "]";
    }
    return s;
}

// Every group (its anchor, box and children through every level) and every drawn shape alone (its
// kind, flips, adjust value and text) of the first sheet, as every writer sees them.
std::vector<std::string> Shapes(TXLSWorkbook& book) {
    std::vector<std::string> out;
    for (const auto& s : book.GetWorksheets().RawItem(1)->Drawing().Shapes().All()) {
        if (s->Is(XLSShapeKind::Picture)) continue;
        const auto anchor = [](const XLSShapeAnchor& a) { return Box(a.Col1, a.Row1, a.Col2, a.Row2) + " "; };
        if (s->GetKind() == XLSShapeKind::Group) {
            const auto* g = s->GroupValue();
            out.push_back(g ? anchor(*s->GetAnchor()) + "group " + Box(g->Left, g->Top, g->Right, g->Bottom) + ":" +
                                  Children(g->Children)
                            : "unreadable group");
            continue;
        }
        std::string line = s->GetAnchor() ? anchor(*s->GetAnchor()) : std::string();
        line += Value(*s);
        if (s->Shape.FlipH) line += " flipH";
        if (s->Shape.FlipV) line += " flipV";
        for (const XLSAdjustValue& a : s->Shape.Adjust) line += " " + a.Name + "=" + std::to_string(a.Value);
        if (s->IsDrawn() || s->HeldAsRecords()) line += " " + qm::Utf16ToUtf8(s->Shape.Text);
        out.push_back(line);
    }
    return out;
}

// The sheet's drawing records (drawing, objects, texts) as the .xls save writes them.
std::vector<std::string> DrawingRecords(TXLSWorkbook& book) {
    std::vector<std::string> out;
    for (const qmtest::Rec& r : qmtest::Substream(book, 1))
        if (r.Id == 0x00EC || r.Id == 0x005D || r.Id == 0x01B6 || r.Id == 0x003C) out.push_back(r.Hex());
    return out;
}

std::shared_ptr<TXLSWorkbook> LoadXlsx(const std::string& bytes) {
    auto book = TXLSWorkbook::Create();
    std::string error;
    EXPECT_EQ(qm::xls::LoadXLSXFromBytes(*book, bytes, &error), 1) << error;
    return book;
}

std::shared_ptr<TXLSWorkbook> ThroughXls(TXLSWorkbook& book, const std::filesystem::path& path) {
    EXPECT_EQ(book.SaveAsFormat(path.string(), xlsFormatBIFF8), xlsOk) << book.GetLastSaveError();
    auto back = TXLSWorkbook::Create();
    std::string error;
    EXPECT_EQ(qm::xls::LoadWorkbookFromFile(*back, path.string(), &error), xlsOk) << error;
    return back;
}

std::string SavedXlsx(TXLSWorkbook& book) {
    std::string bytes, error;
    EXPECT_EQ(qm::xls::SaveXLSXToBytes(book, bytes, {}, &error), 1) << error;
    return bytes;
}

size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

} // namespace

TEST(XlsxShapesNested, NestedGroupAndOutlinesGoThroughXlsUnchanged) {
    const std::string xlsx = NestedXlsx();
    ASSERT_FALSE(xlsx.empty());
    auto book = LoadXlsx(xlsx);
    EXPECT_EQ(book->GetLoadLosses(), std::vector<std::string>{});
    // The inner group's box is in the outer group's coordinates, its pieces in its own; the
    // rounded corner in the guide's own units, through the .xls too.
    const std::vector<std::string> want = {
        "1,1,7,21 group 0,0,10000,10000: [picture 0,0,4000,4500 picture] [roundRect 5000,0,10000,4500 adj=25000 圆角] "
        "{0,5000,10000,10000 in 0,0,100000,50000: [diamond 0,0,40000,50000 菱形] [trapezoid 40000,0,70000,25000 梯形] "
        "[star5 70000,0,100000,25000] [picture 40000,25000,100000,50000 picture]}",
        "8,1,10,5 rightArrow flipH 箭头"};
    EXPECT_EQ(Shapes(*book), want);

    // To .xls and back: the same group and shapes.
    qmtest::TempDir dir;
    auto fromXls = ThroughXls(*book, dir.path() / "a.xls");
    EXPECT_EQ(Shapes(*fromXls), want);

    // The .xlsx of either model is the same; it holds the nesting and each kind as the file had it.
    const std::string drawing = Part(SavedXlsx(*book), "xl/drawings/drawing1.xml");
    EXPECT_EQ(Part(SavedXlsx(*fromXls), "xl/drawings/drawing1.xml"), drawing);
    EXPECT_EQ(Count(drawing, "<xdr:grpSp>"), 2u) << drawing;
    EXPECT_EQ(Count(drawing, "<xdr:pic>"), 2u) << drawing;
    for (const char* piece :
         {"<a:chOff x=\"0\" y=\"0\" /><a:chExt cx=\"100000\" cy=\"50000\" />", "prst=\"diamond\"",
          "<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 25000\" /></a:avLst>",
          "<a:xfrm><a:off x=\"40000\" y=\"0\" /><a:ext cx=\"30000\" cy=\"25000\" /></a:xfrm><a:prstGeom "
          "prst=\"trapezoid\">",
          "prst=\"star5\"", "<a:xfrm flipH=\"1\">", "prst=\"rightArrow\"", "<a:t>菱形</a:t>"})
        EXPECT_NE(drawing.find(piece), std::string::npos) << piece << "\n" << drawing;

    // .xlsx -> .xls -> .xlsx -> .xls: the drawing records of both .xls saves are the same bytes.
    auto again = LoadXlsx(SavedXlsx(*fromXls));
    EXPECT_EQ(again->GetLoadLosses(), std::vector<std::string>{});
    EXPECT_EQ(Shapes(*again), want);
    const auto first = DrawingRecords(*book);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(DrawingRecords(*again), first);
}

TEST(XlsxShapesNested, DepthIsBoundedAndWhatCantComeInIsNamed) {
    // Sixteen levels with the outer one stay one group; seventeen are taken apart, as they were.
    const auto tower = [](int levels) {
        std::string inner = Shape("ellipse", 0, 0, 100, 100, "底");
        for (int i = 1; i < levels; ++i) inner = Group(0, 0, 100, 100, 0, 0, 100, 100, inner);
        return Drawing(Anchor(1, 1, 4, 9, Group(0, 0, 100, 100, 0, 0, 100, 100, inner)));
    };
    auto deep = LoadXlsx(NestedXlsx(tower(16)));
    EXPECT_EQ(deep->GetLoadLosses(), std::vector<std::string>{});
    const auto shapes = Shapes(*deep);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(Count(shapes[0], "{"), 15u) << shapes[0];
    EXPECT_NE(shapes[0].find("[ellipse 0,0,100,100 底]"), std::string::npos) << shapes[0];
    qmtest::TempDir dir;
    EXPECT_EQ(Shapes(*ThroughXls(*deep, dir.path() / "deep.xls")), shapes);
    EXPECT_EQ(Count(Part(SavedXlsx(*deep), "xl/drawings/drawing1.xml"), "<xdr:grpSp>"), 16u);

    auto tooDeep = LoadXlsx(NestedXlsx(tower(17)));
    EXPECT_EQ(tooDeep->GetLoadLosses(), std::vector<std::string>{"工作表“Sheet1”中的组合图形已拆开"});
    EXPECT_EQ(Shapes(*tooDeep), std::vector<std::string>{"1,1,4,9 ellipse 底"});
    // A hostile depth is read only so far: the group is named as not read, nothing else happens.
    auto hostile = LoadXlsx(NestedXlsx(tower(200)));
    EXPECT_EQ(hostile->GetLoadLosses(), std::vector<std::string>{"工作表“Sheet1”中的组合图形未读入"});

    // Any preset outline and all its adjust values come in, alone or in a group that stays one;
    // the .xls save names what it can't hold of them.
    const std::string odd =
        Drawing(Anchor(1, 1, 3, 3, Shape("cloud", 0, 0, 100, 100, "云")) +
                Anchor(4, 1, 6, 3, Shape("triangle", 0, 0, 100, 100, "", "<a:gd name=\"adj\" fmla=\"val 20000\"/>")) +
                Anchor(1, 5, 6, 9,
                       Group(0, 0, 100, 100, 0, 0, 100, 100,
                             Shape("rightArrow", 0, 0, 50, 50, "", "<a:gd name=\"adj1\" fmla=\"val 40000\"/>") +
                                 Shape("hexagon", 50, 50, 50, 50, "六"))));
    auto book = LoadXlsx(NestedXlsx(odd));
    EXPECT_EQ(book->GetLoadLosses(), std::vector<std::string>{});
    const std::vector<std::string> odds = {
        "1,1,3,3 cloud 云", "4,1,6,3 triangle adj=20000 ",
        "1,5,6,9 group 0,0,100,100: [rightArrow 0,0,50,50 adj1=40000] [hexagon 50,50,100,100 六]"};
    EXPECT_EQ(Shapes(*book), odds);
    EXPECT_EQ(Shapes(*LoadXlsx(SavedXlsx(*book))), odds);
    EXPECT_EQ(qm::xls::PlannedSaveLosses(*book, xlsFormatBIFF8),
              (std::vector<std::string>{"工作表“Sheet1”中有图形的形状 .xls 文件没有，按矩形保存",
                                        "工作表“Sheet1”中图形的部分形状调整值未保存"}));
}

namespace {

// A shape of an .xls another program drew: its shape container (kind, properties, anchor) and its
// object record of the Office drawing kind.
void AddOfficeShape(IXLSWorksheet& sheet, uint16_t type, uint32_t id, std::vector<std::pair<uint16_t, uint32_t>> props,
                    uint16_t col) {
    auto k = std::make_unique<TMsoShapeContainer>(&sheet.Drawing());
    qm::xls::KeptOf(*k).FromFile = true;
    qm::xls::KeptOf(*k).ShapeType = type;
    qm::xls::KeptOf(*k).ShapeIds = {id};
    qm::xls::KeptOf(*k).ObjType = 30;
    k->ObjId = static_cast<uint16_t>(id);
    k->Anchor() = {XLSPlacement::MoveOnly, col, 1, col + 2, 4};
    qm::xls::TMsoFbtSp sp;
    sp.Header.Instance = type;
    sp.ShapeId = id;
    sp.Flags = 0x0A00;
    qm::xls::TMsoFbtOpt opt;
    for (auto [n, v] : props) opt.Set(n, v);
    TXLSBlob b;
    qm::xls::TMSOHeader h;
    h.Version = 0xF;
    h.Type = 0xF004;
    h.Length = sp.Size() + opt.Size() + 26 + 8;
    h.Write(b);
    sp.Write(b);
    opt.Write(b);
    qm::xls::ClientAnchorOf(*k).Write(b);
    qm::xls::TMSOHeader data;
    data.Type = 0xF011;
    data.Write(b);
    qm::xls::XLSKeptShape::Segment seg;
    seg.Drawing.assign(b.GetBuff(), b.GetBuff() + b.GetDataLength());
    std::vector<uint8_t> obj = {0x15, 0, 0x12, 0, 30, 0, uint8_t(id), uint8_t(id >> 8), 0x11, 0x60};
    obj.resize(obj.size() + 12 + 4);
    seg.Records.push_back({0x005D, std::move(obj)});
    qm::xls::KeptOf(*k).Segments.push_back(std::move(seg));
    sheet.Drawing().Shapes().Add(std::move(k));
}

} // namespace

TEST(XlsxShapesNested, AnotherProgramsOutlinesOfAnXlsReachTheXlsx) {
    // A rounded rectangle with its corner set and a diamond, as the .xls reader keeps them.
    auto made = TXLSWorkbook::Create();
    IXLSWorksheet& sheet = *made->GetWorksheets().Add();
    AddOfficeShape(sheet, 2, 1030, {{0x0147, 2700}, {0x0181, 0x08000041}}, 1);
    AddOfficeShape(sheet, 4, 1031, {{0x0181, 0x08000041}}, 4);
    AddOfficeShape(sheet, 100, 1032, {}, 7);               // a kind the .xlsx has no preset for
    AddOfficeShape(sheet, 10, 1033, {{0x0147, 5000}}, 10); // an octagon's corner: not carried
    qmtest::TempDir dir;
    auto book = ThroughXls(*made, dir.path() / "office.xls");
    EXPECT_EQ(Shapes(*book), (std::vector<std::string>{"1,1,3,4 roundRect adj=12500 ", "4,1,6,4 diamond ",
                                                       "7,1,9,4 kept ", "10,1,12,4 octagon "}));
    EXPECT_EQ(qm::xls::PlannedSaveLosses(*book, xlsFormatXLSX),
              (std::vector<std::string>{"工作表“Sheet1”的控件等其他对象未保存（.xlsx 文件暂不保存这些对象）",
                                        "工作表“Sheet1”中图形的部分形状调整值未保存"}));
    const std::string xlsx = SavedXlsx(*book);
    const std::string drawing = Part(xlsx, "xl/drawings/drawing1.xml");
    EXPECT_NE(drawing.find("<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 12500\" />"),
              std::string::npos)
        << drawing;
    EXPECT_NE(drawing.find("prst=\"diamond\""), std::string::npos) << drawing;
    // Read back, each is a drawn shape of the same kind and corner.
    EXPECT_EQ(Shapes(*LoadXlsx(xlsx)),
              (std::vector<std::string>{"1,1,3,4 roundRect adj=12500 ", "4,1,6,4 diamond ", "10,1,12,4 octagon "}));
}

namespace {

// A group of an .xls another program drew: a right arrow with an adjust value in .xls units (no
// .xlsx guide name says which) and a filled rectangle, its records as that program wrote them.
void AddOfficeGroup(IXLSWorksheet& sheet, uint16_t col) {
    qm::xls::XLSShapeGroup g;
    const XLSShapeAnchor at{XLSPlacement::MoveOnly, col, 1, col + 2, 4};
    g.Right = 200, g.Bottom = 100;
    auto& arrow = *g.Children.emplace_back(std::make_unique<TMsoShapeContainer>(&sheet.Drawing()));
    auto& box = *g.Children.emplace_back(std::make_unique<TMsoShapeContainer>(&sheet.Drawing()));
    arrow.Payload = XLSPayload::Drawn{}, box.Payload = XLSPayload::Drawn{};
    arrow.Shape.Preset = "rightArrow", box.Shape.Preset = "rect";
    arrow.InGroup = {0, 0, 100, 100}, arrow.Shape.Text = u"箭头";
    box.InGroup = {100, 0, 200, 100}, box.Shape.Look.Fill = 0xFFC000;
    TMsoShapeContainer* k = sheet.Drawing().AddShapeGroup(std::move(g), at);
    ASSERT_TRUE(k && qm::xls::BuildGroupRecords(sheet.Drawing(), *k));
    // The arrow's shape container (the second piece): its properties get the adjust value, the
    // group container its new length.
    std::vector<uint8_t>& d = qm::xls::KeptOf(*k).Segments[1].Drawing;
    const uint32_t optLength = d[28] | d[29] << 8 | d[30] << 16 | uint32_t(d[31]) << 24;
    qm::xls::TMsoFbtOpt opt;
    ASSERT_EQ(opt.ReadRecord(std::vector<uint8_t>(d.begin() + 24, d.begin() + 32 + optLength)), 1);
    opt.Set(0x0147, 5400);
    const std::vector<uint8_t> props = opt.Bytes(), rest(d.begin() + 32 + optLength, d.end());
    const uint32_t grown = static_cast<uint32_t>(props.size()) - (8 + optLength);
    std::vector<uint8_t> out(d.begin(), d.begin() + 24);
    out.insert(out.end(), props.begin(), props.end());
    out.insert(out.end(), rest.begin(), rest.end());
    for (std::vector<uint8_t>* c : {&out, &qm::xls::KeptOf(*k).Segments[0].Drawing}) {
        uint32_t n = (*c)[4] | (*c)[5] << 8 | (*c)[6] << 16 | uint32_t((*c)[7]) << 24;
        n += grown;
        for (int i = 0; i < 4; ++i) (*c)[4 + i] = static_cast<uint8_t>(n >> (8 * i));
    }
    d = std::move(out);
}

} // namespace

// A group another program wrote into an .xls comes in as a group with each shape's kind, text and
// look; what the .xlsx can't say of a shape in it (an adjust value no guide name holds) is named
// by the .xlsx save as it is of a shape alone.
TEST(XlsxShapesNested, AnotherProgramsGroupOfAnXlsReachesTheXlsx) {
    auto made = TXLSWorkbook::Create();
    AddOfficeGroup(*made->GetWorksheets().Add(), 1);
    qmtest::TempDir dir;
    auto book = ThroughXls(*made, dir.path() / "group.xls");
    EXPECT_EQ(Shapes(*book), (std::vector<std::string>{
                                 "1,1,3,4 group 0,0,200,100: [rightArrow 0,0,100,100 箭头] [rect 100,0,200,100]"}));
    EXPECT_EQ(qm::xls::PlannedSaveLosses(*book, xlsFormatXLSX),
              (std::vector<std::string>{"工作表“Sheet1”中图形的部分形状调整值未保存"}));
    EXPECT_TRUE(qm::xls::PlannedSaveLosses(*book, xlsFormatBIFF8).empty());
    const std::string drawing = Part(SavedXlsx(*book), "xl/drawings/drawing1.xml");
    for (const char* piece : {"<xdr:grpSp>", "prst=\"rightArrow\"", "<a:t>箭头</a:t>", "<a:srgbClr val=\"FFC000\" />"})
        EXPECT_NE(drawing.find(piece), std::string::npos) << piece << "\n" << drawing;
}

// A drawing of ever new element names is named in a few hundred lines, the rest counted in one.
TEST(XlsxShapesNested, ADrawingOfEverNewNamesIsNamedInBoundedLines) {
    std::string anchors;
    for (int i = 0; i < 3000; ++i) anchors += "<xdr:x" + std::to_string(i) + "/>";
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*book, NestedXlsx(Drawing(anchors)), &error), 1) << error;
    const std::vector<std::string>& losses = book->GetLoadLosses();
    ASSERT_EQ(losses.size(), 257u);
    EXPECT_EQ(losses.front(), "工作表“Sheet1”中的绘图中的内容 <x0>未读入");
    EXPECT_EQ(losses.back(), "工作表“Sheet1”中另有 2744 处内容未读入（名目过多，未一一列出）");
}

// A group's children are shapes of its drawing: a group holding one made for another drawing is
// refused, and what the .xls side keeps of a child leaves with its group.
TEST(XlsxShapesNested, GroupChildrenAreShapesOfTheirDrawing) {
    auto book = TXLSWorkbook::Create();
    TMsoDrawing& first = book->GetWorksheets().Add()->Drawing();
    TMsoDrawing& second = book->GetWorksheets().Add()->Drawing();
    const auto group = [](TMsoDrawing& of) {
        qm::xls::XLSShapeGroup g;
        g.Right = 100, g.Bottom = 100;
        TMsoShapeContainer& box = *g.Children.emplace_back(std::make_unique<TMsoShapeContainer>(&of));
        box.Payload = XLSPayload::Drawn{.TextBox = true}, box.Shape.Preset = "rect", box.InGroup = {0, 0, 100, 100};
        return g;
    };
    const XLSShapeAnchor at{XLSPlacement::MoveOnly, 1, 1, 3, 4};
    EXPECT_EQ(first.AddShapeGroup(group(second), at), nullptr);
    TMsoShapeContainer* k = first.AddShapeGroup(group(first), at);
    ASSERT_TRUE(k);
    const TMsoShapeContainer& child = *k->GroupValue()->Children.front();
    EXPECT_NE(child.Key, k->Key);
    qm::xls::KeptOf(*k->GroupValue()->Children.front()).ShapeId = 7;
    ASSERT_TRUE(first.FormatKept);
    const auto& table = static_cast<const qm::xls::XLSKeptTable&>(*first.FormatKept);
    const uint32_t key = child.Key;
    ASSERT_TRUE(table.Find(key));
    first.RemoveShape(k);
    EXPECT_FALSE(table.Find(key));
}

} // namespace xlsx_shapes_nested_test
