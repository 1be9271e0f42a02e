#pragma once
// Shared set-up of the template tests: a temporary program folder, GBK file helpers, and a host
// that records what the template editor hands to the main window.
#include "platform/Folders.h"
#include "platform/Gbk.h"
#include "print/TemplateEditorHost.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"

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

// Records what the template editor hands to the main window: the template lists and the
// options applied, in order.
class RecordingHost : public qm::TemplateEditorHost {
public:
    QMap<int, QStringList> listItems;
    QMap<int, int> listIndex;
    QList<qm::TemplateOptions> applied;
    void SetTemplateListItems(BillCategory c, const QStringList& items, int sel) override {
        listItems[c] = items;
        listIndex[c] = sel;
    }
    void ApplyTemplateOptions(const qm::TemplateOptions& options) override { applied.append(options); }
};
