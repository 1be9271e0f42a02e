/*
 * Tests the printer list and PDF output. PrinterList::Instance is one list shared by the whole
 * process, so each test refreshes it or reads it as the earlier tests left it. The PdfPrinterTest
 * cases use the fixture's dir, whose folder is where untitled output lands, and pdf, the built-in
 * printer's index. Papers and device modes are in tenths of a millimetre with Windows paper codes.
 * A PrintJob writes beside its target and produces the file only when End succeeds, with syncs
 * recording what reaches the disk.
 */
#include "platform/Printers.h"
#include "platform/core/SafeFile.h"
#include "tests/common/PdfPrinterTest.h"
#include "tests/common/QText.h"
#include "tests/common/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

using qm::PrinterList;

namespace {

using qmtest::Q;

using qmtest::PdfPrinterTest;

// Sync events the save path reports, in order. JobWritesTheFileOnlyWhenItEnds clears it, installs
// RecordSync only around End, and expects "file:<target>" then "folder:<dir>".
std::vector<std::string> syncs;
void RecordSync(const std::string& what) { syncs.push_back(what); }

} // namespace

// As at start-up: the printers are asked for on a thread and the list's first enumeration takes
// that answer; the list is what asking at once gives, with the default printer current.
// (A suite of its own: its process has made no list before. The CUPS test lists a real queue.)
TEST(PrinterPrefetch, FirstListTakesThePrintersAskedForAhead) {
    // The second call must be harmless. The list below must still equal one direct enumeration.
    qm::PrefetchPrinters();
    qm::PrefetchPrinters(); // once per process
    PrinterList& list = PrinterList::Instance();
    QStringList expected;
    // Expected order: system printers as enumerated, with empty names and any duplicate of the PDF
    // printer's name dropped, then the PDF printer last. For example, {"Office", "",
    // kPdfPrinterName} gives {"Office", kPdfPrinterName}.
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        if (!name.isEmpty() && name != qm::kPdfPrinterName) expected.append(name);
    expected.append(qm::kPdfPrinterName);
    EXPECT_EQ(list.Names(), expected);
    const QString system = QPrinterInfo::defaultPrinterName();
    // The system default is current only if it is listed; otherwise the PDF printer is. With no
    // system printers and an empty default name, that is the only entry.
    EXPECT_EQ(list.Name(list.DefaultIndex()), expected.contains(system) ? system : qm::kPdfPrinterName);
    EXPECT_EQ(list.PrinterIndex(), list.DefaultIndex());
    // The list has already taken the prefetched answer, so this must not wait. Refresh then
    // enumerates directly and must give the same names.
    qm::FinishPrinterPrefetch(); // taken already: returns at once
    list.Refresh();
    EXPECT_EQ(list.Names(), expected);
}

TEST_F(PdfPrinterTest, BuiltInPrinterIsListedWithWindowsPaperCodes) {
    PrinterList& list = PrinterList::Instance();
    list.Refresh();
    EXPECT_TRUE(list.Names().contains(qm::kPdfPrinterName));
    EXPECT_TRUE(list.IsPdfPrinter(list.IndexOf(qm::kPdfPrinterName)));
    EXPECT_GE(list.DefaultIndex(), 0);

    // The codes set catches two papers sharing a code. insert(...).second is false for a code
    // already seen.
    std::map<QString, qm::PrinterPaper> byName;
    std::set<int> codes;
    const auto papers = list.Papers(list.IndexOf(qm::kPdfPrinterName));
    for (const auto& p : papers) {
        byName[p.Name] = p;
        EXPECT_TRUE(codes.insert(p.Code).second) << "duplicate code " << p.Code;
    }
    ASSERT_TRUE(byName.count("A4") && byName.count("A3") && byName.count("B5"));
    // Windows codes and sizes: A4 is code 9 at 2100 x 2970 tenths of a millimetre, and A3 is code
    // 8 with a length of 4200.
    EXPECT_EQ(byName["A4"].Code, 9);
    EXPECT_EQ(byName["A4"].Width, 2100);
    EXPECT_EQ(byName["A4"].Length, 2970);
    EXPECT_EQ(byName["A3"].Code, 8);
    EXPECT_EQ(byName["A3"].Length, 4200);
    // ISO B5 has no Windows code: a derived one, the same in every run.
    EXPECT_GE(byName["B5"].Code, 257);
    // ISO B5 is 176 x 250 mm, hence the arguments 1760 and 2500. The list must give exactly the
    // helper's value, not just some unused code.
    EXPECT_EQ(byName["B5"].Code, qm::DerivedPaperCode(1760, 2500));

    const qm::PrinterPaper def = list.DefaultPaper(list.IndexOf(qm::kPdfPrinterName));
    EXPECT_EQ(def.Code, 9);

    qm::PaperCaps caps;
    ASSERT_TRUE(list.GetPaperCaps(list.IndexOf(qm::kPdfPrinterName), caps));
    // The capability lists run parallel to Papers: one code and one name per paper. Names' size is
    // cast to size_t for the comparison.
    EXPECT_EQ(caps.Codes.size(), papers.size());
    EXPECT_EQ(static_cast<size_t>(caps.Names.size()), papers.size());
}

TEST_F(PdfPrinterTest, CurrentPrinterSurvivesRefreshAndRejectsBadIndex) {
    PrinterList& list = PrinterList::Instance();
    // Count() is one past the last index and -2 is below any index; both are refused. The current
    // printer stays the fixture's pdf.
    EXPECT_FALSE(list.SetPrinterIndex(list.Count()));
    EXPECT_FALSE(list.SetPrinterIndex(-2));
    EXPECT_EQ(list.PrinterIndex(), pdf);
    qm::DevMode mode;
    ASSERT_TRUE(list.GetDevMode(pdf, mode));
    mode.Copies = 4;
    // The device mode stored for the PDF printer must outlive Refresh. Afterwards the current
    // printer is still found by name, and Copies is still 4.
    list.SetDevMode(pdf, mode);
    list.Refresh();
    EXPECT_EQ(list.Name(list.PrinterIndex()), qm::kPdfPrinterName);
    ASSERT_TRUE(list.GetDevMode(list.PrinterIndex(), mode));
    EXPECT_EQ(mode.Copies, 4);
    EXPECT_FALSE(list.GetDevMode(list.Count(), mode));
}

TEST_F(PdfPrinterTest, DeviceModeConfiguresThePrinter) {
    PrinterList& list = PrinterList::Instance();
    struct Case {
        int code, width, length, orientation, copies;
        QSizeF expectMM;
        QPageLayout::Orientation expectOrientation;
    };
    // Orientation 1 is portrait and 2 landscape. kUserPaperCode takes its size from width and
    // length: 1000 x 2000 gives 100 x 200 mm. The unknown code 4242 with zero size falls back to
    // the default A4, and copies 0 is expected as 1.
    const Case cases[] = {
        {8, 2970, 4200, 2, 3, {297, 420}, QPageLayout::Landscape},
        {9, 0, 0, 1, 1, {210, 297}, QPageLayout::Portrait},
        // A user-defined size by width and length.
        {qm::kUserPaperCode, 1000, 2000, 1, 2, {100, 200}, QPageLayout::Portrait},
        // A code the printer does not know and no size: its default paper.
        {4242, 0, 0, 1, 0, {210, 297}, QPageLayout::Portrait},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        qm::DevMode mode;
        mode.PaperSize = c.code;
        mode.PaperWidth = c.width;
        mode.PaperLength = c.length;
        mode.Orientation = c.orientation;
        mode.Copies = c.copies;
        ASSERT_TRUE(list.SetDevMode(pdf, mode));
        QPrinter printer(QPrinter::HighResolution);
        QString error;
        ASSERT_TRUE(list.ConfigureQPrinter(pdf, printer, &error)) << error.toStdString();
        // The page size is read in millimetres. A 0.2 mm tolerance absorbs rounding from
        // tenth-millimetre units.
        const QSizeF mm = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
        EXPECT_NEAR(mm.width(), c.expectMM.width(), 0.2);
        EXPECT_NEAR(mm.height(), c.expectMM.height(), 0.2);
        EXPECT_EQ(printer.pageLayout().orientation(), c.expectOrientation);
        EXPECT_EQ(printer.copyCount(), std::max(1, c.copies));
        // A HighResolution printer configured for the PDF printer reports 600 dpi both ways and no
        // physical offset.
        const qm::DeviceCaps caps = qm::GetDeviceCaps(printer);
        EXPECT_EQ(caps.DpiX, 600);
        EXPECT_EQ(caps.DpiY, 600);
        EXPECT_EQ(caps.PhysicalOffsetX, 0);
        EXPECT_EQ(caps.PhysicalOffsetY, 0);
    }
    // An out-of-range index fails, and a null error pointer is accepted. The temporary QPrinter
    // lives until the end of the full expression.
    EXPECT_FALSE(list.ConfigureQPrinter(list.Count(), *std::make_unique<QPrinter>(), nullptr));
}

TEST(PdfFileName, TitlesBecomeSafeFileNames) {
    struct Case {
        QString title, expect;
    };
    const Case cases[] = {
        {QStringLiteral("转账支票00123"), QStringLiteral("转账支票00123.pdf")},
        {QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"), QStringLiteral("a_b_c_d_e_f_g_h_i_j.pdf")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("_._.._etc_passwd.pdf")},
        {QStringLiteral("行1\n行2\t"), QStringLiteral("行1_行2_.pdf")},
        {QStringLiteral("   "), QStringLiteral("打印任务.pdf")},
        {QString(), QStringLiteral("打印任务.pdf")},
    };
    for (const Case& c : cases) EXPECT_EQ(qm::PdfFileNameForTitle(c.title), c.expect) << c.title.toStdString();

    // 300 copies of U+7968 are 900 UTF-8 bytes. The name must shrink to at most 255 bytes, keep
    // ".pdf" and contain no U+FFFD.
    const QString longName = qm::PdfFileNameForTitle(QString(300, QChar(0x7968)) + QStringLiteral("😀"));
    EXPECT_LE(longName.toUtf8().size(), 255);
    EXPECT_TRUE(longName.endsWith(QStringLiteral(".pdf")));
    EXPECT_FALSE(longName.contains(QChar(0xFFFD)));
    // An emoji cut in half would leave a lone surrogate.
    const QString cut = qm::PdfFileNameForTitle(QString(66, QChar(0x7968)) + QStringLiteral("😀😀"));
    // A lone surrogate would turn into U+FFFD on the UTF-8 round trip, so an unchanged round trip
    // shows every emoji was kept whole or dropped whole.
    EXPECT_EQ(QString::fromUtf8(cut.toUtf8()), cut);
}

TEST_F(PdfPrinterTest, OutputInAFolderNeverOverwrites) {
    // "/" becomes "_" and the file goes in the fixture's folder. Once 支票_1.pdf and 支票_1(1).pdf
    // exist, the next free number, (2), is chosen.
    const QString first = qm::ResolvePdfOutputFile(QStringLiteral("支票/1"));
    EXPECT_EQ(first, Q(dir.path()) + QStringLiteral("/支票_1.pdf"));
    dir.write("支票_1.pdf", "x");
    dir.write("支票_1(1).pdf", "x");
    EXPECT_EQ(qm::ResolvePdfOutputFile(QStringLiteral("支票/1")), Q(dir.path()) + QStringLiteral("/支票_1(2).pdf"));
    // A set file is used as it is.
    qm::SetPdfOutputPath(Q(dir.path() / "fixed.pdf"));
    // A set output path is returned whatever the title is.
    EXPECT_EQ(qm::ResolvePdfOutputFile(QStringLiteral("x")), Q(dir.path() / "fixed.pdf"));
}

TEST_F(PdfPrinterTest, JobWritesTheFileOnlyWhenItEnds) {
    qm::PrintJob job;
    // Before Begin there is no page to add and no job to end.
    EXPECT_FALSE(job.NewPage());
    EXPECT_FALSE(job.End());
    ASSERT_TRUE(job.Begin(QStringLiteral("测试任务"))) << job.LastError().toStdString();
    const QString target = Q(dir.path()) + QStringLiteral("/测试任务.pdf");
    EXPECT_EQ(job.OutputFile(), target);
    // Until End, the output exists only under a temporary name beside the target. A second Begin
    // on an active job fails.
    EXPECT_FALSE(QFileInfo::exists(target)); // still being written beside it
    EXPECT_FALSE(job.Begin(QStringLiteral("again")));
    job.Painter()->drawText(100, 100, QStringLiteral("第一页"));
    ASSERT_TRUE(job.NewPage());
    // The first page starts with Begin, so one NewPage makes two.
    EXPECT_EQ(job.PageCount(), 2);
    EXPECT_EQ(job.Caps().DpiX, 600);
    syncs.clear();
    // The observer is removed right after End so that later saves do not add to syncs.
    qm::SetSaveSyncObserverForTesting(RecordSync);
    const bool ended = job.End();
    qm::SetSaveSyncObserverForTesting(nullptr);
    ASSERT_TRUE(ended) << job.LastError().toStdString();
    EXPECT_GT(QFileInfo(target).size(), 0);
    // Hidden is included so that a leftover dot-named temporary would show up. Only the finished
    // file may remain.
    EXPECT_EQ(QDir(Q(dir.path())).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("测试任务.pdf")});
    // The finished file and its name reach the disk before the job reports success.
    EXPECT_EQ(syncs, (std::vector<std::string>{"file:" + QFile::encodeName(target).toStdString(),
                                               "folder:" + dir.path().string()}));
}

// Printing again to a fixed file replaces it with its permissions kept; a target that can't be
// replaced fails with the reason and leaves the old one and no temporary.
TEST_F(PdfPrinterTest, JobReplacesAFixedFileOrKeepsIt) {
    const auto fixed = dir.path() / "fixed.pdf";
    dir.write("fixed.pdf", "old");
    // The 0640 mode is set here so the check after the replacement can show it was kept.
    ASSERT_EQ(::chmod(fixed.c_str(), 0640), 0);
    qm::SetPdfOutputPath(Q(fixed));
    {
        qm::PrintJob job;
        ASSERT_TRUE(job.Begin(QStringLiteral("x"))) << job.LastError().toStdString();
        job.Painter()->drawText(100, 100, QStringLiteral("页"));
        ASSERT_TRUE(job.End()) << job.LastError().toStdString();
    }
    // rfind("%PDF", 0) == 0 means the file now starts with the new PDF's header instead of "old".
    EXPECT_EQ(qmtest::TempDir::read(fixed).rfind("%PDF", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(fixed.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A folder that took the target's name while the job ran.
    const auto folder = dir.path() / "folder.pdf";
    qm::SetPdfOutputPath(Q(folder));
    qm::PrintJob job;
    ASSERT_TRUE(job.Begin(QStringLiteral("y"))) << job.LastError().toStdString();
    job.Painter()->drawText(100, 100, QStringLiteral("页"));
    // The folder appears after Begin but before End. End must refuse it with the reason, leave its
    // contents alone, and leave only fixed.pdf among the files.
    std::filesystem::create_directory(folder);
    dir.write("folder.pdf/inside", "kept");
    EXPECT_FALSE(job.End());
    EXPECT_TRUE(job.LastError().contains(QStringLiteral("目标是一个文件夹"))) << job.LastError().toStdString();
    EXPECT_EQ(qmtest::TempDir::read(folder / "inside"), "kept");
    EXPECT_EQ(QDir(Q(dir.path())).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("fixed.pdf")});
}

TEST_F(PdfPrinterTest, JobThatCannotStartIsAFailureAndLeavesNothing) {
    dir.write("plain", "not a folder");
    // The parent of the output path is a regular file. Begin fails, the job stays inactive with no
    // painter, and End fails as well.
    qm::SetPdfOutputPath(Q(dir.path() / "plain" / "out.pdf"));
    qm::PrintJob job;
    EXPECT_FALSE(job.Begin(QStringLiteral("x")));
    EXPECT_FALSE(job.LastError().isEmpty());
    EXPECT_FALSE(job.Active());
    EXPECT_EQ(job.Painter(), nullptr);
    EXPECT_FALSE(job.End());
}

TEST_F(PdfPrinterTest, DestructorEndsAJobLeftOpen) {
    const QString target = Q(dir.path()) + QStringLiteral("/open.pdf");
    {
        qm::PrintJob job;
        ASSERT_TRUE(job.Begin(QStringLiteral("open")));
        job.Painter()->drawLine(0, 0, 100, 100);
    }
    // Leaving scope without End still produces the file, so the destructor ended the job.
    EXPECT_GT(QFileInfo(target).size(), 0);
}

// The job's temporary file has a random name made exclusively: a link or a file placed beside the
// target under the name it once had is never written through or replaced.
TEST_F(PdfPrinterTest, TemporaryFileIsNeverOneSomebodyPlaced) {
    const auto victim = dir.path() / "victim.txt";
    dir.write("victim.txt", "precious");
    // A link to victim.txt and a plain file sit at the ".<title>.pdf.part" names for the jobs
    // titled "link" and "plain". Neither may be written through, replaced or removed.
    std::filesystem::create_symlink(victim, dir.path() / ".link.pdf.part");
    dir.write(".plain.pdf.part", "placed");
    for (const char* title : {"link", "plain"}) {
        qm::PrintJob job;
        ASSERT_TRUE(job.Begin(QString::fromLatin1(title))) << job.LastError().toStdString();
        job.Painter()->drawText(100, 100, QStringLiteral("页"));
        ASSERT_TRUE(job.End()) << job.LastError().toStdString();
        EXPECT_GT(QFileInfo(Q(dir.path()) + "/" + title + ".pdf").size(), 0) << title;
    }
    EXPECT_EQ(qmtest::TempDir::read(victim), "precious");
    EXPECT_EQ(qmtest::TempDir::read(dir.path() / ".plain.pdf.part"), "placed");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / ".link.pdf.part"));
}
