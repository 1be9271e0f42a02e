// Pictures of every crash dialog with Chinese texts, taken under Xvfb on the xcb platform and
// written by our PNG writer; pngcheck and QImage check them. They stay in
// artefacts/crash_dialogs/ of the test's working folder to be looked at.
#include "Outside.h"
#include "crash/core/Options.h"
#include "crash/ui/CrashDialogs.h"
#include "crash/ui/Screenshot.h"
#include "crash/ui/SendProgressWindow.h"
#include "tests/common/TempDir.h"

#include <QApplication>
#include <QTabWidget>
#include <QThread>
#include <filesystem>
#include <unistd.h>

using namespace qm::crash;

namespace {

// Each pair's number is the text slot handed to SetText, so every label the dialogs show comes
// from this table.
void ChineseTexts(TTrivaneModuleOptions& o) {
    const std::pair<int, const char*> texts[] = {
        {2, "错误。"},
        {3, "发生错误"},
        {4, "程序运行时发生错误。\r\n请阅读以下信息了解详情。"},
        {5, "常规"},
        {6, "常规信息"},
        {7, "调用栈"},
        {8, "调用栈信息"},
        {9, "模块"},
        {10, "模块信息"},
        {11, "进程"},
        {12, "进程信息"},
        {13, "汇编"},
        {14, "汇编信息"},
        {15, "CPU"},
        {16, "CPU 信息"},
        {17, "确定(&O)"},
        {18, "终止(&T)"},
        {19, "重新启动(&R)"},
        {20, "详细信息(&D)"},
        {21, "帮助(&H)"},
        {22, "通过互联网发送此错误(&S)"},
        {23, "附加屏幕截图(&A)"},
        {24, "复制到剪贴板(&C)"},
        {25, "转到支持页面"},
        {26, "程序遇到问题，给您带来不便，敬请谅解。"},
        {27, "重新启动程序。"},
        {28, "终止程序。"},
        {29, "请告诉我们这个问题。"},
        {30, "我们已生成一份错误报告，您可以发送给我们。我们将对这份报告保密并匿名处理。"},
        {31, "要查看错误报告包含哪些数据，"},
        {32, "请点击这里。"},
        {33, "问题发生时您在做什么（可选）？"},
        {34, "电子邮件地址（可选）："},
        {35, "发送错误报告(&S)"},
        {36, "不发送(&D)"},
        {92, "地址"},
        {93, "模块"},
        {94, "单元"},
        {95, "类"},
        {96, "过程/方法"},
        {97, "行"},
        {110, "发送。"},
        {123, "请求"},
        {124, "请描述重现该错误的步骤："},
        {125, "确定(&O)"},
        {126, "句柄"},
        {127, "名称"},
        {128, "描述"},
        {129, "版本"},
        {130, "大小"},
        {131, "修改时间"},
        {132, "路径"},
        {133, "编号"},
        {134, "名称"},
        {135, "描述"},
        {136, "版本"},
        {137, "内存"},
        {138, "优先级"},
        {139, "线程数"},
        {140, "路径"}};
    for (auto [i, t] : texts) o.SetText(i, t);
}

// Events are pumped for about 200 ms (20 rounds of 10 ms) so the window is laid out and painted
// before it is grabbed. The ASSERT returns only from this helper, not from the test.
void Shoot(QWidget* w, const std::filesystem::path& dir, const std::string& name) {
    w->show();
    w->raise();
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    ASSERT_TRUE(SaveScreenshotToFile((dir / (name + ".png")).string(), w->grab().toImage())) << name;
    w->hide();
}

} // namespace

// Runs in the child under Xvfb only (started by the test below).
TEST(DialogShotsChild, DISABLED_Shoot) {
    // The folder comes from the parent test through the environment.
    std::filesystem::path dir = std::getenv("QM_DIALOG_SHOTS");
    // The parent sets the xcb platform. Checking it here keeps pictures from an offscreen platform
    // from passing as real ones.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    TTrivaneModuleOptions o;
    ChineseTexts(o);
    o.Set(&ModuleOptionsData::WebSendMode, uint8_t(1));
    o.Set(&ModuleOptionsData::LogSet, uint8_t(0x32));
    o.Set(&ModuleOptionsData::TerminateType, uint8_t(2));
    o.Set(&ModuleOptionsData::SupportPageAddress, std::string("https://support.example.com/"));
    CrashDialogData d;
    // The ini file path points into the picture folder, so anything the dialog writes stays beside
    // the shots.
    d.IniFile = (dir / "TrivaneLog.ini").string();
    d.ExceptionMessage = "访问冲突：地址 0000000000401000 处读取地址 0000000000000000。";
    d.ExceptionsHandled = 5;
    d.GeneralText =
        "Qilmora银行票据支票打印软件\r\nApplication:\r\n-------------\r\n  1.1 Start Date : 2024-03-05 07:08:09\r\n";
    d.AssemblerText = "; qilmora\r\n00401000 push    ebp  <-- EXCEPTION\r\n";
    d.CPUText = "Registers:\r\nRAX: 0000000000000000\r\n";
    d.CallStack = {{true, 1, "主线程：ID=4242；优先级=0；类=", {}, 3},
                   {false, 0, "", {"00401000", "qilmora", "main.cpp", "Printer", "draw", "12[3]"}, 3},
                   {false, 0, "", {"00401020", "qilmora", "main.cpp", "", "main", "40[0]"}, 3}};
    d.Modules = {{"00400000", "qilmora", "票据打印", "1.0.0", "2 Kb", "2024-03-05 07:08:09", "/opt/qilmora", 2}};
    d.Processes = {{"4242", "qilmora", "", "1.0.0", "12 Mb", "正常", "3", "/opt/qilmora"}};
    CrashDialogState st;
    st.Send = true;
    st.AttachScreenshot = true;
    CrashDialogEvents ev;
    {
        // Each dialog lives in its own scope, so it is destroyed before the next one is built.
        SimpleCrashDialog s(d, o, st, ev);
        Shoot(&s, dir, "classic");
    }
    // The detailed dialog is built after the dialog options are changed, so it picks them up.
    o.Set(&ModuleOptionsData::ExceptionDialogOptions, uint16_t(0x018F | kCopyShown));
    {
        DetailedCrashDialog s(d, o, st, ev);
        Shoot(&s, dir, "detailed_compact");
    }
    // These flags are added before the six tab shots.
    o.Set(&ModuleOptionsData::LogSet, uint8_t(0x32 | kLogModulesAndProcesses | kLogInstructionListing));
    for (int tab = 0; tab < 6; ++tab) {
        // ShownAgain is set again before each dialog is built.
        st.ShownAgain = true;
        DetailedCrashDialog s(d, o, st, ev);
        // Each of the six pages is brought to the front through the tab widget named "tabs".
        s.findChild<QTabWidget*>("tabs")->setCurrentIndex(tab);
        Shoot(&s, dir, "detailed_page" + std::to_string(tab));
    }
    {
        ReproduceDialog r(o, &st);
        Shoot(&r, dir, "reproduce");
    }
    {
        SendProgressDialog p(o, true);
        p.SetStatus("正在连接服务器……");
        p.SetProgress(40);
        Shoot(&p, dir, "send_progress");
    }
    {
        // The window the report helper shows while it delivers.
        SendProgressWindow w(true);
        // Status and progress go through the window's sink, and events are pumped once so they
        // reach the window before Shoot.
        auto sink = w.Sink();
        sink.Status("第 1/1 封：正在发送邮件……");
        sink.Position(60);
        QApplication::processEvents();
        Shoot(&w, dir, "send_window");
    }
}

// This runs its own executable under a private Xvfb, with only the disabled child test. It then
// checks each of the eleven pictures with pngcheck and QImage.
TEST(DialogShotsOutside, EveryDialogUnderXvfb) {
    REQUIRE_TOOL("command -v Xvfb && command -v pngcheck");
    std::filesystem::path dir = std::filesystem::current_path() / "artefacts" / "crash_dialogs";
    // Old pictures are removed first, so a child that writes nothing cannot pass on files left
    // from an earlier run.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    char self[4096] = {};
    // One byte is held back, so the zero-filled buffer stays terminated after readlink.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    int rc = 0;
    // The xcb platform plugin leaves a D-Bus allocation behind at exit; not ours.
    std::string out =
        crashtest::Shell("ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 QT_QPA_PLATFORM=xcb QM_DIALOG_SHOTS='" +
                             dir.string() + "' " + qmtest::PrivateXvfbShell("1280x1024x24") + "'" + self +
                             "' --gtest_also_run_disabled_tests --gtest_filter=DialogShotsChild.* 2>&1",
                         &rc);
    ASSERT_EQ(rc, 0) << out;
    for (std::string name :
         {"classic", "detailed_compact", "detailed_page0", "detailed_page1", "detailed_page2", "detailed_page3",
          "detailed_page4", "detailed_page5", "reproduce", "send_progress", "send_window"}) {
        std::string file = (dir / (name + ".png")).string();
        std::string check = crashtest::Shell("pngcheck '" + file + "' 2>&1", &rc);
        EXPECT_EQ(rc, 0) << check;
        // QImage must also load the file, as a second reader besides pngcheck.
        QImage img(QString::fromStdString(file));
        ASSERT_FALSE(img.isNull()) << name;
        EXPECT_GT(img.width(), 100) << name;
        // Something is drawn: more than a few colours.
        QSet<QRgb> colours;
        // Every third pixel in each direction is sampled. More than four distinct colours means
        // more than a blank window was captured.
        for (int y = 0; y < img.height(); y += 3)
            for (int x = 0; x < img.width(); x += 3) colours.insert(img.pixel(x, y));
        EXPECT_GT(colours.size(), 4) << name;
    }
}
