#include "platform/Messages.h"

#include "tests/common/ScriptedMessages.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

TEST(Messages, ScriptedHandlerRecordsAndAnswers) {
    qmtest::ScriptedMessages msgs;
    qm::ShowWarning("请输入金额");
    msgs.AnswerYes();
    EXPECT_TRUE(qm::AskYesNo("删除吗？"));
    EXPECT_FALSE(qm::AskYesNo("再删除吗？")); // unscripted: the preselected No
    msgs.AnswerInput("secret");
    QString text = "old";
    EXPECT_TRUE(qm::InputTextDialog("登录", "请输入密码", text, true));
    EXPECT_EQ(text, "secret");
    msgs.CancelInput();
    EXPECT_FALSE(qm::InputTextDialog("登录", "请输入密码", text, true));
    EXPECT_EQ(text, "secret");

    EXPECT_EQ(msgs.Texts(), (QStringList{"请输入金额", "删除吗？", "再删除吗？", "请输入密码", "请输入密码"}));
    EXPECT_EQ(msgs.All()[0].kind, qmtest::Shown::Warning);
    EXPECT_EQ(msgs.All()[0].caption, "Kelvanor");
    EXPECT_TRUE(msgs.All()[3].masked);
    EXPECT_EQ(msgs.Unscripted(), 1);
}

TEST(Messages, NestedScriptsRestoreThePreviousHandler) {
    qmtest::ScriptedMessages outer;
    {
        qmtest::ScriptedMessages inner;
        qm::ShowInformation("inner");
        EXPECT_EQ(inner.Texts(), QStringList{"inner"});
    }
    qm::ShowError("outer");
    EXPECT_EQ(outer.Texts(), QStringList{"outer"});
    EXPECT_EQ(outer.Last().kind, qmtest::Shown::Error);
}

namespace {

struct Opened {
    QString title;
    QSize size, hint;
    bool childrenInside = true;
    bool fixed = false;
};

// Runs show (which opens a modal dialog of the default handler) and measures the dialog as it opens.
Opened MeasureDefaultDialog(const std::function<void()>& show) {
    Opened o;
    QTimer::singleShot(0, [&o] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        o.title = w->windowTitle();
        o.size = w->size();
        o.hint = w->sizeHint();
        o.fixed = w->minimumSize() == w->maximumSize();
        for (QWidget* c : w->findChildren<QWidget*>())
            if (c->isVisible() && c->parentWidget() == w && !w->rect().contains(c->geometry()))
                o.childrenInside = false;
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    show();
    return o;
}

} // namespace

TEST(Messages, DefaultDialogsLeaveRoomForTheCaptionAndCutNothingOff) {
    const QFontMetrics fm(QApplication::font());
    // A title bar holds an icon and three buttons beside the caption, each a good line high, with
    // some padding: about six lines besides the caption.
    const int titleBar = fm.horizontalAdvance(qm::kMsgCaption) + 6 * fm.height();
    const Opened box = MeasureDefaultDialog([] { qm::ShowError(QStringLiteral("金额无效！")); });
    EXPECT_EQ(box.title, qm::kMsgCaption);
    EXPECT_GE(box.size.width(), titleBar);
    EXPECT_TRUE(box.childrenInside);

    const Opened question = MeasureDefaultDialog([] { qm::AskYesNo(QStringLiteral("是否保存？")); });
    EXPECT_GE(question.size.width(), titleBar);

    QString text;
    const Opened login = MeasureDefaultDialog(
        [&] { qm::InputTextDialog(qm::kMsgCaption, QStringLiteral("请输入登录密码"), text, true); });
    EXPECT_EQ(login.title, qm::kMsgCaption);
    EXPECT_GE(login.size.width(), titleBar);
    EXPECT_TRUE(login.fixed); // a fixed size around its controls: a window manager cannot cut the buttons off
    EXPECT_TRUE(login.childrenInside);
}
