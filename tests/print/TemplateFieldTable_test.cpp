/*
 * Checks the built-in field tables and the loading and saving of a template's .set field table.
 * That table is GBK text with one comma-separated row of ten items per CR LF line. Loading
 * renumbers rows by position, pads or cuts each line to ten items, and falls back to the selected
 * category's built-in table when the file is missing. For the cheque category it also appends a
 * missing built-in row and rewrites the file. Files are written below the TemplateTest fixture's
 * temporary program folder and compared as raw bytes.
 */
#include "TemplateFixture.h"

#include "print/BuiltinFieldTables.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateSettings.h"

using namespace qm;

namespace {

QString Line(const TTemplateFieldRow& r) { return FieldRowToLine(r); }

// Category is set before loading because it chooses the built-in table used for a missing file and
// decides whether cheque rows are appended.
TemplateModel Loaded(int category, const QString& name) {
    TemplateModel m;
    m.Category = category;
    LoadTemplateFieldTable(m, name);
    return m;
}

} // namespace

// Each of the nine categories has its own row count. Rows are numbered "1" upward as text in
// fcIndex, each row has all ten items, and names are unique within a table (removeDuplicates
// returns how many it removed). Categories 9 and -1 lie outside the range and give no rows.
TEST(BuiltinFieldTables, RowCountsNumberingAndSampleRows) {
    const int counts[qm::kBuiltinFieldTableCount] = {20, 6, 5, 30, 21, 36, 12, 46, 26};
    for (int c = 0; c < qm::kBuiltinFieldTableCount; ++c) {
        const auto rows = BuiltinFieldRows(c);
        ASSERT_EQ(static_cast<int>(rows.size()), counts[c]) << c;
        QStringList names;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i][fcIndex], QString::number(i + 1));
            EXPECT_FALSE(rows[i][fcAutoShrink].isEmpty()) << c << " " << i; // all ten items present
            names << rows[i].Name();
        }
        EXPECT_EQ(names.removeDuplicates(), 0) << c;
    }
    EXPECT_TRUE(BuiltinFieldRows(9).empty());
    EXPECT_TRUE(BuiltinFieldRows(-1).empty());

    struct {
        int category, row;
        const char* line;
    } samples[] = {
        {0, 1, "1,出票日期,打印,945,155,0,50,10,黑体,是"},
        {0, 11, "11,存根收款人,打印,230,505,300,0,10,黑体,否"},
        {0, 13, "13,存根金额,打印,230,605,300,0,10,宋体,是"},
        {0, 20, "20,出票人全称,不打印,580,610,600,0,10,黑体,是"},
        {2, 5, "5,背书日期,打印,740,532,0,27,10,黑体,是"},
        {3, 30, "30,存根小写金额（分位）2,打印,9900,9900,0,0,10,黑体,是"},
        {4, 5, "5,汇出行-市/县,打印,450,290,200,0,10,黑体,是"},
        {5, 34, "34,回执金额大写,不打印,1700,600,400,0,10,黑体,是"},
        {6, 1, "1,收件单位邮编,打印,162,119,0,100,12,黑体,是"},
        {7, 12, "12,收件单位邮编,打印,1786,645,26,39,11,黑体,否"},
        {7, 46, "46,第3组标记4,打印,600,890,60,0,10,黑体,是"},
        {8, 7, "7,付款人全称,打印,720,262,606,50,10,黑体,是"},
        {8, 26, "26,存根银行本票申请功能,打印,5,850,100,0,14,黑体,是"},
    };
    // Row numbers in the samples are 1-based, so row r is element r - 1.
    for (const auto& s : samples)
        EXPECT_EQ(Line(BuiltinFieldRows(s.category)[static_cast<size_t>(s.row - 1)]), QString::fromUtf8(s.line));
}

// The rows added to older tables must be the rows the built-in tables carry.
TEST(BuiltinFieldTables, AddedRowsMatchTheBuiltinRows) {
    TemplateModel cheque, entrust;
    cheque.Rows = BuiltinFieldRows(0);
    entrust.Rows = BuiltinFieldRows(5);
    // FindFieldRow returns 0 when no row has the name, and Row is 1-based. The index item is
    // copied over because an added row takes its number from where it lands, so only the other
    // nine items must match.
    auto sameAsBuiltin = [](const TemplateModel& m, const QString& line) {
        TTemplateFieldRow r = FieldRowFromLine(line);
        const int at = m.FindFieldRow(r.Name());
        if (at == 0) return false;
        r[fcIndex] = m.Row(at)[fcIndex];
        return r == m.Row(at);
    };
    EXPECT_TRUE(sameAsBuiltin(cheque, ChequeLoadRowLines()[0]));
    // Exactly eight rows belong to the category-5 receipt additions, and each must equal its
    // built-in counterpart.
    ASSERT_EQ(EntrustReceiptRowLines().size(), 8);
    for (const QString& l : EntrustReceiptRowLines()) EXPECT_TRUE(sameAsBuiltin(entrust, l)) << l.toStdString();
    // 行号 is the one row whose added form (not printed, 1540/480) differs from the built-in row.
    EXPECT_EQ(Line(FieldRowFromLine(ChequeOptionRowLines()[0])),
              QStringLiteral(",行号,不打印,1540,480,500,0,10,黑体,是"));
}

// The file is loaded, deleted and saved again. Equal bytes show that saving quotes the font name
// containing a blank and quotes 备注"甲,乙 with its inner quote doubled. They also show that -10 and
// CR LF survive and that no .ini appears beside the .set. msgs staying empty means loading showed
// no message.
TEST_F(TemplateTest, SetFileRoundTripsByteForByte) {
    // GBK, CR LF, a font name with a blank and a field name with a quote and a comma.
    const QString text = QStringLiteral("1,出票日期,打印,945,155,0,50,10,\"Noto Sans CJK\",是\r\n"
                                        "2,\"备注\"\"甲,乙\",不打印,-10,0,300,0,9,宋体,否\r\n"
                                        "3,存根收款人换行,打印,120,555,420,0,10,黑体,是\r\n");
    WriteGbk(QStringLiteral("票据模版/甲.set"), text);
    const std::string before = ReadRaw(QStringLiteral("票据模版/甲.set"));

    TemplateModel m = Loaded(0, QStringLiteral("甲"));
    ASSERT_EQ(m.RowCount(), 3);
    EXPECT_EQ(m.Row(1)[fcFontName], QStringLiteral("Noto Sans CJK"));
    EXPECT_EQ(m.Row(2).Name(), QStringLiteral("备注\"甲,乙"));
    EXPECT_TRUE(msgs.Empty());

    // Deleting the file first makes the byte comparison prove that the save wrote the whole file.
    std::filesystem::remove(dir.path() / Rel(QStringLiteral("票据模版/甲.set")));
    ASSERT_TRUE(SaveTemplateFieldTable(m, QStringLiteral("甲")));
    EXPECT_EQ(ReadRaw(QStringLiteral("票据模版/甲.set")), before);
    EXPECT_FALSE(Exists(QStringLiteral("票据模版/甲.ini")));
}

// Each CR LF pair becomes one blank, and a lone CR or LF also becomes one blank. So "黑体\r\nBold"
// reads back as "黑体 Bold" and "收款\n人\r" as "收款 人 ". Row 1 keeping 是 in its last item shows the
// break did not split the line.
TEST_F(TemplateTest, LineBreakPastedIntoACellStaysInItsRow) {
    TemplateModel m;
    m.Rows = {FieldRowFromLine(QStringLiteral("1,出票日期,打印,945,155,0,50,10,黑体,是")),
              FieldRowFromLine(QStringLiteral("2,收款人,打印,790,210,750,0,10,黑体,是"))};
    m.Rows[0][fcFontName] = QStringLiteral("黑体\r\nBold");
    m.Rows[1][fcName] = QStringLiteral("收款\n人\r");
    ASSERT_TRUE(SaveTemplateFieldTable(m, QStringLiteral("戊")));
    const TemplateModel back = Loaded(1, QStringLiteral("戊"));
    ASSERT_EQ(back.RowCount(), 2);
    EXPECT_EQ(back.Row(1)[fcFontName], QStringLiteral("黑体 Bold"));
    EXPECT_EQ(back.Row(1)[fcAutoShrink], QStringLiteral("是"));
    EXPECT_EQ(back.Row(2).Name(), QStringLiteral("收款 人 "));
}

// The stored numbers 1, 77 and empty become 1, 2, 3 by position. The three-item line is padded
// with empty items, and the line with an eleventh item loses it.
TEST_F(TemplateTest, LoadRenumbersAndFillsShortLines) {
    WriteGbk(QStringLiteral("票据模版/乙.set"), QStringLiteral("1,出票日期,打印,945,155,0,50,10,黑体,是\r\n"
                                                               "77,收款人,打印\r\n"
                                                               ",大写金额,打印,810,290,800,0,13,黑体,是,多余\r\n"));
    const TemplateModel m = Loaded(1, QStringLiteral("乙"));
    ASSERT_EQ(m.RowCount(), 3);
    EXPECT_EQ(Line(m.Row(1)), QStringLiteral("1,出票日期,打印,945,155,0,50,10,黑体,是"));
    EXPECT_EQ(Line(m.Row(2)), QStringLiteral("2,收款人,打印,,,,,,,"));
    EXPECT_EQ(Line(m.Row(3)), QStringLiteral("3,大写金额,打印,810,290,800,0,13,黑体,是"));
    EXPECT_EQ(m.Name, QStringLiteral("乙"));
}

// Category 3 without a file gives its 30 built-in rows and creates neither a file nor the template
// folder.
TEST_F(TemplateTest, MissingFileShowsBuiltinTableOfSelectedCategoryAndWritesNothing) {
    const TemplateModel m = Loaded(3, QStringLiteral("进账单类模版"));
    ASSERT_EQ(m.RowCount(), 30);
    EXPECT_EQ(m.Row(30)[fcIndex], QStringLiteral("30"));
    EXPECT_EQ(m.Row(1).Name(), QStringLiteral("凭证日期"));
    EXPECT_FALSE(Exists(QStringLiteral("票据模版")));
}

// The cheque file lacks 存根收款人换行, so loading appends it as row 3 and adds its line to the end of
// the .set. The existing lines keep their bytes, including their stored numbers 5 and empty, and
// the .ini is not touched.
TEST_F(TemplateTest, MissingChequeRowIsAppendedAndSavedWithoutTouchingSettings) {
    WriteGbk(QStringLiteral("票据模版/丙.set"),
             QStringLiteral("5,出票日期,打印,945,155,0,50,10,黑体,是\r\n,收款人,打印,790,210,750,0,10,黑体,是\r\n"));
    WriteGbk(QStringLiteral("票据模版/丙.ini"), QStringLiteral("[打印设置]\r\n左右整体偏移=5\r\n"));
    const std::string ini = ReadRaw(QStringLiteral("票据模版/丙.ini"));

    const TemplateModel m = Loaded(0, QStringLiteral("丙"));
    ASSERT_EQ(m.RowCount(), 3);
    EXPECT_EQ(Line(m.Row(3)), QStringLiteral("3,存根收款人换行,打印,120,555,420,0,10,黑体,是"));
    EXPECT_EQ(ReadGbk(QStringLiteral("票据模版/丙.set")),
              QStringLiteral("5,出票日期,打印,945,155,0,50,10,黑体,是\r\n,收款人,打印,790,210,750,0,10,黑体,是\r\n"
                             "3,存根收款人换行,打印,120,555,420,0,10,黑体,是\r\n"));
    EXPECT_EQ(ReadRaw(QStringLiteral("票据模版/丙.ini")), ini);

    // Another category adds nothing and writes nothing.
    WriteGbk(QStringLiteral("票据模版/丁.set"), QStringLiteral("1,出票日期,打印,945,155,0,50,10,黑体,是\r\n"));
    const std::string set = ReadRaw(QStringLiteral("票据模版/丁.set"));
    // Category 3 appends nothing, so the file keeps its bytes.
    EXPECT_EQ(Loaded(3, QStringLiteral("丁")).RowCount(), 1);
    EXPECT_EQ(ReadRaw(QStringLiteral("票据模版/丁.set")), set);
}

TEST_F(TemplateTest, NamesLeadingOutOfTheTemplateFolderReadAndWriteNothing) {
    WriteGbk(QStringLiteral("evil.set"), QStringLiteral("1,外部,打印,1,1,1,0,10,黑体,是\r\n"));
    // The empty file keep makes the template folder exist, so the refusals below come from the
    // "../" in the names and not from a missing folder.
    WriteGbk(QStringLiteral("票据模版/keep"), QString());
    const TemplateModel m = Loaded(1, QStringLiteral("../evil"));
    EXPECT_EQ(m.RowCount(), 6); // built-in table, the outside file unread
    QString err;
    // A refused save returns false with its reason in err, and neither file is created beside the
    // template folder.
    EXPECT_FALSE(SaveTemplate(m, QStringLiteral("../evil2"), false, &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(Exists(QStringLiteral("evil2.set")));
    EXPECT_FALSE(Exists(QStringLiteral("evil2.ini")));
}
