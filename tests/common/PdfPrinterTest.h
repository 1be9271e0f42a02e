#pragma once
// The built-in PDF printer made current with its default device mode, its files going to the
// test's own folder; both are put back afterwards so later suites start from the same printer.
#include "platform/Printers.h"
#include "tests/common/QText.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

namespace qmtest {

class PdfPrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        qm::PrinterList& list = qm::PrinterList::Instance();
        pdf = list.IndexOf(qm::kPdfPrinterName);
        ASSERT_GE(pdf, 0);
        ASSERT_TRUE(list.SetPrinterIndex(pdf));
        list.ResetDevMode(pdf);
        qm::SetPdfOutputPath(Q(dir.path()) + QStringLiteral("/"));
    }
    void TearDown() override {
        qm::SetPdfOutputPath(QString());
        qm::PrinterList::Instance().ResetDevMode(pdf);
    }

    TempDir dir;
    int pdf = -1;
};

} // namespace qmtest
