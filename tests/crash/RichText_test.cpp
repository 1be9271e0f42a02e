#include "crash/core/RichText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace qm::crash;

namespace {
// Colour and weight of the character at (line, column) once Qt has read the HTML.
struct Look {
    QString colour;
    bool bold;
};
Look lookAt(const QTextDocument& doc, int line, int column) {
    QTextBlock b = doc.findBlockByNumber(line);
    QTextCursor c(b);
    c.setPosition(b.position() + column + 1);
    QTextCharFormat f = c.charFormat();
    return {f.foreground().color().name(), f.fontWeight() >= QFont::Bold};
}
} // namespace

TEST(RichText, GeneralTextKeepsTheTextAndColoursItsParts) {
    const std::string text = "Kelvanor <1.0> & co\r\nApplication:\r\n-------------------------\r\n"
                             "  1.1 Start Date      : Tue, 5 Mar 2024 <x>\r\nplain";
    QTextDocument doc;
    doc.setHtml(QString::fromStdString(GeneralTextToHTML(text)));
    QString plain = QString::fromStdString(text).replace("\r\n", "\n");
    EXPECT_EQ(doc.toPlainText(), plain);
    EXPECT_EQ(lookAt(doc, 0, 0).colour, "#006464");
    EXPECT_TRUE(lookAt(doc, 0, 0).bold);
    EXPECT_TRUE(lookAt(doc, 1, 0).bold);
    EXPECT_EQ(lookAt(doc, 2, 0).colour, "#282828");
    EXPECT_EQ(lookAt(doc, 3, 4).colour, "#0000a0");  // caption
    EXPECT_EQ(lookAt(doc, 3, 26).colour, "#000000"); // value
}

TEST(RichText, AssemblerAndCpuTexts) {
    const std::string asmText = "; TVCore.cpp line 12\r\n"
                                "0000000000401000 8B EC           mov     ebp, esp ; comment";
    QTextDocument doc;
    doc.setHtml(QString::fromStdString(AssemblerTextToHTML(asmText)));
    EXPECT_EQ(doc.toPlainText(), QString::fromStdString(asmText).replace("\r\n", "\n"));
    EXPECT_EQ(lookAt(doc, 1, 2).colour, "#a00000");
    EXPECT_TRUE(lookAt(doc, 1, 16).bold);
    EXPECT_EQ(lookAt(doc, 1, 50).colour, "#505050");

    const std::string cpu =
        "Registers:\r\nEAX: 00000001   EDI: 00000002\r\n"
        "0012FF00: 00000000   00401000: 55 8B EC 83 EC 10 53 56 57 8B 7D 08 85 FF 74 05  U.....SVW.}...t.";
    doc.setHtml(QString::fromStdString(CPUTextToHTML(cpu)));
    EXPECT_EQ(doc.toPlainText(), QString::fromStdString(cpu).replace("\r\n", "\n"));
    EXPECT_TRUE(lookAt(doc, 0, 0).bold);
    EXPECT_EQ(lookAt(doc, 1, 0).colour, "#0000a0");
    EXPECT_EQ(lookAt(doc, 1, 6).colour, "#000000");
    EXPECT_EQ(lookAt(doc, 2, 32).colour, "#0000a0");
    EXPECT_EQ(lookAt(doc, 2, 82).colour, "#a00000");
}
