// Threaded notes of another program's .xlsx (a thread with two replies, its people, the legacy
// note that mirrors it) through our reader and writers: carried unchanged through .xlsx → .xlsx
// with their relationships and content types (judged by the zip and XML, openpyxl and
// LibreOffice), left out and named when the notes no longer match them, named by the .xls save.
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace threadednotes {

using qmtest::Reader;
namespace fs = std::filesystem;

// openpyxl writes the cells and the legacy notes; the thread, its people and their relationships
// and content types go in as the spreadsheet program that makes threads writes them, the legacy
// note of the thread carrying the thread's id as its author and uid.
const char* kMakeThreaded = R"PY(
import sys, zipfile, re
from openpyxl import Workbook
from openpyxl.comments import Comment
T = "{5B2E8C6A-1D3F-4A7B-9C0E-2F4D6A8B0C1E}"
R1 = "{7A1C3E5F-2B4D-4F60-8A9B-0C1D2E3F4A5B}"
R2 = "{9C2D4E6F-3A5B-4C7D-8E9F-0A1B2C3D4E5F}"
T2 = "{2A3B4C5D-6E7F-4809-9A1B-2C3D4E5F6A7B}"
R3 = "{3B4C5D6E-7F80-4192-A3B4-C5D6E7F8A9B0}"
P = "{1E2D3C4B-5A69-4788-9AB0-C1D2E3F4A5B6}"
legacy = ("[Threaded comment]\n\nThis note mirrors a threaded comment; edits made here are not carried into "
          "the thread.\n\nComment:\n    请核对金额\nReply:\n    已核对\nReply:\n    谢谢")
wb = Workbook()
ws = wb.active
ws.title = "表"
ws["A1"] = 1
ws["B2"].comment = Comment(legacy, "tc=" + T)
ws["D4"].comment = Comment("普通批注", "张三")
# A writer that mirrors a thread's first note only: its reply is nowhere else.
ws["C3"].comment = Comment("[Threaded comment]\n\nComment:\n    第二条", "tc=" + T2)
tmp = sys.argv[1] + ".tmp"
wb.save(tmp)
threads = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
    '<ThreadedComments xmlns="http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments" '
    'xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
    '<threadedComment ref="B2" dT="2026-12-01T09:30:12.34" personId="%s" id="%s"><text>请核对金额</text>'
    '</threadedComment>'
    '<threadedComment ref="B2" dT="2026-12-01T10:02:45.10" personId="%s" id="%s" parentId="%s"><text>已核对'
    '</text></threadedComment>'
    '<threadedComment ref="B2" dT="2026-12-01T10:15:00.00" personId="%s" id="%s" parentId="%s"><text>谢谢'
    '</text></threadedComment>'
    '<threadedComment ref="C3" dT="2026-12-02T08:00:00.00" personId="%s" id="%s"><text>第二条</text>'
    '</threadedComment>'
    '<threadedComment ref="C3" dT="2026-12-02T08:30:00.00" personId="%s" id="%s" parentId="%s"><text>只在'
    '线程中\r\n的回复</text></threadedComment></ThreadedComments>') % (P, T, P, R1, T, P, R2, T, P, T2, P, R3, T2)
persons = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
    '<personList xmlns="http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments" '
    'xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
    '<person displayName="李会计" id="%s" userId="S::li@example.com::0c6e" providerId="AD"/></personList>') % P
off = "http://schemas.microsoft.com/office/2017/10/relationships/"
zin, zout = zipfile.ZipFile(tmp), zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
seen = set()
for item in zin.infolist():
    data = zin.read(item.filename).decode()
    if item.filename == "[Content_Types].xml":
        data = data.replace("</Types>",
            '<Override PartName="/xl/threadedComments/threadedComment1.xml" '
            'ContentType="application/vnd.ms-excel.threadedcomments+xml"/>'
            '<Override PartName="/xl/persons/person.xml" ContentType="application/vnd.ms-excel.person+xml"/>'
            '</Types>')
    elif item.filename == "xl/_rels/workbook.xml.rels":
        data = data.replace("</Relationships>", '<Relationship Id="rIdPs" Type="%sperson" '
            'Target="persons/person.xml"/></Relationships>' % off)
    elif item.filename == "xl/worksheets/_rels/sheet1.xml.rels":
        data = data.replace("</Relationships>", '<Relationship Id="rIdTc" Type="%sthreadedComment" '
            'Target="../threadedComments/threadedComment1.xml"/></Relationships>' % off)
    elif re.match(r"xl/comments/comment\d+\.xml$", item.filename):
        data = data.replace("<comments ", '<comments xmlns:mc="http://schemas.openxmlformats.org/'
            'markup-compatibility/2006" mc:Ignorable="xr" xmlns:xr="http://schemas.microsoft.com/office/'
            'spreadsheetml/2014/revision" ', 1)
        data = re.sub(r'<comment ref="B2" authorId="(\d+)"', r'<comment ref="B2" authorId="\1" xr:uid="%s"' % T, data)
        data = re.sub(r'<comment ref="C3" authorId="(\d+)"', r'<comment ref="C3" authorId="\1" xr:uid="%s"' % T2, data)
        assert 'xr:uid' in data, data
    seen.add(item.filename)
    zout.writestr(item, data.encode())
assert "xl/worksheets/_rels/sheet1.xml.rels" in seen
zout.writestr("xl/threadedComments/threadedComment1.xml", threads)
zout.writestr("xl/persons/person.xml", persons)
zout.close()
)PY";

// The threads and people as the package reaches them: the sheet's and the workbook's
// relationships, each part's content type, the threads (root, replies and their parents), that
// each root's legacy note is on its cell under the thread's id (as author and uid); then the notes as openpyxl reads
// them.
const char* kDumpThreads = R"PY(
import sys, zipfile, posixpath, hashlib
import xml.etree.ElementTree as ET
from openpyxl import load_workbook
path = sys.argv[1]
z = zipfile.ZipFile(path)
def rels(part):
    d, f = posixpath.split(part)
    name = posixpath.join(d, "_rels", f + ".rels")
    if name not in z.namelist(): return []
    return [(r.get("Type").rsplit("/", 1)[1], posixpath.normpath(posixpath.join(d, r.get("Target"))).lstrip("/"))
            for r in ET.fromstring(z.read(name))]
types = dict((o.get("PartName"), o.get("ContentType")) for o in ET.fromstring(z.read("[Content_Types].xml"))
             if o.get("PartName"))
sheet = [t for k, t in rels("xl/workbook.xml") if k == "worksheet"][0]
N = "{http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments}"
M = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
notes = {}
for k, t in rels(sheet):
    if k == "comments":
        c = ET.fromstring(z.read(t))
        authors = [a.text for a in c.find(M + "authors")]
        for n in c.find(M + "commentList"):
            notes[n.get("ref")] = (authors[int(n.get("authorId"))],
                                   n.get("{http://schemas.microsoft.com/office/spreadsheetml/2014/revision}uid"))
for k, t in rels(sheet):
    if k != "threadedComment": continue
    print("threads", types.get("/" + t), hashlib.sha1(z.read(t)).hexdigest()[:12])
    for tc in ET.fromstring(z.read(t)):
        root = tc.get("parentId") is None
        print(" ", tc.get("ref"), "root" if root else "reply of root" if tc.get("parentId") in
              [x.get("id") for x in ET.fromstring(z.read(t)) if x.get("parentId") is None] else "orphan",
              tc.find(N + "text").text, ("linked" if notes.get(tc.get("ref")) == ("tc=" + tc.get("id"), tc.get("id")) else "UNLINKED")
              if root else "")
for k, t in rels("xl/workbook.xml"):
    if k == "person":
        print("persons", types.get("/" + t), [p.get("displayName") for p in ET.fromstring(z.read(t))])
ws = load_workbook(path)["表"]
for row in ws.iter_rows():
    for cell in row:
        c = cell.comment
        if c: print(cell.coordinate, c.author, (c.text.split("\n")[0], "谢谢" in c.text))
print("A1", ws["A1"].value)
)PY";

TEST(ThreadedNotesOutside, KeptThroughXlsxWithTheirNotesAndNamedWhereTheyCantBe) {
    QM_NEED_READERS(Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    const fs::path foreign = dir.path() / "foreign.xlsx", ours = dir.path() / "ours.xlsx",
                   again = dir.path() / "again.xlsx", moved = dir.path() / "moved.xlsx",
                   removed = dir.path() / "removed.xlsx", xls = dir.path() / "ours.xls", lo = dir.path() / "lo";
    qmtest::PythonOutput(kMakeThreaded, {foreign.string()});
    const std::string source = qmtest::PythonOutput(kDumpThreads, {foreign.string()});
    ASSERT_EQ(source.substr(0, source.find(' ', 8)), "threads application/vnd.ms-excel.threadedcomments+xml") << source;
    for (const char* line : {"  B2 root 请核对金额 linked\n", "  B2 reply of root 已核对 \n",
                             "  B2 reply of root 谢谢 \n", "persons application/vnd.ms-excel.person+xml ['李会计']\n",
                             "B2 tc={5B2E8C6A-1D3F-4A7B-9C0E-2F4D6A8B0C1E} ('[Threaded comment]', True)\n",
                             "D4 张三 ('普通批注', False)\n", "  C3 reply of root 只在线程中\n的回复 \n"})
        ASSERT_NE(source.find(line), std::string::npos) << line << "\n" << source;

    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(wb->Open(foreign.string()), xlsOk);
    EXPECT_TRUE(wb->GetLoadLosses().empty()) << qmtest::Joined(wb->GetLoadLosses());
    ASSERT_EQ(wb->SaveAs(ours.string()), xlsOk) << wb->GetLastSaveError();
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << qmtest::Joined(wb->GetSaveLosses());
    EXPECT_EQ(qmtest::PythonOutput(kDumpThreads, {ours.string()}), source);

    // Read again and saved again: the same.
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(back->Open(ours.string()), xlsOk);
    EXPECT_TRUE(back->GetLoadLosses().empty()) << qmtest::Joined(back->GetLoadLosses());
    ASSERT_EQ(back->SaveAs(again.string()), xlsOk);
    EXPECT_EQ(qmtest::PythonOutput(kDumpThreads, {again.string()}), source);

    // LibreOffice opens our file and keeps the note with the thread's text.
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice({ours}, "xlsx", lo);
    ASSERT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(qmtest::PythonOutput(R"PY(
import sys
from openpyxl import load_workbook
ws = load_workbook(sys.argv[1])["表"]
print(ws["A1"].value, "请核对金额" in ws["B2"].comment.text, "谢谢" in ws["B2"].comment.text, ws["D4"].comment.text)
)PY",
                                   {qmtest::Converted(ours, lo, "xlsx").string()}),
              "1 True True 普通批注\n");

    // .xls holds the notes only: B2's replies as its text holds them, C3's reply nowhere, and that
    // one is named, once; LibreOffice reads B2's replies from our .xls.
    ASSERT_EQ(wb->SaveAs(xls.string()), xlsOk);
    EXPECT_EQ(qmtest::Joined(wb->GetSaveLosses()),
              "工作表“表”中的线程批注只保存为普通批注，其中 1 条回复未保存到 .xls 文件\n");
    const qmtest::RunResult fromXls = qmtest::ConvertWithLibreOffice({xls}, "xlsx", lo);
    ASSERT_TRUE(fromXls.ok()) << fromXls.describe();
    EXPECT_EQ(qmtest::PythonOutput(R"PY(
import sys
from openpyxl import load_workbook
ws = load_workbook(sys.argv[1])["表"]
print(ws["A1"].value, [w in ws["B2"].comment.text for w in ("请核对金额", "已核对", "谢谢")], ws["D4"].comment.text)
)PY",
                                   {qmtest::Converted(xls, lo, "xlsx").string()}),
              "1 [True, True, True] 普通批注\n");

    // A row inserted above moves the note away from its thread, a note deleted leaves the thread
    // without one: either way the threads are left out and named, the notes written as they are.
    const std::string named = "工作表“表”中的线程批注及其回复未保存（对应的批注已被删除或移动），只保存为普通批注\n";
    const auto unlinked = [&](const fs::path& path) {
        const std::string dump = qmtest::PythonOutput(kDumpThreads, {path.string()});
        EXPECT_EQ(dump.find("threads "), std::string::npos) << dump;
        const std::string types = qmtest::PythonOutput(R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print([n for n in z.namelist() if "threaded" in n], "threadedcomments+xml" in z.read("[Content_Types].xml").decode())
)PY",
                                                       {path.string()});
        EXPECT_EQ(types, "[] False\n");
        return dump;
    };
    auto shifted = TXLSWorkbook::Create();
    ASSERT_EQ(shifted->Open(ours.string()), xlsOk);
    shifted->GetWorksheets().RawItem(1)->GetRangeByRef("A1")->GetEntireRow()->Insert();
    ASSERT_EQ(shifted->SaveAs(moved.string()), xlsOk);
    EXPECT_EQ(qmtest::Joined(shifted->GetSaveLosses()), named);
    const std::string movedDump = unlinked(moved);
    EXPECT_NE(movedDump.find("\nB3 tc={5B2E8C6A-1D3F-4A7B-9C0E-2F4D6A8B0C1E} ('[Threaded comment]', True)\n"),
              std::string::npos)
        << movedDump;
    EXPECT_NE(movedDump.find("\nD5 张三 "), std::string::npos) << movedDump;

    auto cleared = TXLSWorkbook::Create();
    ASSERT_EQ(cleared->Open(ours.string()), xlsOk);
    cleared->GetWorksheets().RawItem(1)->GetRangeByRef("B2")->ClearComments();
    ASSERT_EQ(cleared->SaveAs(removed.string()), xlsOk);
    EXPECT_EQ(qmtest::Joined(cleared->GetSaveLosses()), named);
    const std::string removedDump = unlinked(removed);
    EXPECT_EQ(removedDump.find("\nB2 "), std::string::npos) << removedDump;
    EXPECT_NE(removedDump.find("\nD4 张三 "), std::string::npos) << removedDump;
}

} // namespace threadednotes
