// Arbitrary bytes as a template's field table (".set") and settings (".ini").
//
// Input: byte 0 picks the editor's category (mod 9); the rest is the ".set" file up to the first
// "----INI----" line and the ".ini" file after it (no marker: no ".ini").
// Checked: the table loads from the bytes (one row per line, plus the cheque rows category 0 adds),
// every row has ten items; saving it and loading it again gives the same rows; the settings saved
// and loaded again give the same numbers and the same plain texts; the background picture's path and
// any template path built from a name in the input stay inside the template folder.
#include <cstddef>
#include <cstdint>

#include <QDir>
#include <QFileInfo>

#include "QtFuzzSupport.h"
#include "platform/CommaText.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateFiles.h"
#include "print/TemplateSettings.h"

namespace {

const QString kName = QStringLiteral("模糊");

// A value a profile write and read give back unchanged: no surrounding blanks or quotes.
bool Plain(const QString& v) {
    if (v.isEmpty()) return true;
    if (qm::IsBlankOrControl(v.front()) || qm::IsBlankOrControl(v.back())) return false;
    return !(v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) &&
             v.back() == v.front());
}

void CheckInsideTemplateDir(const QString& path) {
    if (path.isEmpty()) return;
    const QString dir = QDir::cleanPath(qm::TemplateDir());
    FUZZ_CHECK(QFileInfo(QDir::cleanPath(path)).absolutePath() == dir);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qmfuzz::Setup();
    QDir().mkpath(qm::TemplateDir());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (64u << 10)) return 0;
    const int category = data[0] % 9;
    const QByteArray all(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    static const QByteArray marker("----INI----");
    const qsizetype at = all.indexOf(marker);
    const QByteArray setBytes = at < 0 ? all : all.left(at);
    // In memory: the file readers are these conversions over the files' bytes.
    TemplateModel model;
    model.Category = category;
    const QStringList lines = qm::SplitGbkLines(setBytes);
    qm::LoadTemplateFieldLines(model, lines);
    FUZZ_CHECK(model.RowCount() == lines.size());
    if (category == 0) qm::AppendMissingFieldRows(model, qm::ChequeLoadRowLines());
    for (int r = 1; r <= model.RowCount(); ++r) {
        const TTemplateFieldRow row = model.Row(r);
        FUZZ_CHECK(row[fcIndex] == QString::number(r));
        for (int c = fcLeft; c <= fcFontSize; ++c) row.Int(c);
        FUZZ_CHECK(model.FindFieldRow(row.Name()) >= 1 && model.FindFieldRow(row.Name()) <= r);
    }
    model.Row(0);
    model.Row(model.RowCount() + 1);
    const qm::IniFile ini = qm::IniFile::InMemory(at >= 0 ? all.mid(at + marker.size()) : QByteArray());
    model.Print = qm::ReadTemplatePrintSettings(ini, kName);

    // Field table: save and load again.
    TemplateModel again;
    again.Category = category;
    qm::LoadTemplateFieldLines(again, qm::SplitGbkLines(qm::GbkLinesBytes(qm::TemplateFieldLines(model))));
    FUZZ_CHECK(again.RowCount() == model.RowCount());
    for (int r = 1; r <= model.RowCount(); ++r)
        for (int c = 0; c < kFieldColumnCount; ++c)
            FUZZ_CHECK(qmfuzz::WithoutTags(again.Row(r)[c]) == qmfuzz::WithoutTags(model.Row(r)[c]));
    qm::AppendMissingFieldRows(again, qm::EntrustReceiptRowLines());
    qm::AppendMissingFieldRows(again, lines);

    // Settings: save and load again.
    const TemplatePrintSettings& s = model.Print;
    CheckInsideTemplateDir(qm::ExistingBackPicturePath(s));
    qm::IniFile saved = ini;
    FUZZ_CHECK(qm::WriteTemplatePrintSettings(saved, s));
    const TemplatePrintSettings t = qm::ReadTemplatePrintSettings(qm::IniFile::InMemory(saved.Bytes()), kName);
    FUZZ_CHECK(t.OffsetX == s.OffsetX && t.OffsetY == s.OffsetY && t.FeedDirection == s.FeedDirection &&
               t.PaperSize == s.PaperSize && t.ShowBackPicture == s.ShowBackPicture);
    for (const auto& [a, b] :
         {std::pair{s.PrinterName, t.PrinterName}, std::pair{s.CurrencySign, t.CurrencySign},
          std::pair{s.CurrencyName, t.CurrencyName}, std::pair{s.BackPictureFile, t.BackPictureFile}})
        if (Plain(qmfuzz::WithoutTags(a))) FUZZ_CHECK(qmfuzz::WithoutTags(a) == qmfuzz::WithoutTags(b));
    if (s.PaperSize == 3 && Plain(qmfuzz::WithoutTags(s.OtherPaper)))
        FUZZ_CHECK(qmfuzz::WithoutTags(t.OtherPaper) == qmfuzz::WithoutTags(s.OtherPaper));

    // Names from the input never make a template path leave its folder.
    const QString text = qm::FromGbk(setBytes.left(256));
    for (const QString& name : {text, text.section(QLatin1Char(','), 0, 0), model.Print.BackPictureFile})
        for (const QString& ext : {QStringLiteral(".set"), QStringLiteral(".ini"), QStringLiteral(".jpg")})
            CheckInsideTemplateDir(qm::TemplateFilePath(name, ext));

    return 0;
}
