#pragma once
// Shared set-up of the template tests: a temporary program folder, GBK file helpers, and a sink
// that records what the option loaders put into the main window's controls.
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"
#include "platform/Folders.h"
#include "platform/Gbk.h"
#include "print/TemplateOptionsSink.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

class TemplateTest : public ::testing::Test {
protected:
    void SetUp() override { qm::SetProgramDirForTesting(QString::fromStdString(dir.str())); }

    QString Root() const { return QString::fromStdString(dir.str()) + QStringLiteral("/"); }
    QString TplDir() const { return Root() + QStringLiteral("票据模版/"); }
    std::string Rel(const QString& rel) const { return rel.toUtf8().toStdString(); }
    // Writes text as GBK below the program folder.
    void WriteGbk(const QString& rel, const QString& text) const {
        const QByteArray b = qm::ToGbk(text);
        dir.write(Rel(rel), std::string(b.constData(), static_cast<size_t>(b.size())));
    }
    std::string ReadRaw(const QString& rel) const { return qmtest::TempDir::read(dir.path() / Rel(rel)); }
    QString ReadGbk(const QString& rel) const {
        const std::string s = ReadRaw(rel);
        return qm::FromGbk(QByteArray(s.data(), static_cast<qsizetype>(s.size())));
    }
    bool Exists(const QString& rel) const { return std::filesystem::exists(dir.path() / Rel(rel)); }

    qmtest::TempDir dir;
    qmtest::ScriptedMessages msgs;
};

// Records the last value each control got, as text ("1"/"0" for switches, items joined by "|").
class RecordingSink : public TTemplateOptionsSink {
public:
    QMap<QString, QString> v;
    QStringList calls;
    QString operator[](const QString& k) const { return v.value(k, QStringLiteral("<unset>")); }

private:
    void Put(const QString& k, const QString& val) { v[k] = val; calls << k; }
    void PutB(const QString& k, bool b) { Put(k, b ? QStringLiteral("1") : QStringLiteral("0")); }
    void PutI(const QString& k, int i) { Put(k, QString::number(i)); }
    void PutL(const QString& k, const QStringList& l) { Put(k, l.join(QLatin1Char('|'))); }
    static QString N(const char* n, int i) { return QString::fromLatin1(n) + QString::number(i); }

public:
    // One line of the table per row of controls.
    // clang-format off
#define B(M, K) void M(bool b) override { PutB(QStringLiteral(K), b); }
#define I(M, K) void M(int i) override { PutI(QStringLiteral(K), i); }
#define S(M, K) void M(const QString& s) override { Put(QStringLiteral(K), s); }
#define L(M, K) void M(const QStringList& l) override { PutL(QStringLiteral(K), l); }
#define C(M, K) void M() override { Put(QStringLiteral(K), QStringLiteral("cleared")); }
    void SetTemplateListItems(int c, const QStringList& items, int sel) override {
        PutL(N("List", c), items);
        PutI(N("ListIndex", c), sel);
    }
    B(SetLblChkCprQcPrinted, "LblChkCprQc") B(SetLblChkBankPrinted, "LblChkBank") B(SetLblChkZhPrinted, "LblChkZh")
    B(SetLbChkBankIdPrinted, "LbChkBankId") C(ClearLblChkCgSkrHint, "LblChkCgSkrHint")
    C(ClearLblChkUsageHint, "LblChkUsageHint") I(SetCmbChkCprmcIndex, "CmbChkCprmc") I(SetRgChkTypeIndex, "RgChkType")
    I(SetPageCChkBSIndex, "PageCChkBS") L(SetCmbChktoJzdItems, "CmbChktoJzdItems") I(SetCmbChktoJzdIndex, "CmbChktoJzd")
    B(SetBtnChktoJzdEnabled, "BtnChktoJzd") B(SetChbChkCgPrnChecked, "ChbChkCgPrn") S(SetEdtChkNoText, "edtChkNo")
    C(ClearLblJzdUsageHint, "LblJzdUsageHint") B(SetChbJzdZLDateDxChecked, "ChbJzdZLDateDx")
    B(SetChbJzdCgDateDxChecked, "ChbJzdCgDateDx") I(SetSeJzdCopiesValue, "SeJzdCopies") B(SetChbJzdPrnCgChecked, "ChbJzdPrnCg")
    S(SetCmbJzdTypeText, "CmbJzdType") I(SetRgJzdTypeIndex, "RgJzdType") L(SetCmbJzdToChkItems, "CmbJzdToChkItems")
    I(SetCmbJzdToChkIndex, "CmbJzdToChk") B(SetBtnJzdToChkEnabled, "BtnJzdToChk") S(SetEdtJZDNoText, "edtJZDNo")
    I(SetCmbJzdChprQCIndex, "CmbJzdChprQC") I(SetCmbJzdCprQCIndex, "CmbJzdCprQC")
    B(SetChbPtdhDxdateChecked, "ChbPtdhDxdate") I(SetSePtdhCopiesValue, "SePtdhCopies")
    B(SetChbPtDhFgPrnYHChecked, "ChbPtDhFgPrnYH") B(SetChbPtdhHhtoFjxxChecked, "ChbPtdhHhtoFjxx")
    I(SetCmbPtdhDefHkfsIndex, "CmbPtdhDefHkfs") S(SetEdtDHNoText, "edtDHNo") I(SetCmbDhHkrQcIndex, "CmbDhHkrQc")
    B(SetChbWtsDxdateChecked, "ChbWtsDxdate") B(SetChbWtsHzlChecked, "ChbWtsHzl") B(SetChbWtsFgPrnYhChecked, "ChbWtsFgPrnYh")
    B(SetChbWtshhtofjxxChecked, "chbWtshhtofjxx") I(SetCmbWTSYwlxIndex, "CmbWTSYwlx") I(SetCmbWtsDefHkfsIndex, "CmbWtsDefHkfs")
    S(SetEdtWTSNoText, "edtWTSNo") I(SetCmbWtsLeftQcIndex, "CmbWtsLeftQc")
    B(SetChbLetterUseLyChecked, "ChbLetterUseLy") B(SetMmLetterLyVisible, "MmLetterLy") I(SetCmbLetterJxrDwIndex, "CmbLetterJxrDw")
    B(SetChbEmsFgPrnSjDwAddressChecked, "ChbEmsFgPrnSjDwAddress") B(SetChbEmsFgPrnJjDwAddressChecked, "ChbEmsFgPrnJjDwAddress")
    I(SetStEmsDateTypeTag, "stEmsDateType") S(SetEdtEmsJbrQmText, "EdtEmsJbrQm") S(SetEdtEmsNoText, "EdtEmsNo")
    I(SetCmbEmsJjDwMcIndex, "CmbEmsJjDwMc") S(SetEdtSSTNoText, "edtSSTNo") I(SetCmbSSTFKRQCIndex, "CmbSSTFKRQC")
    C(ClearNumberChanged, "NumberChanged")
#undef B
#undef I
#undef S
#undef L
#undef C
    // clang-format on
    void SetChbDHChecked(int n, bool b) override { PutB(N("ChbDH", n), b); }
    void SetChbWTSChecked(int n, bool b) override { PutB(N("ChbWTS", n), b); }
    void SetChbWTSDHChecked(int n, bool b) override { PutB(N("ChbWTSDH", n), b); }
    void SetChbSSTChecked(int n, bool b) override { PutB(N("ChbSST", n), b); }
    void SetGBoxCaption(int g, const QString& s) override { Put(N("GBoxCaption", g), s); }
    void SetGBoxTag(int g, int t) override { PutI(N("GBoxTag", g), t); }
    void SetChbEmsCaption(int n, const QString& s) override { Put(N("ChbEmsCaption", n), s); }
    void SetChbEmsTag(int n, int t) override { PutI(N("ChbEmsTag", n), t); }
    void SetChbEmsChecked(int n, bool b) override { PutB(N("ChbEms", n), b); }
    void ShowMarkGroupMode(int g) override { Put(N("ShowMarkGroupMode", g), QStringLiteral("shown")); }
};
