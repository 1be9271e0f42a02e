/*
 * Tests the software settings dialog TFormSoftSet against Tessarin.ini in a temporary program
 * folder. LoadSoftSettings reads five global settings, and the dialog shows them when it is shown.
 * Its save button writes them to the Main section and updates the globals at once. Cancel or a
 * failed write leaves both the file and the globals untouched. The fixture restores the globals
 * after each test, because they are shared by the whole process.
 */
#include "platform/Folders.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "print/FormSoftSet.h"
#include "print/ShareU.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

class SoftSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program folder must be set before LoadSoftSettings runs, so that the settings come
        // from the temporary directory.
        qm::SetProgramDirForTesting(QString::fromStdString(dir.str()));
        // The five globals are saved here and put back in TearDown, because loading and the dialog
        // change them for every later test.
        saved = {JedxType, MinFontSize, EnDateStyle, DateDxType, IsDirectPrint};
    }
    void TearDown() override {
        JedxType = saved.jedx;
        MinFontSize = saved.minFont;
        EnDateStyle = saved.enDate;
        DateDxType = saved.dateDx;
        IsDirectPrint = saved.direct;
        qm::SetProgramDirForTesting(QString());
    }
    std::filesystem::path Ini() const { return dir.path() / "Tessarin.ini"; }
    QString Value(const char* key) const {
        return qm::IniFile(QString::fromStdString(Ini().string()))
            .ReadString(QStringLiteral("Main"), QString::fromUtf8(key), QStringLiteral("<none>"));
    }

    struct Saved {
        int jedx, minFont, enDate;
        bool dateDx, direct;
    } saved{};
    qmtest::TempDir dir;
    qmtest::ScriptedMessages msgs;
};

} // namespace

TEST_F(SoftSetTest, EmptyFileGivesTheDefaultsAndSavingWritesAllFiveKeepingOtherLines) {
    // Other sections and keys of the file must survive the save untouched.
    const std::string before =
        qm::ToGbk(QStringLiteral("[Main]\r\n登录密码=abc\r\n\r\n[模版列表]\r\n支票类=2\r\n")).toStdString();
    // The file is GBK-encoded, as the program reads it, and holds an unrelated key in Main plus a
    // second section, so the save must change only its five keys.
    dir.write("Tessarin.ini", before);
    qm::LoadSoftSettings();

    TFormSoftSet dialog;
    dialog.show(); // runs FormShow
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("软件设置"));
    EXPECT_EQ(dialog.CmbJedxType->currentIndex(), 0);
    EXPECT_FALSE(dialog.ChbDateDxType->isChecked());
    // With nothing stored, the minimum font size defaults to 6 and the other settings to 0 or
    // unchecked.
    EXPECT_EQ(dialog.SeMinFontSize->value(), 6);
    EXPECT_EQ(dialog.CmbEnDateStyle->currentIndex(), 0);
    EXPECT_FALSE(dialog.ChbIsDirectPrint->isChecked());

    dialog.CmbJedxType->setCurrentIndex(1);
    dialog.ChbDateDxType->setChecked(true);
    dialog.SeMinFontSize->setValue(9);
    dialog.CmbEnDateStyle->setCurrentIndex(1);
    // Direct print stays unchecked, so the file must store 0 for it.
    dialog.ChbIsDirectPrint->setChecked(false);
    dialog.BtnSoftSetClick();

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("设置保存完成")});
    EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Information);
    EXPECT_EQ(Value("金额大写类型"), QStringLiteral("1"));
    EXPECT_EQ(Value("日期大写加零"), QStringLiteral("1"));
    EXPECT_EQ(Value("自动缩小时最小字号"), QStringLiteral("9"));
    EXPECT_EQ(Value("日期小写格式"), QStringLiteral("1"));
    EXPECT_EQ(Value("是否直接打印"), QStringLiteral("0"));
    EXPECT_EQ(Value("登录密码"), QStringLiteral("abc"));
    // The raw file is decoded to check that the other section survives unchanged, CRLF line ends
    // included.
    const QString text = qm::FromGbk(QByteArray::fromStdString(qmtest::TempDir::read(Ini())));
    EXPECT_TRUE(text.contains(QStringLiteral("[模版列表]\r\n支票类=2\r\n")));
    // Effective at once, without a restart.
    EXPECT_EQ(JedxType, 1);
    EXPECT_TRUE(DateDxType);
    EXPECT_EQ(MinFontSize, 9);
    EXPECT_EQ(EnDateStyle, 1);
    EXPECT_FALSE(IsDirectPrint);
}

TEST_F(SoftSetTest, StoredValuesAreShownAndTheSizeStaysInRange) {
    dir.write("Tessarin.ini",
              "[Main]\r\n\xd7\xd4\xb6\xaf\xcb\xf5\xd0\xa1\xca\xb1\xd7\xee\xd0\xa1\xd7\xd6\xba\xc5=12\r\n"
              "\xca\xc7\xb7\xf1\xd6\xb1\xbd\xd3\xb4\xf2\xd3\xa1=1\r\n"); // 自动缩小时最小字号, 是否直接打印
    qm::LoadSoftSettings();
    TFormSoftSet dialog;
    dialog.FormShow();
    EXPECT_EQ(dialog.SeMinFontSize->value(), 12);
    EXPECT_TRUE(dialog.ChbIsDirectPrint->isChecked());
    // The spin box clamps to the range 2 to 40, so 41 becomes 40 and 1 becomes 2.
    dialog.SeMinFontSize->setValue(41);
    EXPECT_EQ(dialog.SeMinFontSize->value(), 40);
    dialog.SeMinFontSize->setValue(1);
    EXPECT_EQ(dialog.SeMinFontSize->value(), 2);
}

TEST_F(SoftSetTest, CancelKeepsFileAndSettings) {
    dir.write("Tessarin.ini", "[Main]\r\nX=1\r\n");
    qm::LoadSoftSettings();
    TFormSoftSet dialog;
    dialog.show();
    dialog.CmbJedxType->setCurrentIndex(1);
    dialog.ChbIsDirectPrint->setChecked(true);
    dialog.BtnCancel->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The file's bytes are compared whole, so cancel must not rewrite it at all.
    EXPECT_EQ(qmtest::TempDir::read(Ini()), "[Main]\r\nX=1\r\n");
    EXPECT_EQ(JedxType, 0);
    EXPECT_FALSE(IsDirectPrint);
    EXPECT_TRUE(msgs.Empty());
}

TEST_F(SoftSetTest, FailedSaveIsReportedAndChangesNothing) {
    // A directory at the settings path makes both the read at loading and the write on saving
    // fail.
    std::filesystem::create_directory(Ini()); // the settings file cannot be written
    qm::LoadSoftSettings();
    TFormSoftSet dialog;
    dialog.show();
    dialog.CmbJedxType->setCurrentIndex(1);
    dialog.BtnSoftSetClick();
    // The settings file that could not be read was reported once, at loading; then the save.
    ASSERT_EQ(msgs.All().size(), 2u);
    EXPECT_TRUE(msgs.All().front().text.contains(QStringLiteral("没有读取"))) << msgs.All().front().text.toStdString();
    EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Error);
    EXPECT_NE(msgs.Last().text, QStringLiteral("设置保存完成"));
    // After the failed save the dialog stays open and the global keeps its old value.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(JedxType, 0);
}
