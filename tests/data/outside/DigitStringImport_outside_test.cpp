// Digit strings in files the office suite wrote: every case of the digit-string table saved by the
// suite as .xls and as .xlsx (its own number formats, text format and shared strings) and imported
// through the data window's button comes in as the same table says.
#include "tests/common/Outside.h"
#include "tests/data/DigitImport.h"

#include <QDir>

using namespace qmtest;

TEST_F(DigitImport, FilesTheOfficeSuiteWroteKeepTheirZerosOrAreNamed) {
    QM_NEED_READERS(Reader::LibreOffice);
    const std::vector<DigitCase> cases = DigitCases();
    std::vector<std::filesystem::path> sources;
    QDir(Dir()).mkpath(Q("ours"));
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString file = Dir() + QStringLiteral("ours/case%1.xlsx").arg(i);
        Write(CaseRows(cases[i]), file);
        sources.push_back(file.toStdString());
    }
    for (const char* format : {"xls", "xlsx"}) {
        SCOPED_TRACE(format);
        const std::filesystem::path out = (Dir() + Q(format)).toStdString();
        const RunResult r = ConvertWithLibreOffice(sources, format, out);
        ASSERT_TRUE(r.ok()) << r.describe();
        for (size_t i = 0; i < cases.size(); ++i) {
            const DigitCase& c = cases[i];
            SCOPED_TRACE(std::string(c.column) + " " + c.cell);
            const std::filesystem::path file = Converted(sources[i], out, format);
            ASSERT_TRUE(std::filesystem::exists(file)) << file << "\n" << r.describe();
            Table(c.kind);
            ImportFile(QString::fromStdString(file.string()));
            CheckOutcome(c);
        }
    }
}
