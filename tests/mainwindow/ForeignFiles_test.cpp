// A program folder that several clerks share: folders, records, tables and the settings file that
// another account made before this clerk's first start are refused (named with their owner), never
// used as they are; the clerk's own settings file is made owner-only at start. The tests run as
// root and give the planted files to the account "nobody".
#include "mainwindow/ChequePage.h"
#include "tests/common/Controls.h"
#include "tests/common/Outside.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/mainwindow/PageOf.h"

#include "mainwindow/BatchFiles.h"
#include "platform/TableFile.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

// Its own names, apart from those of the files compiled with it in one batch.
namespace foreign_files_test {

namespace {

using qmtest::Ctl;
using qmtest::Q;

struct OtherAccount {
    uid_t uid = 0;
    gid_t gid = 0;
    QString name;
};

// The second account; none when the tests can't give files away (not root).
std::optional<OtherAccount> Nobody() {
    if (::geteuid() != 0) return std::nullopt;
    const passwd* pw = ::getpwnam("nobody");
    if (!pw) return std::nullopt;
    return OtherAccount{pw->pw_uid, pw->pw_gid, QString::fromLocal8Bit(pw->pw_name)};
}

#define REQUIRE_OTHER_ACCOUNT(account)                                                                                 \
    const std::optional<OtherAccount> account = Nobody();                                                              \
    if (!account) {                                                                                                    \
        if (qmtest::InCI()) FAIL() << "the test needs root and the account nobody";                                    \
        GTEST_SKIP() << "needs root and the account nobody";                                                           \
    }

mode_t ModeBits(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

uid_t OwnerOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

// What another account leaves: a file or folder of its own with the mode it chose.
void GiveAway(const QString& path, const OtherAccount& to, mode_t mode) {
    const QByteArray p = QFile::encodeName(path);
    ASSERT_EQ(::chown(p.constData(), to.uid, to.gid), 0) << path.toStdString();
    ASSERT_EQ(::chmod(p.constData(), mode), 0) << path.toStdString();
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ForeignFiles : public qmtest::MainWindowFixture {
protected:
    void SetUp() override {
        // The window is made in each test, after the other account has been at the folder.
        qm::SetProgramDirForTesting(Dir());
        QDir(Dir()).mkpath(Q("pdf"));
        qm::SetPdfOutputPath(Dir() + Q("pdf/"));
        KhdwList.clear();
        ASSERT_TRUE(qm::IniFile(qm::MainSettingsPath()).WriteBool(Q("Main"), Q("是否直接打印"), true));
        qm::EnsureDir(qm::TemplateDir());
        TemplateModel m = qmtest::BuiltIn(0, Q("支票类模版"));
        m.Print.PrinterName = qm::kPdfPrinterName;
        m.Print.PaperSize = 0;
        m.Print.FeedDirection = 1;
        QString error;
        ASSERT_TRUE(qm::SaveTemplate(m, m.Name, false, &error)) << error.toStdString();
        qm::ForgetTablesForTesting();
        qm::IniFile::ClearCache();
    }
    void StartWindow() {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        editor = std::make_unique<TFormSet>(form.get(), form.get());
        FormSet = editor.get();
        data = std::make_unique<TFrmData>(form.get());
        FrmData = data.get();
        data->Host = form.get();
    }
    void PressPrintCheque() {
        Ctl<QLineEdit>(*form, "EdtchkDate")->setText(FormatShortDate(QDate::currentDate()));
        Ctl<QComboBox>(*form, "CmbChkSkr")->setEditText(Q("1")); // the first unit by its number
        qmtest::PageOf<qm::ChequePage>(*form).CmbChkSkrExit();
        Ctl<QLineEdit>(*form, "EdtChkXxJe")->setText(Q("100.00"));
        Ctl<QPushButton>(*form, "BtnChkPrn")->click();
    }
    QString RecordFile() const { return PrintRecordFileName(Q("支票类模版"), QDate::currentDate().year()); }
};

// Another account made the record and batch folders (open to all) and an empty record file before
// the clerk's first start, and put a counterpart table of its own beside the program.
TEST_F(ForeignFiles, FoldersRecordsAndTablesOfAnotherAccountAreRefusedAndNamed) {
    REQUIRE_OTHER_ACCOUNT(other);
    const QString records = Dir() + Q("打印记录"), batches = Dir() + Q("批打数据");
    ASSERT_TRUE(QDir().mkpath(records));
    ASSERT_TRUE(QDir().mkpath(batches));
    GiveAway(records, *other, 0777);
    GiveAway(batches, *other, 0777);
    ASSERT_TRUE(WriteBytes(RecordFile(), QByteArray()));
    GiveAway(RecordFile(), *other, 0666);
    const QString table = Dir() + Q("往来单位数据.txt");
    const QStringList planted = {qmtest::Line({Q("冒名公司"), Q("冒"), Q("6666"), Q("冒名银行"), Q("X01")})};
    ASSERT_TRUE(qm::WriteGbkLines(table, planted));
    GiveAway(table, *other, 0666);
    const QByteArray tableBytes = FileBytes(table);
    qm::ForgetTablesForTesting();

    StartWindow();
    // The clerk is told which folders and files, and whose they are.
    const QString all = msgs.Texts().join(Q("|"));
    for (const QString& named : {records, batches, table})
        EXPECT_TRUE(all.contains(QDir::toNativeSeparators(named))) << all.toStdString();
    EXPECT_GE(all.count(Q("另一个用户（%1）").arg(other->name)), 3) << all.toStdString();
    // The planted table fills nothing.
    EXPECT_FALSE(KhdwList.join(Q("\n")).contains(Q("冒名"))) << KhdwList.join(Q("\n")).toStdString();
    for (int i = 0; i < Ctl<QComboBox>(*form, "CmbChkSkr")->count(); ++i)
        EXPECT_FALSE(Ctl<QComboBox>(*form, "CmbChkSkr")->itemText(i).contains(Q("冒名")));

    // The cheque is not printed: its record would go where the other account reads it.
    msgs.Clear();
    PressPrintCheque();
    EXPECT_TRUE(Pdfs().isEmpty()) << Pdfs().join(' ').toStdString();
    ASSERT_FALSE(msgs.Empty());
    EXPECT_TRUE(msgs.Texts().join(Q("|")).contains(other->name)) << msgs.Texts().join(Q("|")).toStdString();
    EXPECT_TRUE(FileBytes(RecordFile()).isEmpty());
    // A batch line, a saved batch and a table line are refused as well; nothing was changed.
    QString error;
    EXPECT_FALSE(qm::AppendTskLine(Q("支票类模版"), Q("\"100.00\",\"密码\""), &error));
    EXPECT_TRUE(error.contains(other->name)) << error.toStdString();
    EXPECT_FALSE(qm::SaveTskRows(qm::TskFileName(Q("支票类模版")), {{Q("密码")}}, &error));
    EXPECT_TRUE(error.contains(other->name)) << error.toStdString();
    EXPECT_TRUE(QDir(batches).isEmpty());
    EXPECT_FALSE(qm::AppendTableLine(table, Q("\"新单位\""), &error));
    EXPECT_EQ(FileBytes(table), tableBytes);
    EXPECT_EQ(ModeBits(records), 0777u);
    EXPECT_EQ(OwnerOf(records), other->uid);
    EXPECT_EQ(OwnerOf(RecordFile()), other->uid);
}

// Folders of the clerk's own that an earlier version left open, and a record file the clerk owns,
// are used (and made owner-only); one file of the other account inside the clerk's folder is not.
TEST_F(ForeignFiles, OwnFoldersAreUsedAndAForeignFileInsideIsNot) {
    REQUIRE_OTHER_ACCOUNT(other);
    const QString records = Dir() + Q("打印记录");
    ASSERT_TRUE(QDir().mkpath(records));
    ASSERT_EQ(::chmod(QFile::encodeName(records).constData(), 0755), 0);
    const QString batch = qm::TskFileName(Q("支票类模版"));
    ASSERT_TRUE(QDir().mkpath(Dir() + Q("批打数据")));
    ASSERT_TRUE(WriteBytes(batch, qm::ToGbk(Q("\"冒名公司\",\"999.00\"\r\n"))));
    GiveAway(batch, *other, 0666);

    StartWindow();
    EXPECT_TRUE(msgs.Empty()) << msgs.Texts().join(Q("|")).toStdString();
    EXPECT_EQ(ModeBits(records), 0700u);
    PressPrintCheque();
    EXPECT_EQ(Pdfs().size(), 1);
    EXPECT_EQ(Records(Q("支票类模版")).size(), 1);
    EXPECT_EQ(ModeBits(RecordFile()), 0600u);
    EXPECT_EQ(OwnerOf(RecordFile()), ::geteuid());

    QList<QStringList> rows;
    QString error;
    EXPECT_FALSE(qm::LoadTskRows(batch, rows, &error));
    EXPECT_TRUE(error.contains(Q("另一个用户（%1）").arg(other->name))) << error.toStdString();
    EXPECT_TRUE(rows.isEmpty());
}

// The settings file (it holds the login digest): another account's is not read, whatever it says,
// and never written; the clerk's own, left readable by an earlier version, is made owner-only at start.
TEST_F(ForeignFiles, SettingsFileOfAnotherAccountIsNotReadAndOwnIsMadeOwnerOnly) {
    REQUIRE_OTHER_ACCOUNT(other);
    const QString ini = qm::MainSettingsPath();
    ASSERT_EQ(::chmod(QFile::encodeName(ini).constData(), 0644), 0);
    StartWindow();
    EXPECT_EQ(ModeBits(ini), 0600u);
    EXPECT_TRUE(IsDirectPrint);
    FrmData = nullptr;
    data.reset();
    FormSet = nullptr;
    editor.reset();
    Form1 = nullptr;
    form.reset();

    ASSERT_TRUE(WriteBytes(ini, qm::ToGbk(Q("[Main]\r\n登录密码=planted\r\n是否直接打印=0\r\n"))));
    GiveAway(ini, *other, 0666);
    const QByteArray before = FileBytes(ini);
    qm::IniFile::ClearCache();
    StartWindow();
    EXPECT_TRUE(form->LoginHash.isEmpty());
    const QString all = msgs.Texts().join(Q("|"));
    EXPECT_TRUE(all.contains(QDir::toNativeSeparators(ini)) && all.contains(Q("另一个用户（%1）").arg(other->name)))
        << all.toStdString();
    form->FormDestroy(); // the settings the program saves on leaving
    EXPECT_EQ(FileBytes(ini), before);
    EXPECT_EQ(OwnerOf(ini), other->uid);
    EXPECT_EQ(ModeBits(ini), 0666u);
}

// The template folder and its files: the printer, the currency sign and the field positions decide
// where the clerk's cheques go and what is on them. Another account's folder (or a link to one),
// or its settings or field table inside the clerk's folder, is refused naming it and its owner;
// the template then has the built-in fields and default settings, and nothing of it is written.
TEST_F(ForeignFiles, TemplateFolderAndFilesOfAnotherAccountAreRefusedAndNamed) {
    REQUIRE_OTHER_ACCOUNT(other);
    enum Plant { Folder, LinkToFolder, SettingsFile, FieldTable };
    const struct {
        const char* name;
        Plant plant;
    } cases[] = {
        {"the folder, open to all", Folder},
        {"a link to its folder", LinkToFolder},
        {"the template's settings", SettingsFile},
        {"the template's field table", FieldTable},
    };
    const QString name = Q("支票类模版"), templates = QDir::cleanPath(qm::TemplateDir());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp(); // the clerk's own template, printing to PDF
        // The other account's template: another queue, another currency, every field 4 mm to the right.
        TemplateModel planted = qmtest::BuiltIn(0, Q("planted"));
        planted.Print.PrinterName = Q("别人的打印机");
        planted.Print.CurrencySign = Q("US$");
        for (TTemplateFieldRow& row : planted.Rows) row[3] = QString::number(row[3].toInt() + 40);
        QString error;
        ASSERT_TRUE(qm::SaveTemplate(planted, planted.Name, false, &error)) << error.toStdString();
        const QStringList plantedLines = qm::TemplateFieldLines(planted);
        QStringList moved;
        if (c.plant != FieldTable) moved << qm::TemplateIniPath(name);
        if (c.plant != SettingsFile) moved << qm::TemplateSetPath(name);
        for (const QString& to : moved) {
            ASSERT_TRUE(QFile::remove(to));
            ASSERT_TRUE(QFile::rename(
                qm::ChangeFileExt(qm::TemplateSetPath(Q("planted")), Q(".") + QFileInfo(to).suffix()), to));
            GiveAway(to, *other, 0666);
        }
        QString named = moved.value(0);
        if (c.plant == Folder || c.plant == LinkToFolder) {
            named = templates;
            if (c.plant == LinkToFolder) {
                ASSERT_TRUE(QFile::rename(templates, Dir() + Q("theirs")));
                ASSERT_TRUE(QFile::link(Dir() + Q("theirs"), templates));
            }
            GiveAway(c.plant == LinkToFolder ? Dir() + Q("theirs") : templates, *other, 0777);
        }
        QMap<QString, QByteArray> before;
        for (const QString& path : moved) before[path] = FileBytes(path);
        qm::IniFile::ClearCache();

        StartWindow();
        const QString all = msgs.Texts().join(Q("|"));
        EXPECT_TRUE(all.contains(QDir::toNativeSeparators(named))) << all.toStdString();
        EXPECT_TRUE(all.contains(c.plant == LinkToFolder ? Q("链接") : Q("另一个用户（%1）").arg(other->name)))
            << all.toStdString();
        const TemplateModel& used = editor->Model();
        EXPECT_EQ(used.Name, name);
        EXPECT_NE(used.Print.PrinterName, planted.Print.PrinterName);
        EXPECT_EQ(used.Print.CurrencySign, Q("￥"));
        EXPECT_NE(qm::TemplateFieldLines(used), plantedLines);
        // Leaving (the settings saved) and saving the template write nothing into the other account's files.
        editor->SaveTemplate(name, false);
        form->FormDestroy();
        for (const QString& path : moved) EXPECT_EQ(FileBytes(path), before[path]) << path.toStdString();
        FrmData = nullptr;
        data.reset();
        FormSet = nullptr;
        editor.reset();
        Form1 = nullptr;
        form.reset();
        msgs.Clear();
        if (c.plant == LinkToFolder) {
            ASSERT_TRUE(QFile::remove(templates));
        }
        ASSERT_TRUE(QDir(c.plant == LinkToFolder ? Dir() + Q("theirs") : templates).removeRecursively());
    }
}

// Another account's lock beside the clerk's table, held for ever: the clerk's save is refused
// naming it, instead of waiting for that account.
TEST_F(ForeignFiles, TableLockOfAnotherAccountIsRefusedNotWaitedFor) {
    REQUIRE_OTHER_ACCOUNT(other);
    const QString table = Dir() + Q("往来单位数据.txt");
    const QString lock = Dir() + Q(".往来单位数据.txt.lock");
    ASSERT_TRUE(WriteBytes(lock, QByteArray()));
    GiveAway(lock, *other, 0666);
    // Held as that account's process would hold it: on an open file of its own.
    const int held = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    QString error;
    EXPECT_FALSE(qm::AppendTableLine(table, Q("\"新单位\""), &error));
    EXPECT_TRUE(error.contains(lock) && error.contains(Q("另一个用户（%1）").arg(other->name))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(table));
    ::close(held);
}

} // namespace

} // namespace foreign_files_test
#undef REQUIRE_OTHER_ACCOUNT
