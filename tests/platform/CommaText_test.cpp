#include "platform/CommaText.h"

#include <gtest/gtest.h>

using qm::CommaTextJoin;
using qm::CommaTextSplit;

TEST(CommaText, SplitFollowsTheClassLibraryRules) {
    struct Case {
        const char* line;
        QStringList items;
    } cases[] = {
        {"", {}},
        {" \t ", {}},
        {"a,b,c", {"a", "b", "c"}},
        {" a , b ", {"a", "b"}}, // blanks around items dropped
        {"a b", {"a", "b"}},     // a blank outside quotes ends an item
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}}, // trailing comma: one more, empty item
        {"a, ", {"a"}},    // ... but not when blanks follow it
        {",", {"", ""}},
        {"\"x, y\",z", {"x, y", "z"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"\"", {""}},
        {"\"ab\"cd", {"ab", "cd"}},            // text after the closing quote starts an item
        {"\"open, end", {"open, end"}},        // unterminated quote keeps the rest
        {"中\u3000文,b", {"中\u3000文", "b"}}, // ideographic space is text
        {"乗\\亅|,表", {"乗\\亅|", "表"}},     // GBK trail bytes "\" and "|" do not split
        {"1,出票日期,打印,945,155,0,50,10,黑体,是",
         {"1", "出票日期", "打印", "945", "155", "0", "50", "10", "黑体", "是"}},
    };
    for (const Case& c : cases) EXPECT_EQ(CommaTextSplit(QString::fromUtf8(c.line)), c.items) << c.line;
}

TEST(CommaText, JoinQuotesOnlyWhatNeedsIt) {
    struct Case {
        QStringList items;
        const char* line;
    } cases[] = {
        {{}, ""},
        {{"a", "", "b"}, "a,,b"},
        {{"中文", "黑体"}, "中文,黑体"},
        {{"Times New Roman", "a,b", "q\"q", "tab\t"}, "\"Times New Roman\",\"a,b\",\"q\"\"q\",\"tab\t\""},
        {{"中\u3000文"}, "中\u3000文"},
        {{""}, "\"\""}, // a lone empty item must read back as one item
    };
    for (const Case& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        EXPECT_EQ(CommaTextJoin(c.items), line) << c.line;
        EXPECT_EQ(CommaTextSplit(line), c.items) << c.line;
    }
}
