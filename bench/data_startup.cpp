// Start-up reading of a large main profile: a 12 MB Tessarin.ini (years of settings and lists) whose
// template list holds 10,000 names. Each iteration is a fresh start: the settings the main window
// reads, the template lists of the nine categories, and the record pages' list of template names.
// QM_BENCH_OLD_INI builds it against a profile reader without shared parses (the figures before).
#include "data/RecordViews.h"
#include "platform/Folders.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"
#include "print/FormSoftSet.h"
#include "print/ShareU.h"
#include "print/TemplateFiles.h"
#include "print/TemplateList.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kTemplates = 10000;
constexpr qsizetype kProfileBytes = qsizetype(12) << 20;

void FreshStart() {
#ifndef QM_BENCH_OLD_INI
    qm::IniFile::ClearCache();
#endif
}

// A program folder whose Tessarin.ini has the template lists (kTemplates names for 支票类) and, when
// padTo is set, years of remembered inputs up to that size.
QString MakeFolder(QTemporaryDir& dir, qsizetype padTo) {
    const QString p = dir.path() + QStringLiteral("/");
    QString text = QStringLiteral("[Main]\r\n发证机关=公安局\r\n证件名称=身份证\r\n");
    for (int i = 0; i < 40; ++i) text += QStringLiteral("选项%1=%1\r\n").arg(i);
    text += QStringLiteral("[模版列表]\r\n");
    for (const QString& c : BillCategories) {
        const int n = c == BillCategories.first() ? kTemplates : 3;
        text += c + QStringLiteral("总数=%1\r\n").arg(n);
        for (int i = 1; i <= n; ++i) text += c + QStringLiteral("%1=%2模版%1\r\n").arg(i).arg(c);
    }
    QByteArray bytes = qm::ToGbk(text);
    for (int s = 0; bytes.size() < padTo; ++s) {
        QString sec = QStringLiteral("[历史记录%1]\r\n").arg(s);
        for (int k = 0; k < 2000; ++k) sec += QStringLiteral("条目%1=北京某某科技有限公司第%1号往来款项\r\n").arg(k);
        bytes += qm::ToGbk(sec);
    }
    qm::WriteFileAtomic(p + QStringLiteral("Tessarin.ini"), bytes);
    return p;
}

// The 12 MB profile.
void UseLargeProfile() {
    static QTemporaryDir dir;
    static const QString path = MakeFolder(dir, kProfileBytes);
    qm::SetProgramDirForTesting(path);
}

// A profile of ordinary size with the 10,000-name list.
void UseLongList() {
    static QTemporaryDir dir;
    static const QString path = MakeFolder(dir, 0);
    qm::SetProgramDirForTesting(path);
}

// The main window's settings and the nine template lists, as the start-up reads them, on the 12 MB
// profile.
void BM_StartupReading(benchmark::State& state) {
    UseLargeProfile();
    for (auto _ : state) {
        FreshStart();
        const qm::IniFile ini(qm::MainSettingsPath());
        int n = 0;
        for (const char* key : {"证件名称", "发证机关", "身份证号码", "登录密码", "默认本单位索引", "票据号码"})
            n += ini.ReadString(QStringLiteral("Main"), QString::fromUtf8(key)).size();
        qm::LoadSoftSettings();
        for (const QString& c : BillCategories) {
            QStringList list;
            LoadTemplateList(c, list);
            n += list.size();
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_StartupReading)->Unit(benchmark::kMillisecond)->Iterations(3);

// The 10,000-name list: the cheque page's list and the record pages' list of template names.
void BM_TemplateList10000(benchmark::State& state) {
    UseLongList();
    for (auto _ : state) {
        FreshStart();
        QStringList list;
        LoadTemplateList(BillCategories.first(), list);
        benchmark::DoNotOptimize(list.size() + qm::ReadNoteList(qm::NoteGroup::BankForms).size());
    }
}
BENCHMARK(BM_TemplateList10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
