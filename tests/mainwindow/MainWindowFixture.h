/*
 * Builds a fresh program folder before each test and removes its traces after it. SetUp writes the
 * units file and main settings, then saves every template from Templates() after AdjustTemplate,
 * and only then creates the window, editor and data window and publishes each through its global.
 * Subclasses change the folder through the three virtual hooks. TearDown clears each global before
 * destroying its object, in the reverse order of creation, and turns back the test switches that
 * SetUp set. The helpers read PDFs, print records and template options back from that folder.
 */
#pragma once
// The real main window, template editor and data window, created as the program creates them, over
// a program folder with two counterpart units and one built-in template per page kind below,
// printing to the built-in PDF printer with direct printing on.
#include "mainwindow/AmountChecks.h"
#include "mainwindow/Unit1.h"

#include "data/FrmData.h"
#include "mainwindow/PrintRecords.h"
#include "platform/Folders.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/Printers.h"
#include "platform/TextFile.h"
#include "print/FormSet.h"
#include "print/ShareU.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateFiles.h"
#include "print/TemplateModel.h"
#include "print/TemplateSettings.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"
#include "tests/mainwindow/UnitLines.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace qmtest {

// The page tests check these values: picking 甲公司 must fill zip 100080, 海淀区, 中关村1号 and 张三, so
// changing a field here changes what they expect.
inline const QStringList kUnits = {
    Line({Q("甲公司"), Q("甲"), Q("1001"), Q("工行"), Q("B01"), Q("100080"), Q("北京市"), Q("北京市"), Q("海淀区"),
          Q("中关村1号"), Q("张三"), Q("010-1"), Q(""), Q("139")}),
    Line({Q("乙公司"), Q("乙"), Q("2001"), Q("农行"), Q("S01"), Q("518000"), Q("广东省"), Q("深圳市"), Q("南山区"),
          Q("科技园1号"), Q("李四"), Q("0755-2"), Q(""), Q("138")}),
};

// Only name, category and built-in rows are set; printer, paper and feed stay default until SetUp
// fills them.
inline TemplateModel BuiltIn(int category, const QString& name) {
    TemplateModel m;
    m.Name = name;
    m.Category = category;
    m.Rows = qm::BuiltinFieldRows(category);
    return m;
}

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        qm::SetFarDateQuestionForTesting(false); // the forms carry fixed dates
        qm::SetProgramDirForTesting(Dir());
        QDir(Dir()).mkpath(Q("pdf"));
        qm::SetPdfOutputPath(Dir() + Q("pdf/"));
        // Clearing these lists keeps units, usages or extra info from an earlier test in the same
        // process out of this one.
        KhdwList.clear();
        UsageList.clear();
        MoreInfoList.clear();
        ASSERT_TRUE(qm::WriteGbkLines(Dir() + Q("往来单位数据.txt"), Units()));
        ASSERT_TRUE(qm::IniFile(qm::MainSettingsPath()).WriteBool(Q("Main"), Q("是否直接打印"), true));
        qm::EnsureDir(qm::TemplateDir());
        for (const auto& [category, name] : Templates()) {
            TemplateModel m = BuiltIn(category, name);
            m.Print.PrinterName = qm::kPdfPrinterName;
            m.Print.PaperSize = 0;
            m.Print.FeedDirection =
                category == 3 || category == 6 || category == 7 ? 0 : 1; // the bank forms lie across A4
            AdjustTemplate(m);
            QString error;
            ASSERT_TRUE(qm::SaveTemplate(m, name, false, &error)) << error.toStdString();
        }
        // Each object is also published through its global, so code that reaches the window,
        // editor or data window that way finds this test's instances.
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        editor = std::make_unique<TFormSet>(form.get(), form.get());
        FormSet = editor.get();
        data = std::make_unique<TFrmData>(form.get());
        FrmData = data.get();
        data->Host = form.get();
    }
    void TearDown() override {
        qm::SetFarDateQuestionForTesting(true);
        // Each global is nulled before its object is reset, so no global points at a destroyed
        // object; reset runs data window, editor, window, the reverse of creation, since the other
        // two take the window as parent.
        FrmData = nullptr;
        data.reset();
        FormSet = nullptr;
        editor.reset();
        Form1 = nullptr;
        form.reset();
        IsDirectPrint = false;
        qm::SetPdfOutputPath(QString());
        // The PDF printer's device mode is reset on the single printer list, so page settings one
        // test changes do not carry into the next.
        const int pdf = qm::PrinterList::Instance().IndexOf(qm::kPdfPrinterName);
        qm::PrinterList::Instance().ResetDevMode(pdf);
        qm::SetProgramDirForTesting(QString());
    }

    // A change to each template before it is saved.
    virtual void AdjustTemplate(TemplateModel&) const {}
    // The counterpart units the program folder starts with.
    virtual QStringList Units() const { return kUnits; }
    // The templates (category, name) the program folder starts with, printing to PDF on A4.
    virtual std::vector<std::pair<int, QString>> Templates() const {
        return {{0, Q("支票类模版")}, {3, Q("进账单类模版")}, {6, Q("信封类模版")}, {7, Q("快递单类模版")}};
    }

    QString Dir() const { return QString::fromStdString(dir.str()) + QLatin1Char('/'); }
    QStringList Pdfs() const { return QDir(Dir() + Q("pdf")).entryList(QDir::Files); }
    QByteArray RecordBytes(const QString& name) const {
        // The file is chosen by the current year; a missing file gives empty bytes, which Records
        // turns into an empty list.
        QFile f(PrintRecordFileName(name, QDate::currentDate().year()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList Records(const QString& name) const {
        return qm::FromGbk(RecordBytes(name)).split(Q("\r\n"), Qt::SkipEmptyParts);
    }
    QString Option(const QString& tpl, const QString& key) const {
        return qm::IniFile(qm::TemplateIniPath(tpl)).ReadString(Q("选项设置"), key);
    }
    void GoTo(int page) {
        form->PcMain->setCurrentIndex(page);
        ASSERT_EQ(form->ActivePage(), page);
    }
    static void RightClick(QWidget* w) {
        // Only a release event is sent, at (2,2) inside the widget; the mark boxes and group boxes
        // act on the release alone.
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::RightButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &up);
    }
    static void LeftClick(QWidget* w) {
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &up);
    }

    qmtest::TempDir dir;
    qmtest::ScriptedMessages msgs;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TFormSet> editor;
    std::unique_ptr<TFrmData> data;
};

} // namespace qmtest
