// "数据导入" with the real office suite: a file nobody can read gives "非Excel文件。" and leaves the
// grid alone; an .xls (which this build does not read itself) comes in through the suite's
// conversion; a file with linked pictures is converted without the suite reaching the network.
#include "data/FrmData.h"
#include "data/SpreadsheetImport.h"
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "tests/common/Outside.h"
#include "tests/data/ImportFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cstdlib>

using namespace qmtest;

namespace {

// The office suite installed here repairs what the program can't read.
class ImportOutside : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        data.SetTag(dkUsage);
        data.LoadLines({Q("\"旧用途\"")}, UsageHeader, 2);
        qm::SetImportOfficeProgram(QString(), 300000);
    }
};

} // namespace

TEST_F(ImportOutside, GarbageThroughTheOfficeSuiteAndAnXlsOfTheSuite) {
    QM_NEED_READERS(qmtest::Reader::LibreOffice);
    WriteBytes(Q("garbage.xlsx"), QByteArray("PK\x03\x04 not really a zip at all", 29));
    chosen = Dir() + Q("garbage.xlsx");
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts().last(), qm::kImportNotExcel);
    ASSERT_EQ(data.SgData->Table().LastRow(), 1);

    // An .xls written by the suite from a CSV.
    WriteBytes(Q("in.csv"), QByteArray("票据用途\n差旅费\n办公用品\n"));
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice({(Dir() + Q("in.csv")).toStdString()}, "xls",
                                                               Dir().toStdString(), 300, false, "CSV:44,34,76");
    ASSERT_TRUE(r.ok()) << r.describe();
    ASSERT_TRUE(QFile::exists(Dir() + Q("in.xls")));
    chosen = Dir() + Q("in.xls");
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts().last(), qm::kImportDone);
    ASSERT_EQ(data.SgData->Table().LastRow(), 3);
    EXPECT_EQ(data.SgData->Table().Cell(2, 1), Q("差旅费"));
    EXPECT_EQ(data.SgData->Table().Cell(3, 0), Q("3"));
}

namespace {

// A web server on the loopback that counts the requests it is sent.
class CountingServer {
public:
    explicit CountingServer(const QString& root) {
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.start(QStringLiteral("python3"), {Q("-u"), Q("-m"), Q("http.server"), Q("0"), Q("--bind"),
                                                  Q("127.0.0.1"), Q("--directory"), root});
        const QRegularExpression serving(Q("port (\\d+)"));
        // Python may take many seconds to start on a busy machine; the wait ends early if it dies.
        while (port_ == 0 && server_.waitForReadyRead(120000)) {
            log_ += server_.readAll();
            if (const auto m = serving.match(QString::fromUtf8(log_)); m.hasMatch()) port_ = m.captured(1).toInt();
        }
    }
    ~CountingServer() {
        server_.kill();
        server_.waitForFinished(5000);
    }
    int Port() const { return port_; }
    // The request lines received so far ("GET /x.png HTTP/1.1" ...).
    QStringList Requests() {
        server_.waitForReadyRead(300);
        log_ += server_.readAll();
        QStringList lines;
        for (const QString& l : QString::fromUtf8(log_).split(QLatin1Char('\n')))
            if (l.contains(Q(" HTTP/1."))) lines << l.trimmed();
        return lines;
    }
    void Forget() {
        Requests();
        log_.clear();
    }

private:
    QProcess server_;
    QByteArray log_;
    int port_ = 0;
};

// A flat spreadsheet document (which only the suite reads) with the usage rows and a picture that
// is only linked, at the given address.
QByteArray LinkedPictureSheet(const QString& pictureUrl) {
    return (Q("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
              "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
              "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
              "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
              "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
              "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.2\" "
              "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
              "<office:body><office:spreadsheet><table:table table:name=\"S\"><table:shapes>"
              "<draw:frame svg:width=\"2cm\" svg:height=\"2cm\" svg:x=\"3cm\" svg:y=\"1cm\">"
              "<draw:image xlink:href=\"") +
            pictureUrl +
            Q("\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>"
              "</table:shapes>"
              "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>票据用途</text:p>"
              "</table:table-cell></table:table-row>"
              "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>差旅费</text:p>"
              "</table:table-cell></table:table-row>"
              "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>办公用品</text:p>"
              "</table:table-cell></table:table-row>"
              "</table:table></office:spreadsheet></office:body></office:document>\n"))
        .toUtf8();
}

} // namespace

// A handed file the readers refuse goes to the suite; a picture it only links must not make the
// suite fetch it: the sender would learn when the file was opened, and the clerk's machine would
// send requests wherever the file says, into the office network too.
TEST_F(ImportOutside, TheRepairFetchesNothingAFileLinks) {
    QM_NEED_READERS(qmtest::Reader::Python, qmtest::Reader::LibreOffice);
    CountingServer server(Dir());
    ASSERT_GT(server.Port(), 0) << "the test's web server did not start";
    WriteBytes(Q("linked.xlsx"), LinkedPictureSheet(QStringLiteral("http://127.0.0.1:%1/seen.png").arg(server.Port())));

    // The suite left to itself fetches the picture: the file does reach out.
    const qmtest::RunResult direct = qmtest::ConvertWithLibreOffice({(Dir() + Q("linked.xlsx")).toStdString()}, "xlsx",
                                                                    (Dir() + Q("direct")).toStdString(), 300);
    ASSERT_TRUE(direct.ok()) << direct.describe();
    ASSERT_FALSE(server.Requests().isEmpty()) << "the file makes the suite fetch nothing: it tests nothing";
    server.Forget();

    // The data window's repair: the rows come in, and the server hears nothing.
    chosen = Dir() + Q("linked.xlsx");
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts().last(), qm::kImportDone);
    ASSERT_EQ(data.SgData->Table().LastRow(), 3);
    EXPECT_EQ(data.SgData->Table().Cell(2, 1), Q("差旅费"));
    EXPECT_EQ(data.SgData->Table().Cell(3, 1), Q("办公用品"));
    EXPECT_EQ(server.Requests().join(QLatin1Char('\n')).toStdString(), "");
}

// The repair's private profile carries the installed suite's version, the one the suite itself
// reports, so that the suite skips its first-start self-tests; the conversion still comes through.
TEST_F(ImportOutside, TheRepairsProfileCarriesTheInstalledVersion) {
    QM_NEED_READERS(qmtest::Reader::LibreOffice);
    const qmtest::RunResult said = qmtest::Run({"soffice", "--version"}, 300);
    const QRegularExpressionMatch m =
        QRegularExpression(Q("LibreOffice (\\d+\\.\\d+)\\.")).match(Q(said.output.c_str()));
    ASSERT_TRUE(said.ok() && m.hasMatch()) << said.describe();
    // The installed suite behind a stand-in that keeps the profile it was started with: its
    // installation's files beside it as they are beside the suite.
    const QString real = QFileInfo(QStandardPaths::findExecutable(Q("soffice"))).canonicalFilePath();
    ASSERT_FALSE(real.isEmpty());
    ASSERT_TRUE(QDir().mkpath(Dir() + Q("suite/program")) && QDir().mkpath(Dir() + Q("suite/share/registry")));
    ASSERT_TRUE(QFile::link(QFileInfo(real).absolutePath() + Q("/../share/registry/main.xcd"),
                            Dir() + Q("suite/share/registry/main.xcd")));
    WriteBytes(Q("suite/program/soffice"),
               (Q("#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in -env:UserInstallation=file://*) "
                  "p=\"${a#-env:UserInstallation=file://}\";; esac; done\ncp \"$p/user/registrymodifications.xcu\" '") +
                Dir() + Q("seen.xcu'\nexec '") + real + Q("' \"$@\"\n"))
                   .toUtf8());
    ASSERT_TRUE(
        QFile::setPermissions(Dir() + Q("suite/program/soffice"), QFileDevice::ExeOwner | QFileDevice::ReadOwner));
    qm::SetImportOfficeProgram(Dir() + Q("suite/program/soffice"), 300000);
    // A document only the suite reads; its linked picture leads nowhere.
    WriteBytes(Q("flat.xlsx"), LinkedPictureSheet(Q("http://127.0.0.1:9/none.png")));
    chosen = Dir() + Q("flat.xlsx");
    data.BtnInput->click();
    EXPECT_EQ(msgs.Texts().last(), qm::kImportDone);
    ASSERT_EQ(data.SgData->Table().LastRow(), 3);
    EXPECT_EQ(data.SgData->Table().Cell(3, 1), Q("办公用品"));
    EXPECT_NE(Bytes(Q("seen.xcu"))
                  .find("<prop oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\"><value>" + m.captured(1).toStdString() +
                        "</value></prop>"),
              std::string::npos)
        << Bytes(Q("seen.xcu"));
}
