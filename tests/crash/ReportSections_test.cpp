/*
 * Tests how the end of a report's numbered general sections is found and how new sections are
 * inserted there in several copies at once. GeneralSectionsEnd gives the offset of the blank line
 * before the first non-general title and reports the last section number it saw.
 * ReportSectionWriter edits every copy in step and numbers new sections from one past that.
 */
#include "crash/ui/ReportSections.h"

#include <gtest/gtest.h>

using namespace qm::crash;

namespace {

// Two general sections, the second with a continuation line, followed by the call stack title.
const std::string kReport = "TrivaneLog 6.0.24\r\n\r\n"
                            "Application:\r\n-----------\r\n  1.1 Start Date : x\r\n  1.2 Name       : y\r\n\r\n"
                            "User:\r\n-----\r\n  2.1 Privileges : a\r\n                   b\r\n\r\n"
                            "Call Stack Information:\r\n-----------------------\r\n|Address |Module |\r\n";

} // namespace

TEST(ReportSections, GeneralSectionsEndAfterTheirLastItem) {
    int last = -1;
    size_t end = GeneralSectionsEnd(kReport, &last);
    EXPECT_EQ(last, 2);
    // The end offset points at the blank line before the next title, so text inserted there keeps
    // the separation.
    EXPECT_EQ(kReport.substr(end, 6), "\r\n\r\nCa");
    // Without a call stack the listing title ends them too.
    const std::string noStack = "TrivaneLog 6.0.24\r\n\r\nApplication:\r\n---\r\n  1.1 Name: y\r\n\r\n"
                                "Assembler:\r\n----------\r\n0040 mov\r\n";
    end = GeneralSectionsEnd(noStack, &last);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(noStack.substr(end, 6), "\r\n\r\nAs");
}

TEST(ReportSections, SectionsGoAfterTheGeneralOnesInEveryCopy) {
    std::string a = kReport, b = kReport;
    // The copies differ in length, so each one needs its own insertion offset.
    b.insert(b.find("  1.2"), "  1.9 Email: someone@example.com\r\n"); // a copy whose email line differs
    ReportSectionWriter w({&a, &b});
    // Two general sections exist, so the next number is 3.
    ASSERT_EQ(w.NextSection(), 3);
    w.InsertReportSection(w.NextSection(), "Reproduce", "clicked print\r\ntwice");
    // An empty text and an empty list are skipped without using a number: Custom gets 4, and the
    // final NextSection is 5.
    w.InsertReportSection(w.NextSection(), "Empty", "");
    // Each list entry is split at "=" with surrounding spaces trimmed, which gives items 4.1 Key
    // and 4.2 Other.
    w.InsertReportListSection(w.NextSection(), "Custom", {" Key = value ", "Other=2"});
    w.InsertReportListSection(w.NextSection(), "None", {});
    for (const std::string* t : {&a, &b}) {
        size_t repro = t->find("\r\n\r\nReproduce:\r\n");
        size_t custom = t->find("\r\n\r\nCustom:\r\n");
        size_t stack = t->find("\r\n\r\nCall Stack Information:");
        ASSERT_NE(repro, std::string::npos);
        ASSERT_NE(custom, std::string::npos);
        EXPECT_GT(repro, t->find("  2.1 Privileges"));
        EXPECT_LT(repro, custom);
        EXPECT_LT(custom, stack);
        EXPECT_NE(t->find("  3.1 Reproduce"), std::string::npos);
        EXPECT_NE(t->find(" twice"), std::string::npos);
        EXPECT_NE(t->find("  4.1 Key"), std::string::npos);
        EXPECT_NE(t->find(": value\r\n"), std::string::npos);
        EXPECT_NE(t->find("  4.2 Other"), std::string::npos);
        EXPECT_EQ(t->find("Empty:"), std::string::npos);
        EXPECT_EQ(t->find("None:"), std::string::npos);
        // The general sections are numbered on, not moved.
        int last = 0;
        GeneralSectionsEnd(*t, &last);
        EXPECT_EQ(last, 4);
    }
    EXPECT_EQ(w.NextSection(), 5);
}
