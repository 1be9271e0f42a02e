// Printing through a real CUPS scheduler: a private cupsd (its own configuration, spool, state and
// socket in a test folder, ended by its process id) with one queue whose device is a file, a PPD
// with A4 and A3, and the filters of the system. The program, pointed at it by CUPS_SERVER, lists
// the queue with its papers and prints the sample cheque on A4 landscape; pdfinfo and pdftotext
// read the file the queue wrote: the page size, and each field within 0.5 mm of its place.
#include "print/TemplateFieldTable.h"
#include "print/TemplateModel.h"
#include "tests/common/Outside.h"
#include "tests/common/PdfInfo.h"
#include "tests/common/PdfWords.h"
#include "tests/common/QText.h"
#include "tests/common/TempDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

using qmtest::Q;

// Queue description the scheduler is given: the cupsFilter2 line takes a PDF in and hands it on as
// a PDF with no filter program, so the file the queue writes is one pdfinfo and pdftotext can
// read. A4 and A3 are its only sizes, given in points with the whole sheet imageable, and A4 is
// the default.
const char* const kPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "QMPDF.PPD"
*Manufacturer: "Qilmora"
*Product: "(Qilmora PDF)"
*ModelName: "Qilmora PDF"
*ShortNickName: "Qilmora PDF"
*NickName: "Qilmora PDF"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"
*OpenUI *PageSize/Page Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*PageSize A3/A3: "<</PageSize[842 1191]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*PageRegion A3/A3: "<</PageSize[842 1191]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*ImageableArea A3/A3: "0 0 842 1191"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension A3/A3: "842 1191"
)PPD";

// Truncates any earlier file and writes the whole array. Returns false when the file cannot be
// opened or fewer bytes were written than given, so the ASSERTs in SetUp stop on a half-written
// configuration.
bool WriteText(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// The private scheduler: started in SetUp, ended (by its process id) in TearDown.
class CupsPrint : public ::testing::Test {
protected:
    // The order is needed: tools checked, folders made and opened, both configuration files and
    // the PPD written, the scheduler started and polled until lpstat sees it, and only then the
    // queue added, since lpadmin talks to the running scheduler.
    void SetUp() override {
        for (const char* tool : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/lpstat", "/usr/bin/pdfinfo",
                                 "/usr/bin/pdftotext", "/usr/lib/cups/filter/pdftopdf"}) {
            // FAIL and GTEST_SKIP both return from SetUp, so the first missing tool ends the loop:
            // a failure in CI, a skip elsewhere.
            if (QFileInfo::exists(QString::fromLatin1(tool))) continue;
            if (qmtest::InCI()) FAIL() << tool << " is missing (scripts/bootstrap installs it)";
            GTEST_SKIP() << tool << " is missing";
        }
        // The scheduler's filters may run as another user (cupsd started as root runs them as lp):
        // the folders they use must be open to it.
        root = Q(dir.path()) + Q("/cups");
        // The empty suffix makes root itself; mkpath also creates any missing parents.
        for (const char* sub : {"", "/etc", "/etc/ppd", "/spool", "/cache", "/state", "/log", "/tmp", "/out"})
            ASSERT_TRUE(QDir().mkpath(root + QString::fromLatin1(sub)));
        // open is read-write-execute for the owner and read-execute for group and others; all adds
        // write for group and others and is given only to tmp and out, where the filters write
        // their temporary files and the finished job.
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther;
        const auto all = open | QFile::WriteGroup | QFile::WriteOther;
        for (const QString& d : {Q(dir.path()), root, root + Q("/etc"), root + Q("/spool"), root + Q("/cache"),
                                 root + Q("/state"), root + Q("/log")})
            QFile::setPermissions(d, open);
        QFile::setPermissions(root + Q("/tmp"), all);
        QFile::setPermissions(root + Q("/out"), all);
        socket = root + Q("/cups.sock");
        output = root + Q("/out/cheque.pdf");
        // The address field of a Unix domain socket holds only about a hundred bytes, so a deep
        // temporary folder fails here with a clear message rather than inside cupsd.
        ASSERT_LT(socket.toLocal8Bit().size(), 100) << "socket path too long";

        // The scheduler listens only on the private socket, with no browsing or web interface, and
        // every location and operation is allowed without authentication, so lpadmin and the
        // driver need no credentials.
        ASSERT_TRUE(WriteText(root + Q("/etc/cupsd.conf"),
                              ("Listen " + socket.toLocal8Bit() +
                               "\n"
                               "LogLevel info\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                               "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                               "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n"
                               "</Policy>\n")));
        const QByteArray r = root.toLocal8Bit();
        // Every folder the scheduler writes lies under root, while ServerBin and DataDir point at
        // the system's filters and data; FileDevice Yes is what lets lpadmin below give the queue
        // a file: device.
        QByteArray files = "ServerRoot " + r + "/etc\nRequestRoot " + r + "/spool\nCacheDir " + r +
                           "/cache\nStateDir " + r + "/state\nTempDir " + r + "/tmp\nErrorLog " + r +
                           "/log/error_log\nAccessLog " + r + "/log/access_log\nPageLog " + r +
                           "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nFileDevice Yes\n";
        if (::geteuid() == 0) files += "SystemGroup root\n";
        ASSERT_TRUE(WriteText(root + Q("/etc/cups-files.conf"), files));
        ASSERT_TRUE(WriteText(root + Q("/queue.ppd"), kPpd));

        // This one environment goes to cupsd, to every Run call and to the driver, so all of them
        // reach the private scheduler through CUPS_SERVER; the offscreen platform lets the Qt
        // driver run without a display.
        env = QProcessEnvironment::systemEnvironment();
        env.insert(Q("CUPS_SERVER"), socket);
        env.insert(Q("QT_QPA_PLATFORM"), Q("offscreen"));
        cupsd.setProcessEnvironment(env);
        cupsd.setProcessChannelMode(QProcess::MergedChannels);
        // -f keeps cupsd in the foreground, so QProcess holds its process id for TearDown; -c and
        // -s name the two files written above.
        cupsd.start(Q("/usr/sbin/cupsd"),
                    {Q("-f"), Q("-c"), root + Q("/etc/cupsd.conf"), Q("-s"), root + Q("/etc/cups-files.conf")});
        ASSERT_TRUE(cupsd.waitForStarted(10000)) << cupsd.errorString().toStdString();
        // Polls lpstat -r every 100 ms for up to 20 s; each round fails at once if the deadline
        // has passed or cupsd has exited, with its output and the error log attached.
        const QDeadlineTimer ready(20000);
        while (!Run(Q("/usr/bin/lpstat"), {Q("-r")}).contains(Q("scheduler is running"))) {
            ASSERT_FALSE(ready.hasExpired())
                << "the scheduler did not start: " << Log().toStdString() << cupsd.readAll().toStdString();
            ASSERT_EQ(cupsd.state(), QProcess::Running) << cupsd.readAll().toStdString() << Log().toStdString();
            QThread::msleep(100);
        }
        int rc = -1;
        // Creates and enables (-E) queue QmCups with the output file as its device and the PPD
        // above; rc stays -1 if lpadmin crashed or was killed.
        Run(Q("/usr/sbin/lpadmin"),
            {Q("-p"), Q("QmCups"), Q("-E"), Q("-v"), QUrl::fromLocalFile(output).toString(), Q("-P"),
             root + Q("/queue.ppd")},
            &rc);
        ASSERT_EQ(rc, 0) << Log().toStdString();
    }
    void TearDown() override {
        // Nothing to end when SetUp stopped before cupsd started or it has already exited;
        // otherwise SIGTERM first, and SIGKILL only if it has not ended within 10 s.
        if (cupsd.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(cupsd.processId()), SIGTERM);
        if (!cupsd.waitForFinished(10000)) {
            ::kill(static_cast<pid_t>(cupsd.processId()), SIGKILL);
            cupsd.waitForFinished(5000);
        }
    }
    // Runs a tool under the scheduler's environment with stdout and stderr merged; a tool still
    // running after 30 s is killed, and rc gets the exit code only for a normal exit, else -1.
    QString Run(const QString& program, const QStringList& args, int* rc = nullptr) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForFinished(30000)) p.kill();
        if (rc) *rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromLocal8Bit(p.readAll());
    }
    // The last 4000 bytes of the scheduler's error log, or an empty string when it cannot be read;
    // only used in failure messages.
    QString Log() const {
        QFile f(root + Q("/log/error_log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().right(4000)) : QString();
    }

    qmtest::TempDir dir;
    QString root, socket, output;
    QProcessEnvironment env;
    QProcess cupsd;
};

TEST_F(CupsPrint, ChequeOnAnA4LandscapeQueueLandsWhereTheTemplateSays) {
    // The program's view of the print system: the queue with its papers, and the job.
    QProcess driver;
    driver.setProcessEnvironment(env);
    // The driver gets the queue name and reports on stdout, one line each: the printer, each paper
    // as code, name, width and height in tenths of a millimetre, and PRINTED once its job is sent.
    driver.start(Q(QM_CUPS_DRIVER_PATH), {Q("QmCups")});
    ASSERT_TRUE(driver.waitForFinished(120000));
    const QString out = QString::fromUtf8(driver.readAllStandardOutput());
    // stderr is read separately so that only stdout lines are matched below.
    const QString err = QString::fromUtf8(driver.readAllStandardError());
    ASSERT_EQ(driver.exitCode(), 0) << out.toStdString() << err.toStdString() << Log().toStdString();
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(Q("PRINTER QmCups"))) << out.toStdString();
    EXPECT_TRUE(lines.contains(Q("PAPER 9|A4|2100|2970"))) << out.toStdString();
    EXPECT_TRUE(lines.contains(Q("PAPER 8|A3|2970|4200"))) << out.toStdString();
    EXPECT_TRUE(lines.contains(Q("PRINTED")));

    // The queue writes the job to its file once its filters are done.
    const QDeadlineTimer done(60000);
    // Waits until lpstat lists no QmCups- job and the output file exists, polling every 200 ms for
    // up to 60 s; the short pause after the loop comes before the file is read.
    while (Run(Q("/usr/bin/lpstat"), {Q("-o"), Q("QmCups")}).contains(Q("QmCups-")) || !QFileInfo::exists(output)) {
        ASSERT_FALSE(done.hasExpired()) << "the job did not finish: " << Log().toStdString();
        QThread::msleep(200);
    }
    QThread::msleep(200);

    const qmtest::PdfInfo info = qmtest::ReadPdfInfo(output);
    ASSERT_EQ(info.exitCode, 0) << info.errors.toStdString();
    EXPECT_EQ(info.pages, 1);
    // An A4 sheet (the queue's paper), whichever way round the file puts it.
    EXPECT_NEAR(std::min(info.width, info.height), qmtest::Points(2100), 1.0) << info.width << "x" << info.height;
    EXPECT_NEAR(std::max(info.width, info.height), qmtest::Points(2970), 1.0);
    // Either upright orientation passes; only the sheet's size and the words' places are checked.
    EXPECT_TRUE(info.rotation == 0 || info.rotation == 180) << info.rotation;

    // The queue lays the landscape form on the upright A4 sheet turned a quarter to the left, as a
    // printer feeding A4 lengthwise receives it: the words' boxes are turned back to the form's view.
    std::vector<qmtest::PdfWord> words = qmtest::PdfWords(output, Q(dir.path()) + Q("/words.html"));
    ASSERT_FALSE(words.empty());
    // On a portrait page each box is turned back: x becomes height minus yMax and y becomes xMin.
    // With height 842 pt, a box (100, 50, 150, 60) becomes (782, 100, 792, 150).
    if (info.width < info.height) {
        for (qmtest::PdfWord& word : words)
            word = {info.height - word.yMax, word.xMin, info.height - word.yMin, word.xMax, word.text};
    }
    TemplateModel model;
    model.Rows = qm::BuiltinFieldRows(0);
    // The expected place of a field is its row's 距左端/距上端 plus these offsets, all in tenths of a
    // millimetre, matching the offsets of the direct PDF test.
    const int offsetX = -20, offsetY = 12;
    struct Expect {
        const char* field;
        const char* first;
        // The font to match when the text drawn is not in the row's own face, as for the currency
        // sign.
        const char* face = nullptr;
    };
    const Expect expects[] = {
        {"出票日期", "贰零贰肆"},
        {"收款人", "上海"},
        {"大写金额", "壹仟"},
        {"小写金额（分位）", "6"},
        {"用途", "货款"},
        {"密码", "1234"},
        {"行号", "1022"},
        {"付款行名称", "工商"},
        {"出票人账号", "1001"},
        {"存根日期", "2024"},
        {"存根收款人", "上海"},
        {"存根收款人换行", "公司"},
        {"存根金额", "￥", "华文细黑"},
        {"存根用途", "备用金"},
        {"存根附加信息", "附言"},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.field);
        const int r = model.FindFieldRow(QString::fromUtf8(e.field));
        ASSERT_GT(r, 0);
        const TTemplateFieldRow row = model.Row(r);
        const double wantX = row.Int(fcLeft) + offsetX;
        const double wantY = row.Int(fcTop) + offsetY;
        const QString face = e.face ? QString::fromUtf8(e.face) : row[fcFontName];
        // Picks the word starting with the given text in that face nearest the expected place; a
        // null result is reported and the field skipped, so the other fields are still checked.
        const qmtest::PdfWord* word = qmtest::NearestWord(words, QString::fromUtf8(e.first), face, wantX, wantY);
        if (!word) {
            ADD_FAILURE() << "no word starting with " << e.first;
            continue;
        }
        // A tolerance of 5.0 tenths is the 0.5 mm of the overview; the top compared is the em
        // box's from EmBoxTop, not the word's yMin.
        EXPECT_NEAR(qmtest::PtToTenthMM(word->xMin), wantX, 5.0) << word->text.toStdString();
        EXPECT_NEAR(qmtest::PtToTenthMM(qmtest::EmBoxTop(*word, face)), wantY, 5.0) << word->text.toStdString();
    }
}

} // namespace
