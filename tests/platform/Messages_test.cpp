#include "platform/Messages.h"

#include "tests/common/ScriptedMessages.h"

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
