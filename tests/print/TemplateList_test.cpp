/*
 * Checks the per-category template lists kept in the program's ini file, each stored as a
 * "<category>总数" count key plus numbered "<category>N" keys. It also checks the
 * TemplateListEditor, which adds, copies, renames, deletes, exports, imports and reorders
 * templates. Each template is a .set field table and an .ini settings file in the template folder,
 * sometimes with a background picture. The editor loads the selection into a TemplateModel through
 * its LoadSelected callback and mirrors its list to a TemplateEditorHost. Scripted answers supply
 * the user's replies, and raw file bytes show what each operation wrote or left alone.
 */
#include "TemplateFixture.h"

#include "platform/IniFile.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateFiles.h"
#include "print/TemplateList.h"
#include "print/TemplateSettings.h"

#include "tests/common/FileSizeLimit.h"

#include <QComboBox>

#include <algorithm>

using namespace qm;

namespace {

// The warning text expected for names the naming rules refuse.
const QString kUnfit = QStringLiteral("输入的名称不合适");

class TemplateListTest : public TemplateTest {
protected:
    // An editor on Category with the current template loaded, as the window holds it.
    void Open(int category) {
        // Open binds the editor to the fixture's model and host, lists the category and loads its
        // selected template as the window would. It then zeroes loads, so a test counts only the
        // loads its own operation causes.
        ed.Category = category;
        ed.Model = &model;
        ed.Host = &host;
        // The callback sets the model's category before loading, so a missing file falls back to
        // this category's built-in table.
        ed.LoadSelected = [this] {
            ++loads;
            model.Category = ed.Category;
            LoadTemplate(model, ed.SelectedName());
        };
        ed.ListCategory(category);
        ed.LoadSelected();
        loads = 0;
    }
    QString ListValue(const QString& key) const {
        return IniFile(Root() + QStringLiteral("Tessarin.ini"))
            .ReadString(TemplateListSection, key, QStringLiteral("<none>"));
    }
    // Writes the whole ini file anew, so earlier keys of any category and any other section are
    // gone.
    void SetList(const QString& body) {
        WriteGbk(QStringLiteral("Tessarin.ini"), QStringLiteral("[模版列表]\r\n") + body);
    }
    // A template's two files with a type code.
    void MakeTemplate(const QString& folderRel, const QString& name, int type, const QString& extraIni = QString()) {
        // Writes a one-row table; the .ini carries the type code under [选项设置], followed by any
        // extra sections.
        WriteGbk(folderRel + name + QStringLiteral(".set"),
                 QStringLiteral("1,出票日期,打印,945,155,0,50,10,黑体,是\r\n"));
        WriteGbk(folderRel + name + QStringLiteral(".ini"),
                 QStringLiteral("[选项设置]\r\n模版类型=%1\r\n").arg(type) + extraIni);
    }

    TemplateListEditor ed;
    TemplateModel model;
    RecordingHost host;
    int loads = 0;
};

} // namespace

// The first listing of a category writes its count and first key for the default template and
// records that template's type in its .ini, but creates no .set. A name without files reads as
// Missing.
TEST_F(TemplateListTest, FirstStartCreatesTheDefaultEntryWithItsType) {
    QStringList list;
    LoadTemplateList(QStringLiteral("信封类"), list);
    EXPECT_EQ(list, QStringList{QStringLiteral("信封类模版")});
    EXPECT_EQ(ListValue(QStringLiteral("信封类总数")), "1");
    EXPECT_EQ(ListValue(QStringLiteral("信封类1")), "信封类模版");
    EXPECT_EQ(ReadTemplateType(QStringLiteral("信封类模版")), TemplateType::Envelope);
    EXPECT_FALSE(Exists(QStringLiteral("票据模版/信封类模版.set")));
    EXPECT_EQ(ReadTemplateType(QStringLiteral("不存在")), TemplateType::Missing);

    // Every category's default entry stores the number files have always held.
    const int stored[] = {0, -1, -2, 2, 4, 5, 6, 7, 8};
    for (int c = 0; c < BillCategories.size(); ++c) {
        LoadTemplateList(BillCategories[c], list);
        const QString ini = Root() + QStringLiteral("票据模版/") + list.first() + QStringLiteral(".ini");
        EXPECT_EQ(IniFile(ini).ReadInteger(OptionSection, TemplateTypeKey, -99), stored[c]) << c;
    }
}

// The count claims five entries. The two names leaving the folder are dropped with a single
// warning, and keys 4 and 5, absent from the file, become empty entries, which leaves three. A
// count of two billion is bounded, so the list stays at no more than 10000 entries.
TEST_F(TemplateListTest, HandEditedListRefusesNamesLeavingTheFolder) {
    SetList(QStringLiteral("支票类总数=5\r\n支票类1=好\r\n支票类2=../坏\r\n支票类3=a\\b\r\n"));
    QStringList list;
    LoadTemplateList(QStringLiteral("支票类"), list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("好"), QString(), QString()})); // keys 4, 5 missing
    EXPECT_EQ(msgs.Texts(), QStringList{kUnfit});

    SetList(QStringLiteral("支票类总数=2000000000\r\n支票类1=好\r\n"));
    LoadTemplateList(QStringLiteral("支票类"), list);
    EXPECT_LE(list.size(), 10000);
    EXPECT_EQ(list.first(), QStringLiteral("好"));
}

// Only templates whose .ini holds the requested type stay, and Missing keeps the name that has no
// files. The combo-box overload removes the other items from the box itself.
TEST_F(TemplateListTest, FilterKeepsOnlyTheTypeCode) {
    MakeTemplate(QStringLiteral("票据模版/"), QStringLiteral("付"), 2);
    MakeTemplate(QStringLiteral("票据模版/"), QStringLiteral("收"), 3);
    QStringList items{QStringLiteral("收"), QStringLiteral("无文件"), QStringLiteral("付")};
    FilterTemplateListByType(items, TemplateType::PaymentSlip);
    EXPECT_EQ(items, QStringList{QStringLiteral("付")});
    QComboBox box;
    box.addItems({QStringLiteral("收"), QStringLiteral("付"), QStringLiteral("无文件")});
    FilterTemplateListByType(&box, TemplateType::Missing);
    ASSERT_EQ(box.count(), 1);
    EXPECT_EQ(box.currentText(), QStringLiteral("无文件"));
}

// A new template is appended and selected, written to the list keys, mirrored to the host and
// loaded once. Having no files yet, it shows category 6's twelve built-in rows, and nothing is
// written to the template folder. Cancelling the prompt adds nothing.
TEST_F(TemplateListTest, NewTemplateIsListedMirroredAndLoaded) {
    Open(6);
    msgs.AnswerInput(QStringLiteral("我的信封"));
    ASSERT_TRUE(ed.AddTemplate(false));
    EXPECT_EQ(msgs.Last().text, QStringLiteral("请输入新模版名称--新建模版"));
    EXPECT_EQ(msgs.Last().caption, QStringLiteral("Kelvanor"));
    EXPECT_EQ(ed.Items, (QStringList{QStringLiteral("信封类模版"), QStringLiteral("我的信封")}));
    EXPECT_EQ(ed.Selected, 1);
    EXPECT_EQ(ListValue(QStringLiteral("信封类总数")), "2");
    EXPECT_EQ(ListValue(QStringLiteral("信封类2")), "我的信封");
    EXPECT_EQ(host.listItems[6], QStringList({QStringLiteral("信封类模版"), QStringLiteral("我的信封")}));
    EXPECT_EQ(host.listIndex[6], 1);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(model.Name, QStringLiteral("我的信封"));
    EXPECT_EQ(model.RowCount(), 12); // built-in table of the category
    EXPECT_FALSE(Exists(QStringLiteral("票据模版/我的信封.set")));

    msgs.CancelInput();
    EXPECT_FALSE(ed.AddTemplate(false));
    EXPECT_EQ(ed.Items.size(), 2);
}

TEST_F(TemplateListTest, NamesBreakingTheRulesAreRefused) {
    // Abc in the cheque list makes abc a clash across categories, because names are compared
    // without regard to letter case.
    SetList(QStringLiteral("支票类总数=1\r\n支票类1=Abc\r\n"));
    Open(6);
    const QString bad[] = {QString(),
                           QStringLiteral("   "),
                           QStringLiteral("a/b"),
                           QStringLiteral("a\\b"),
                           QStringLiteral(".."),
                           QStringLiteral("x..y"),
                           QStringLiteral("c:d"),
                           QStringLiteral("e*"),
                           QStringLiteral("f?"),
                           QStringLiteral("<g>"),
                           QStringLiteral("h|i"),
                           QStringLiteral("j\nk"),
                           QStringLiteral("信封类模版"),  // same list
                           QStringLiteral("abc"),         // another category's name, letter case aside
                           QStringLiteral("支票类模版")}; // another category's default, even before it is listed
    // Each refusal shows the warning and leaves the items, the keys and the load count untouched,
    // as the checks after the loop confirm.
    for (const QString& name : bad) {
        msgs.Clear();
        msgs.AnswerInput(name);
        EXPECT_FALSE(ed.AddTemplate(false)) << name.toStdString();
        EXPECT_EQ(msgs.Last().text, kUnfit) << name.toStdString();
        EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Warning);
    }
    EXPECT_EQ(ed.Items, QStringList{QStringLiteral("信封类模版")});
    EXPECT_EQ(ListValue(QStringLiteral("信封类总数")), "1");
    EXPECT_EQ(loads, 0);
    // A name with inner blanks is fine and stored as typed.
    msgs.AnswerInput(QStringLiteral(" 新 信封 "));
    // Blanks at either end are kept, so the list entry still matches the file names built from it.
    EXPECT_TRUE(ed.AddTemplate(false));
    QStringList list;
    LoadTemplateList(QStringLiteral("信封类"), list);
    EXPECT_EQ(list.last(), QStringLiteral(" 新 信封 ")); // reads back as typed, so it still names its files

    // Profile values lose one pair of surrounding quotes of either kind on reading.
    for (const QString& name : {QStringLiteral("'单引'"), QStringLiteral("\"双引\""), QStringLiteral("'混\"")}) {
        msgs.AnswerInput(name);
        ASSERT_TRUE(ed.AddTemplate(false)) << name.toStdString();
        LoadTemplateList(QStringLiteral("信封类"), list);
        EXPECT_EQ(list.last(), name);
    }
}

TEST_F(TemplateListTest, RenameMovesFilesAndAFailedRenameChangesNothing) {
    SetList(QStringLiteral("进账单类总数=2\r\n进账单类1=甲\r\n进账单类2=乙\r\n"));
    MakeTemplate(QStringLiteral("票据模版/"), QStringLiteral("甲"), 2);
    Open(3);
    msgs.AnswerInput(QStringLiteral("甲"));
    // Renaming to the current name, or to another listed name, is refused.
    EXPECT_FALSE(ed.RenameTemplate());
    EXPECT_EQ(msgs.Last().text, kUnfit);
    msgs.AnswerInput(QStringLiteral("乙"));
    EXPECT_FALSE(ed.RenameTemplate());

    // A stale file under the new name blocks the rename: nothing moves, nothing is overwritten.
    WriteGbk(QStringLiteral("票据模版/丙.ini"), QStringLiteral("[选项设置]\r\n模版类型=9\r\n"));
    msgs.Clear();
    msgs.AnswerInput(QStringLiteral("丙"));
    EXPECT_FALSE(ed.RenameTemplate());
    EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Error);
    // The two messages are the prompt and the error. Key 1 still names 甲, and the stale .ini keeps
    // its type code 9.
    EXPECT_EQ(msgs.All().size(), 2u);
    EXPECT_TRUE(Exists(QStringLiteral("票据模版/甲.set")));
    EXPECT_TRUE(Exists(QStringLiteral("票据模版/甲.ini")));
    EXPECT_FALSE(Exists(QStringLiteral("票据模版/丙.set")));
    EXPECT_EQ(ReadTemplateType(QStringLiteral("丙")), TemplateTypeOfCode(9));
    EXPECT_EQ(ed.Items.first(), QStringLiteral("甲"));
    EXPECT_EQ(ListValue(QStringLiteral("进账单类1")), "甲");

    // With the stale file gone, the rename moves both files and keeps type code 2 (PaymentSlip).
    // It rewrites key 1 in place and reloads the model under the new name.
    std::filesystem::remove(dir.path() / Rel(QStringLiteral("票据模版/丙.ini")));
    msgs.Clear();
    msgs.AnswerInput(QStringLiteral("丙"));
    ASSERT_TRUE(ed.RenameTemplate());
    EXPECT_EQ(msgs.All().size(), 1u); // the prompt only
    EXPECT_FALSE(Exists(QStringLiteral("票据模版/甲.set")));
    EXPECT_EQ(ReadTemplateType(QStringLiteral("丙")), TemplateType::PaymentSlip);
    EXPECT_TRUE(Exists(QStringLiteral("票据模版/丙.set")));
    EXPECT_EQ(ListValue(QStringLiteral("进账单类1")), "丙");
    EXPECT_EQ(host.listItems[3], QStringList({QStringLiteral("丙"), QStringLiteral("乙")}));
    EXPECT_EQ(model.Name, QStringLiteral("丙"));
}

TEST_F(TemplateListTest, DeleteSelectsNeighbourRewritesKeysAndRemovesFiles) {
    SetList(QStringLiteral("信封类总数=1\r\n信封类1=唯一\r\n"));
    Open(6);
    // The last remaining template cannot be deleted, and the refusal is only informational.
    EXPECT_FALSE(ed.DeleteTemplate());
    EXPECT_EQ(msgs.Last().text, QStringLiteral("至少要保留一个默认的模版吧！"));
    EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Information);

    SetList(QStringLiteral("实时通类总数=3\r\n实时通类1=一\r\n实时通类2=二\r\n实时通类3=三\r\n"));
    MakeTemplate(QStringLiteral("票据模版/"), QStringLiteral("三"), 8);
    dir.write(Rel(QStringLiteral("票据模版/三.jpg")), "jpg");
    Open(8);
    // Deleting the last item selects the one before it. The keys are rewritten with the count
    // lowered and key 3 removed, and only the .set and .ini of 三 are deleted while 三.jpg stays.
    ed.Selected = 2;
    msgs.AnswerNo();
    EXPECT_FALSE(ed.DeleteTemplate());
    EXPECT_EQ(ed.Items.size(), 3);
    msgs.AnswerYes();
    ASSERT_TRUE(ed.DeleteTemplate());
    EXPECT_EQ(msgs.Last().text, QStringLiteral("确实删除该模版？"));
    EXPECT_EQ(ed.Items, (QStringList{QStringLiteral("一"), QStringLiteral("二")}));
    EXPECT_EQ(ed.Selected, 1);
    EXPECT_EQ(ListValue(QStringLiteral("实时通类总数")), "2");
    EXPECT_EQ(ListValue(QStringLiteral("实时通类3")), "<none>");
    EXPECT_FALSE(Exists(QStringLiteral("票据模版/三.set")));
    EXPECT_FALSE(Exists(QStringLiteral("票据模版/三.ini")));
    EXPECT_TRUE(Exists(QStringLiteral("票据模版/三.jpg")));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(model.Name, QStringLiteral("二"));
}

// Copying through AddTemplate(true) takes the current model's rows and print settings, here offset
// 15 and the currency name. It writes no [选项设置] section, so the copy's type reads as Missing
// instead of the source's code 1.
TEST_F(TemplateListTest, CopyOfCashChequeHasTableAndSettingsButNoOptions) {
    SetList(QStringLiteral("支票类总数=1\r\n支票类1=现金\r\n"));
    MakeTemplate(QStringLiteral("票据模版/"), QStringLiteral("现金"), 1,
                 QStringLiteral("[打印设置]\r\n左右整体偏移=15\r\n货币名称=人民币\r\n"));
    Open(0);
    ASSERT_EQ(model.Print.OffsetX, 15);
    const auto rows = model.Rows;
    msgs.AnswerInput(QStringLiteral("现金副本"));
    ASSERT_TRUE(ed.AddTemplate(true));
    EXPECT_EQ(msgs.All().front().text, QStringLiteral("请输入新模版名称--复制模版"));
    EXPECT_EQ(model.Name, QStringLiteral("现金副本"));
    EXPECT_EQ(model.Rows, rows);
    EXPECT_EQ(model.Print.OffsetX, 15);
    EXPECT_EQ(model.Print.CurrencyName, QStringLiteral("人民币"));
    EXPECT_FALSE(IniFile(TplDir() + QStringLiteral("现金副本.ini")).SectionExists(QStringLiteral("选项设置")));
    EXPECT_EQ(ReadTemplateType(QStringLiteral("现金副本")), TemplateType::Missing);
}

TEST_F(TemplateListTest, FailedCopyIsReportedAndNotListed) {
    SetList(QStringLiteral("支票类总数=1\r\n支票类1=源\r\n"));
    Open(0);
    // A directory in place of the copy's .set makes writing it fail: an error is shown, the name
    // is not listed and no .ini is left behind.
    std::filesystem::create_directories(dir.path() / Rel(QStringLiteral("票据模版/坏副本.set")));
    msgs.AnswerInput(QStringLiteral("坏副本"));
    EXPECT_FALSE(ed.AddTemplate(true));
    EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Error);
    EXPECT_EQ(ed.Items, QStringList{QStringLiteral("源")});
    EXPECT_EQ(ListValue(QStringLiteral("支票类总数")), "1");
    EXPECT_FALSE(Exists(QStringLiteral("票据模版/坏副本.ini")));
}

TEST_F(TemplateListTest, ExportCopiesBothFilesAndThePicture) {
    SetList(QStringLiteral("快递单类总数=1\r\n快递单类1=顺\r\n"));
    Open(7);
    // Exporting needs the current template's files, and a missing destination folder gives exactly
    // one error message.
    EXPECT_FALSE(ed.ExportTemplate(Root() + QStringLiteral("out/顺.set")));
    EXPECT_EQ(msgs.Last().text, QStringLiteral("当前模版对应的文件不存在！"));

    MakeTemplate(QStringLiteral("票据模版/"), QStringLiteral("顺"), 7,
                 QStringLiteral("[打印设置]\r\n背景图片文件名=底.jpg\r\n"));
    dir.write(Rel(QStringLiteral("票据模版/底.jpg")), "picture");
    Open(7);
    msgs.Clear();
    EXPECT_FALSE(ed.ExportTemplate(Root() + QStringLiteral("no/such/folder/顺.set")));
    EXPECT_EQ(msgs.Texts().size(), 1);
    EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Error);

    // out/x creates the destination folder. The older 导出.ini there is overwritten, and the picture
    // named in the settings is copied beside the exported files under its own name.
    dir.write("out/x", "");
    WriteGbk(QStringLiteral("out/导出.ini"), QStringLiteral("old"));
    ASSERT_TRUE(ed.ExportTemplate(Root() + QStringLiteral("out/导出.set")));
    EXPECT_EQ(msgs.Last().text, QStringLiteral("模版导出完成！"));
    EXPECT_EQ(ReadRaw(QStringLiteral("out/导出.set")), ReadRaw(QStringLiteral("票据模版/顺.set")));
    EXPECT_EQ(ReadRaw(QStringLiteral("out/导出.ini")), ReadRaw(QStringLiteral("票据模版/顺.ini")));
    EXPECT_EQ(ReadRaw(QStringLiteral("out/底.jpg")), "picture");
}

TEST_F(TemplateListTest, ImportChecksTypeNameAndFiles) {
    SetList(QStringLiteral("支票类总数=1\r\n支票类1=原有\r\n进账单类总数=1\r\n进账单类1=进账\r\n"));
    MakeTemplate(QStringLiteral("in/"), QStringLiteral("现金票"), 1);
    dir.write(Rel(QStringLiteral("in/现金票.jpg")), "pic");

    Open(3);
    // A template of type 1 does not fit category 3, so importing it there copies nothing.
    EXPECT_FALSE(ed.ImportTemplate(Root() + QStringLiteral("in/现金票.set")));
    EXPECT_EQ(msgs.Last().text, QStringLiteral("模版类型不对"));
    EXPECT_FALSE(Exists(QStringLiteral("票据模版/现金票.set")));

    Open(0);
    msgs.Clear();
    // A successful import shows only the completion message, appends the name to the list and to
    // key 支票类2, and loads the template. rfind(..., 0) == 0 checks that the new .set begins with
    // the source's bytes.
    ASSERT_TRUE(ed.ImportTemplate(Root() + QStringLiteral("in/现金票.set")));
    EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("模版导入完成！")});
    EXPECT_EQ(ed.Items, (QStringList{QStringLiteral("原有"), QStringLiteral("现金票")}));
    EXPECT_EQ(ListValue(QStringLiteral("支票类2")), "现金票");
    // The copied table, then the cheque row that loading it appended.
    EXPECT_EQ(ReadRaw(QStringLiteral("票据模版/现金票.set")).rfind(ReadRaw(QStringLiteral("in/现金票.set")), 0), 0u);
    EXPECT_EQ(ReadTemplateType(QStringLiteral("现金票")), TemplateType::CashCheque);
    EXPECT_EQ(ReadRaw(QStringLiteral("票据模版/现金票.jpg")), "pic"); // Name + ".jpg" fallback
    EXPECT_EQ(model.Name, QStringLiteral("现金票"));

    // Over an existing name: asked, replaced, list unchanged.
    MakeTemplate(QStringLiteral("in2/"), QStringLiteral("现金票"), 0);
    msgs.Clear();
    msgs.AnswerNo();
    EXPECT_FALSE(ed.ImportTemplate(Root() + QStringLiteral("in2/现金票.set")));
    EXPECT_EQ(ReadTemplateType(QStringLiteral("现金票")), TemplateType::CashCheque);
    msgs.AnswerYes();
    ASSERT_TRUE(ed.ImportTemplate(Root() + QStringLiteral("in2/现金票.set")));
    EXPECT_EQ(msgs.Texts().front(), QStringLiteral("已经有相同名称的模版存在，是否替换？"));
    EXPECT_EQ(ReadTemplateType(QStringLiteral("现金票")), TemplateType::TransferCheque);
    EXPECT_EQ(ed.Items.size(), 2);

    struct {
        const char* folder;
        const char* name;
        const char* extra;
        const char* message;
    } refused[] = {
        {"in3/", "进账", "", "输入的名称不合适"}, // another category's template
        {"in4/", "图", "[打印设置]\r\n背景图片文件名=../../outside.jpg\r\n", "输入的名称不合适"}, // picture outside
        {"in5/", "a:b", "", "输入的名称不合适"},
    };
    // Each refused import shows only the unfit-name warning and copies no .set into the template
    // folder.
    for (const auto& r : refused) {
        const QString folder = QString::fromUtf8(r.folder), name = QString::fromUtf8(r.name);
        MakeTemplate(folder, name, 0, QString::fromUtf8(r.extra));
        msgs.Clear();
        EXPECT_FALSE(ed.ImportTemplate(Root() + folder + name + QStringLiteral(".set"))) << r.name;
        EXPECT_EQ(msgs.Texts(), QStringList{QString::fromUtf8(r.message)}) << r.name;
        EXPECT_FALSE(Exists(QStringLiteral("票据模版/") + name + QStringLiteral(".set"))) << r.name;
    }

    // An .ini whose .set is absent is refused as an incomplete template.
    WriteGbk(QStringLiteral("in6/只有设置.ini"), QStringLiteral("[选项设置]\r\n模版类型=0\r\n"));
    EXPECT_FALSE(ed.ImportTemplate(Root() + QStringLiteral("in6/只有设置.set")));
    EXPECT_EQ(msgs.Last().text, QStringLiteral("模版文件不全"));
    EXPECT_EQ(ed.Items.size(), 2);
}

TEST_F(TemplateListTest, ListSaveThatFailsMidwayLeavesTheListAsItWas) {
    // The [其他] section after the list checks that saving keeps the rest of the file.
    SetList(QStringLiteral("信封类总数=2\r\n信封类1=一\r\n信封类2=二\r\n[其他]\r\nk=v\r\n"));
    Open(6);
    const std::string before = ReadRaw(QStringLiteral("Tessarin.ini"));
    {
        // Adding a key needs more bytes than the limit allows, so the save fails partway. The ini
        // file must still hold its old bytes and the editor its old items.
        const qmtest::FileSizeLimit full(before.size()); // the list's keys may be rewritten, not grow
        msgs.AnswerInput(QStringLiteral("三"));
        EXPECT_FALSE(ed.AddTemplate(false));
    }
    EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Error);
    EXPECT_EQ(ReadRaw(QStringLiteral("Tessarin.ini")), before);
    EXPECT_EQ(ed.Items, (QStringList{QStringLiteral("一"), QStringLiteral("二")}));
}

TEST_F(TemplateListTest, DraggedOrderIsSaved) {
    SetList(QStringLiteral("信封类总数=3\r\n信封类1=一\r\n信封类2=二\r\n信封类3=三\r\n"));
    Open(6);
    // Moving item 2 to position 0 carries the selection with it and saves the new order to the
    // list keys.
    ASSERT_TRUE(ed.MoveItem(2, 0));
    EXPECT_EQ(ed.Selected, 0);
    QStringList list;
    LoadTemplateList(QStringLiteral("信封类"), list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("三"), QStringLiteral("一"), QStringLiteral("二")}));
}

// The imported settings name the background picture; that name must never reach another
// template's files, and another picture of that name is only replaced when the user says so.
TEST_F(TemplateListTest, ImportedPictureNameNeverOverwritesOtherFiles) {
    SetList(QStringLiteral("支票类总数=1\r\n支票类1=其他\r\n"));
    MakeTemplate(QStringLiteral("票据模版/"), QStringLiteral("其他"), 0);
    dir.write(Rel(QStringLiteral("票据模版/共用.jpg")), "old picture");
    Open(0); // loading it adds the cheque rows to its table
    const std::string otherSet = ReadRaw(QStringLiteral("票据模版/其他.set"));
    const std::string otherIni = ReadRaw(QStringLiteral("票据模版/其他.ini"));

    // Each case imports a template whose settings name a picture. A name matching another
    // template's .set or .ini, whatever the letter case of its extension, is refused without a
    // question. A name matching an existing picture asks only when the bytes differ, and only Yes
    // replaces it. The other template's files must keep their bytes after each case.
    struct Case {
        const char* picture;
        const char* pictureBytes;
        int answer; // -1 no question expected, 0 answered No, 1 answered Yes
        bool imported;
        const char* sharedAfter; // 票据模版/共用.jpg afterwards
    } cases[] = {
        {"其他.set", "forged table", -1, false, "old picture"},
        {"其他.ini", "[选项设置]\r\n模版类型=5\r\n", -1, false, "old picture"},
        {"其他.SET", "forged table", -1, false, "old picture"},
        {"共用.jpg", "new picture", 0, false, "old picture"},
        {"共用.jpg", "old picture", -1, true, "old picture"}, // the same picture: nothing to ask
        {"共用.jpg", "new picture", 1, true, "new picture"},
    };
    // n gives each case its own source folder and template name, so earlier imports do not
    // collide.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        // Reopening reloads 其他 as the current template before each import.
        Open(0);
        const QString folder = QStringLiteral("in%1/").arg(++n);
        const QString name = QStringLiteral("导入%1").arg(n);
        MakeTemplate(folder, name, 0,
                     QStringLiteral("[打印设置]\r\n背景图片文件名=%1\r\n").arg(QString::fromUtf8(c.picture)));
        dir.write(Rel(folder + QString::fromUtf8(c.picture)), c.pictureBytes);
        msgs.Clear();
        if (c.answer == 0) msgs.AnswerNo();
        if (c.answer == 1) msgs.AnswerYes();
        EXPECT_EQ(ed.ImportTemplate(Root() + folder + name + QStringLiteral(".set")), c.imported);
        EXPECT_EQ(Exists(QStringLiteral("票据模版/") + name + QStringLiteral(".set")), c.imported);
        EXPECT_EQ(std::count_if(msgs.All().begin(), msgs.All().end(),
                                [](const qmtest::Shown& m) { return m.kind == qmtest::Shown::Question; }),
                  c.answer >= 0 ? 1 : 0);
        EXPECT_EQ(ReadRaw(QStringLiteral("票据模版/其他.set")), otherSet);
        EXPECT_EQ(ReadRaw(QStringLiteral("票据模版/其他.ini")), otherIni);
        EXPECT_EQ(ReadRaw(QStringLiteral("票据模版/共用.jpg")), c.sharedAfter);
    }
}

// Every file named after a template must fit the file system's name limit (255 bytes here): the
// name with a record file's tail and a save's temporary tail.
TEST_F(TemplateListTest, TemplateNamesTooLongForTheirFilesAreRefused) {
    SetList(QStringLiteral("支票类总数=1\r\n支票类1=原有\r\n"));
    // For example, with a tail of T bytes, fits is (255 - T) / 3 rounded down, since each 票 takes
    // three bytes in UTF-8.
    const int fits = (255 - kLongestTemplateNameTail) / 3; // three bytes per Chinese character
    struct Case {
        int chars;
        bool accepted;
    } cases[] = {{fits, true}, {fits + 1, false}, {100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chars);
        const QString name(c.chars, QChar(0x7968)); // 票
        Open(0);
        msgs.Clear();
        msgs.AnswerInput(name);
        // An accepted name must also save, which shows both of its files fit. A name one character
        // longer, or of 100 characters, gets the too-long message and is not listed.
        EXPECT_EQ(ed.AddTemplate(false), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(ed.Items.contains(name));
            ASSERT_TRUE(SaveTemplate(model, name, false)) << "the files of an accepted name can be saved";
        } else {
            EXPECT_EQ(msgs.Last().text, QStringLiteral("模版名称太长，请输入较短的名称。"));
            EXPECT_FALSE(ed.Items.contains(name));
        }
    }
    // Latin letters take one byte each, so the boundary lies exactly at 255 minus the tail.
    EXPECT_TRUE(TemplateNameLengthFits(QString(255 - kLongestTemplateNameTail, QLatin1Char('a'))));
    EXPECT_FALSE(TemplateNameLengthFits(QString(256 - kLongestTemplateNameTail, QLatin1Char('a'))));
}
