// The program's custom data items and the capture file the report helper reads them from.
#include "crash/core/CustomData.h"
#include "crash/core/Events.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qm::crash;

TEST(CustomData, ItemsAreSetReplacedRemovedAndCleaned) {
    ClearCustomReportData();
    SetCustomReportData(" Template ", " 转账支票 ");
    SetCustomReportData("Printer", "first");
    SetCustomReportData("Printer", "PDF"); // replaced in place
    SetCustomReportData("a=b\r\nc", "one\r\ntwo");
    SetCustomReportData("Gone", "x");
    SetCustomReportData("Gone", "  "); // a blank value removes
    SetCustomReportData("  ", "no name");
    EXPECT_EQ(CustomReportData(), (std::vector<std::string>{"Template=转账支票", "Printer=PDF", "a b  c=one  two"}));

    qmtest::TempDir dir;
    WriteCustomReportDataFile(dir.str().c_str());
    EXPECT_EQ(ReadCustomReportDataFile(dir.str()), CustomReportData());

    // At a safe place the handlers add their lines after the items; one that throws adds nothing.
    auto adds = std::make_shared<TrivaneEventHandlers>();
    adds->CustomDataRequest = [](const TExceptNotifyParams& p, std::vector<std::string>& l) {
        l.push_back("Class=" + p.ClassName + "\nmore");
    };
    const int token = RegisterEventHandlers(adds);
    TExceptNotifyParams params;
    params.ClassName = "std::runtime_error";
    WriteCustomReportDataFile(dir.str().c_str(), params);
    auto lines = ReadCustomReportDataFile(dir.str());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "Class=std::runtime_error more");
    auto throws = std::make_shared<TrivaneEventHandlers>();
    throws->CustomDataRequest = [](const TExceptNotifyParams&, std::vector<std::string>&) {
        throw std::runtime_error("handler");
    };
    const int second = RegisterEventHandlers(throws);
    WriteCustomReportDataFile(dir.str().c_str(), params);
    EXPECT_EQ(ReadCustomReportDataFile(dir.str()), CustomReportData());
    UnregisterEventHandlers(second);
    UnregisterEventHandlers(token);

    // No items: no file.
    ClearCustomReportData();
    qmtest::TempDir empty;
    WriteCustomReportDataFile(empty.str().c_str());
    EXPECT_TRUE(ReadCustomReportDataFile(empty.str()).empty());
    EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
}
