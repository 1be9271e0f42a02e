#pragma once
// A program folder of its own for each test, the shared lists emptied, messages scripted.
#include "platform/Folders.h"
#include "platform/Gbk.h"
#include "platform/TextFile.h"
#include "print/ShareU.h"
#include "tests/common/QText.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"

#include <QDir>
#include <QString>
#include <gtest/gtest.h>

namespace qmtest {

class DataFixture : public ::testing::Test {
protected:
    void SetUp() override {
        qm::SetProgramDirForTesting(Dir());
        QDir(Dir()).mkpath(Q("打印记录"));
        QDir(Dir()).mkpath(Q("批打数据"));
        QDir(Dir()).mkpath(Q("票据模版"));
        KhdwList.clear();
        UsageList.clear();
        MoreInfoList.clear();
    }
    void TearDown() override { qm::SetProgramDirForTesting(QString()); }
    QString Dir() const { return Q(dir.path()) + QStringLiteral("/"); }
    // Raw bytes of a file below the folder.
    std::string Bytes(const QString& relative) const { return TempDir::read((dir.path() / relative.toStdString())); }
    void WriteBytes(const QString& relative, const QByteArray& bytes) const {
        dir.write(relative.toStdString(), bytes.toStdString());
    }
    static std::string Gbk(const QString& text) { return qm::ToGbk(text).toStdString(); }

    TempDir dir;
    ScriptedMessages msgs;
};

} // namespace qmtest
