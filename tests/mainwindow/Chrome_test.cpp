// The main window's chrome: the system menu and its four items, the contact panels, the template
// keys and the party switches kept per template.
#include "mainwindow/ChequePage.h"
#include "mainwindow/DepositSlipPage.h"
#include "mainwindow/LoginPassword.h"
#include "mainwindow/PageBuilders.h"
#include "mainwindow/PageInputs.h"
#include "mainwindow/PageWidgets.h"
#include "mainwindow/VtLine.h"
#include "platform/Desktop.h"
#include "print/FormSoftSet.h"
#include "print/TemplateList.h"
#include "tests/common/Controls.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/mainwindow/PageOf.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using qmtest::Ctl;

namespace {

using qmtest::Q;

class ChromeTest : public qmtest::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        previousOpener = qm::SetDesktopOpener([this](const QUrl& url) {
            opened.append(url);
            return openSucceeds;
        });
        oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(Dir() + Q("home")));
        QDir().mkpath(Dir() + Q("home"));
    }
    void TearDown() override {
        qputenv("HOME", oldHome);
        qm::SetDesktopOpener(previousOpener);
        MainWindowFixture::TearDown();
    }
    // A second deposit-slip template, listed after the first.
    void AddSecondSlipTemplate() {
        TemplateModel m = qmtest::BuiltIn(3, Q("进账单类模版2"));
        m.Print.PrinterName = qm::kPdfPrinterName;
        QString error;
        ASSERT_TRUE(qm::SaveTemplate(m, m.Name, false, &error)) << error.toStdString();
        qm::IniFile ini(qm::MainSettingsPath());
        ASSERT_TRUE(ini.WriteInteger(TemplateListSection, Q("进账单类总数"), 2));
        ASSERT_TRUE(ini.WriteString(TemplateListSection, Q("进账单类1"), Q("进账单类模版")));
        ASSERT_TRUE(ini.WriteString(TemplateListSection, Q("进账单类2"), Q("进账单类模版2")));
        form->PcMain->setCurrentIndex(TForm1::pgJzd);
        editor->ShowPageTemplates(Q("进账单类模版"), 3);
        ASSERT_EQ(Ctl<QComboBox>(*form, "CmbJzdList")->count(), 2);
        ASSERT_EQ(Ctl<QComboBox>(*form, "CmbJzdList")->currentText(), Q("进账单类模版"));
    }
    void Key(int key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }

    QList<QUrl> opened;
    bool openSucceeds = true;
    std::function<bool(const QUrl&)> previousOpener;
    QByteArray oldHome;
};

// The window, with its title bar, keeps within the height of the screen's free area (offscreen:
// 800 x 600, lower than a 1366 x 768 screen less its panel), every page included.
TEST_F(ChromeTest, MainWindowFitsTheAvailableScreen) {
    form->show();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    for (int page = 0; page < form->PcMain->count(); ++page) {
        GoTo(page);
        QApplication::processEvents();
        EXPECT_LE(form->height() + 40, free.height()) << page;
        EXPECT_LE(form->width(), 1000) << page; // the pages need 976 px across: any screen from 1024 up
    }
}

// Wherever the window manager first puts it, the whole window, frame included, ends up within the
// screen's free area (offscreen: 800 x 800, narrower than the pages' 976 px: there the window keeps
// to the left edge), its height kept when it fits.
TEST_F(ChromeTest, MainWindowIsMovedWithinTheFreeArea) {
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    form->show();
    const int height = form->height();
    auto within = [&] {
        const QRect f = form->frameGeometry();
        return f.top() >= free.top() && f.bottom() <= free.bottom() && f.left() >= free.left() &&
               (f.width() > free.width() || f.right() <= free.right());
    };
    for (const QPoint at : {QPoint(free.left() + 10, free.bottom() - 100), QPoint(free.right() - 50, free.top() - 30),
                            QPoint(free.left() - 500, free.top() + 5)}) {
        form->hide();
        form->move(at);
        form->show();
        EXPECT_TRUE(QTest::qWaitFor(within, 2000)) << at.x() << "," << at.y();
        EXPECT_EQ(form->height(), height);
    }
}

TEST_F(ChromeTest, SystemMenuOffersItsFourItemsAndEachWorks) {
    form->show();
    form->BtnSoftSet->click();
    EXPECT_TRUE(form->PpmSysSet->isVisible());
    QStringList items;
    for (QAction* a : form->PpmSysSet->actions())
        if (!a->isSeparator()) items.append(a->text());
    EXPECT_EQ(items, (QStringList{Q("登录密码"), Q("软件设置"), Q("软件目录"), Q("快捷方式")}));
    form->PpmSysSet->hide();

    // 登录密码: asked twice, stored salted.
    msgs.AnswerInput(Q("abc123"));
    msgs.AnswerInput(Q("abc123"));
    form->N2->trigger();
    const QString stored = qm::IniFile(qm::MainSettingsPath()).ReadString(Q("Main"), Q("登录密码"));
    EXPECT_TRUE(qm::LoginHashMatches(stored, Q("abc123"))) << stored.toStdString();

    // 软件设置: the settings dialog, modal.
    QString shown;
    QTimer::singleShot(0, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            shown = QString::fromLatin1(w->metaObject()->className());
            w->close();
        }
    });
    form->N5->trigger();
    EXPECT_EQ(shown, Q("TFormSoftSet"));

    // 软件目录: the program folder through the desktop; a failure is reported.
    form->N7->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(AppDir()));
    openSucceeds = false;
    msgs.Clear();
    form->N7->trigger();
    ASSERT_FALSE(msgs.Empty());
    EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Error);

    // 快捷方式: numbered launchers on the desktop, and a failure reported as one.
    const QString desktop = Dir() + Q("home/Desktop/");
    ASSERT_TRUE(QDir().mkpath(desktop));
    msgs.Clear();
    form->N8->trigger();
    form->N8->trigger();
    EXPECT_TRUE(QFileInfo::exists(desktop + Q("Qilmora V8.8.desktop")));
    EXPECT_TRUE(QFileInfo::exists(desktop + Q("Qilmora V8.8(1).desktop")));
    EXPECT_EQ(msgs.Texts(),
              (QStringList{Q("快捷方式已经创建在当前用户的桌面上：") + desktop + Q("Qilmora V8.8.desktop"),
                           Q("快捷方式已经创建在当前用户的桌面上：") + desktop + Q("Qilmora V8.8(1).desktop")}));
    // A desktop entry the desktop reads: a launcher of this program.
    QFile entry(desktop + Q("Qilmora V8.8.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString entryText = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(entryText.startsWith(Q("[Desktop Entry]"))) << entryText.toStdString();
    EXPECT_TRUE(entryText.contains(Q("Type=Application"))) << entryText.toStdString();
    ASSERT_TRUE(QDir(desktop).removeRecursively());
    QFile blocker(Dir() + Q("home/Desktop"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the desktop folder should be
    blocker.close();
    msgs.Clear();
    form->N8->trigger();
    ASSERT_EQ(msgs.All().size(), 1u);
    EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Error);
    EXPECT_TRUE(msgs.Last().text.startsWith(Q("快捷方式创建失败")));
}

TEST_F(ChromeTest, ContactPanelsHintAndAnswerClicks) {
    form->StatusBMouseMove(4);
    EXPECT_EQ(form->StatusText(1), Q("点击查看软件作者的联系方式"));
    form->StatusBMouseMove(5);
    EXPECT_EQ(form->StatusText(1), Q("点击查看软件作者的QQ和电子信箱"));
    form->StatusBMouseMove(7);
    EXPECT_EQ(form->StatusText(1), Q("点击访问Qilmora软件的官方网站"));
    form->StatusBMouseMove(0);
    EXPECT_EQ(form->StatusText(1), QString());
    EXPECT_EQ(form->StatusText(2), Q("程序版本"));
    form->StatusBMouseUp(4);
    EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Information);
    EXPECT_FALSE(QApplication::clipboard()->text().isEmpty());
    form->StatusBMouseUp(7);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), Q("https"));
}

// The three links open their pages in the browser; a browser that can't be started is said.
TEST_F(ChromeTest, LinksOpenTheirPagesInTheBrowser) {
    form->show();
    for (qm::ClickLabel* link : {form->StaticText1, form->StaticText2, form->StVuravo}) {
        ASSERT_NE(link, nullptr);
        EXPECT_TRUE(link->isVisible());
        QTest::mouseClick(link, Qt::LeftButton);
    }
    ASSERT_EQ(opened.size(), 3);
    for (const QUrl& url : opened) EXPECT_EQ(url.scheme(), Q("https"));
    EXPECT_EQ(opened[1].path(), Q("/Tessarin/ModelDown.htm"));
    EXPECT_EQ(opened[1].host(), opened[0].host());
    EXPECT_NE(opened[0], opened[2]);
    EXPECT_TRUE(msgs.Empty());

    openSucceeds = false;
    QTest::mouseClick(form->StaticText2, Qt::LeftButton);
    ASSERT_EQ(msgs.All().size(), 1u);
    EXPECT_EQ(msgs.Last().text, Q("无法打开网址：") + opened.last().toString());
}

// Hovering the cheque page's batch button says what a press does now.
TEST_F(ChromeTest, BatchButtonHintFollowsItsCaption) {
    form->show();
    auto hover = [this] {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(Ctl<QPushButton>(*form, "BtnChkTsk"), &enter);
        return Ctl<QPushButton>(*form, "BtnChkTsk")->toolTip();
    };
    EXPECT_EQ(hover(), Q("保存当前票据内容,以后进行批量打印"));
    Ctl<QPushButton>(*form, "BtnChkTsk")->setText(Q("结束批打(&S)"));
    EXPECT_EQ(hover(), Q("取消或结束批量打印操作"));
}

// Five separator lines, two pixels wide, green or grey, one rising; the upright ones part the
// common buttons, the level one lies between them and the pages.
TEST_F(ChromeTest, SeparatorLinesStandBetweenTheButtonGroups) {
    form->show();
    const TVtLine* lines[] = {form->VtLine1, form->VtLine2, form->VtLine3, form->VtLine4, form->VtLine5};
    int rising = 0;
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(lines[i], nullptr);
        EXPECT_EQ(lines[i]->objectName(), QStringLiteral("VtLine%1").arg(i + 1));
        EXPECT_TRUE(lines[i]->isVisible());
        EXPECT_EQ(lines[i]->LineWidth(), 2);
        EXPECT_TRUE(lines[i]->LineColor() == QColor(0, 0x80, 0) || lines[i]->LineColor() == QColor(0x80, 0x80, 0x80));
        rising += lines[i]->LineSlope() == lsUp;
    }
    EXPECT_EQ(rising, 1);
    auto x = [this](const QWidget* w) { return w->mapTo(form.get(), QPoint(0, 0)).x(); };
    EXPECT_LT(x(form->BtnMoreData), x(form->VtLine1));
    EXPECT_LT(x(form->VtLine1), x(form->BtnLookLog));
    EXPECT_LT(x(form->BtnAllQuery), x(form->VtLine2));
    EXPECT_LT(x(form->VtLine2), x(form->BtnPrnSet));
    EXPECT_LT(x(form->BtnSoftSet), x(form->VtLine3));
    EXPECT_EQ(form->VtLine1->StartPoint().x(), form->VtLine1->EndPoint().x()); // upright
    EXPECT_EQ(form->VtLine4->StartPoint().y(), form->VtLine4->EndPoint().y()); // level
    const int y4 = form->VtLine4->mapTo(form.get(), QPoint(0, 0)).y();
    EXPECT_GT(y4, form->BtnSoftSet->mapTo(form.get(), QPoint(0, 0)).y());
    EXPECT_LT(y4, form->PcMain->mapTo(form.get(), QPoint(0, 0)).y());
}

TEST_F(ChromeTest, F9AndF8CycleTheTemplatesAndRestoreTheirPartySwitches) {
    AddSecondSlipTemplate();
    ASSERT_TRUE(qm::IniFile(qm::MainSettingsPath()).WriteBool(Q("进账单类模版2"), Q("是否打印进账出票人"), false));
    // A stepped number not yet saved is saved under its own template before the next one loads.
    Ctl<QLineEdit>(*form, "edtJZDNo")->setText(Q("J99"));
    form->NumberChanged = true;
    Key(Qt::Key_F9);
    EXPECT_EQ(qm::IniFile(qm::MainSettingsPath()).ReadString(Q("进账单类模版"), Q("票据号码")), Q("J99"));
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbJzdList")->currentText(), Q("进账单类模版2"));
    EXPECT_EQ(form->StatusText(1), Q("票据顺序:当前是第2个,共2个"));
    EXPECT_TRUE(qm::ShownRed(Ctl<qm::ClickLabel>(*form, "lbJZDLeft"))); // that template prints no left party
    EXPECT_FALSE(qmtest::PageOf<qm::DepositSlipPage>(*form).ReadJzdValues().PrintLeft);
    Key(Qt::Key_F9); // past the last: the first
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbJzdList")->currentText(), Q("进账单类模版"));
    EXPECT_EQ(form->StatusText(1), Q("票据顺序:当前是第1个,共2个"));
    EXPECT_FALSE(qm::ShownRed(Ctl<qm::ClickLabel>(*form, "lbJZDLeft")));
    Key(Qt::Key_F8); // before the first: the last
    EXPECT_EQ(Ctl<QComboBox>(*form, "CmbJzdList")->currentText(), Q("进账单类模版2"));
    EXPECT_TRUE(qm::ShownRed(Ctl<qm::ClickLabel>(*form, "lbJZDLeft")));

    // Toggled twice under that template: written 1, then 0, under its own section only.
    emit Ctl<qm::ClickLabel>(*form, "lbJZDLeft")->clicked();
    EXPECT_TRUE(qm::IniFile(qm::MainSettingsPath()).ReadBool(Q("进账单类模版2"), Q("是否打印进账出票人"), false));
    emit Ctl<qm::ClickLabel>(*form, "lbJZDLeft")->clicked();
    EXPECT_FALSE(qm::IniFile(qm::MainSettingsPath()).ReadBool(Q("进账单类模版2"), Q("是否打印进账出票人"), true));
    EXPECT_TRUE(qm::IniFile(qm::MainSettingsPath()).ReadBool(Q("进账单类模版"), Q("是否打印进账出票人"), true));
}

TEST_F(ChromeTest, F2OnThePayeeKeepsTheStubTextAndOpensItsEditor) {
    form->show();
    QApplication::setActiveWindow(form.get());
    Ctl<qm::ClickLabel>(*form, "LblChkCgSkr")->setToolTip(Q("北贸"));
    Ctl<QComboBox>(*form, "CmbChkSkr")->setFocus();
    msgs.AnswerInput(Q("北京贸易"));
    Key(Qt::Key_F2);
    EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Input);
    EXPECT_EQ(Ctl<qm::ClickLabel>(*form, "LblChkCgSkr")->toolTip(), Q("北京贸易"));
    EXPECT_TRUE(Ctl<qm::ClickLabel>(*form, "LblChkCgSkr")->font().bold());
    msgs.CancelInput();
    Ctl<QComboBox>(*form, "CmbChkUsage")->setFocus();
    Key(Qt::Key_F2);
    EXPECT_EQ(msgs.Last().text, Q("请输入支票存根的用途内容"));
    // A hint's long part is the status text, its short part the tool tip.
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtchkDate")->toolTip(), Q("双击，日期自动为今天；右击，显示日期选择窗口"));
    EXPECT_EQ(Ctl<QLineEdit>(*form, "EdtchkDate")->statusTip(), Q("格式:2006-5-1,如果想不打印日期,只要清除内容即可"));
}

} // namespace
