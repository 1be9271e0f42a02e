// Qt's own dialogs speak Chinese once the program has installed Qt's Chinese translations, whatever
// the system's language.
#include "platform/Translations.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

TEST(Translations, StandardDialogsShowChineseButtons) {
    // Each test installs the translations itself, so neither depends on the order in which the
    // tests run.
    ASSERT_TRUE(qm::InstallQtChineseTranslations());
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));

    // The file chooser of the data window's export, as Qt draws it.
    QFileDialog dlg(nullptr, QString(), QString(), QStringLiteral("Excel 97-2003 文件 (*.xls)"));
    // The Qt-drawn dialog is forced so that its buttons exist as QPushButton children that
    // findChildren can collect.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    QStringList buttons;
    for (auto* b : dlg.findChildren<QPushButton*>()) buttons << b->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join(',').toStdString();
    // A remaining English Cancel would mean some button was left untranslated, even if a Chinese
    // one is also present.
    EXPECT_FALSE(buttons.contains(QStringLiteral("Cancel"))) << buttons.join(',').toStdString();
}

// The detail view names a folder's type in Chinese and shows the whole modification date.
TEST(Translations, FileDialogDetailsAreChineseAndWhole) {
    ASSERT_TRUE(qm::InstallQtChineseTranslations());
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("票据模版")));
    QFileDialog dlg(nullptr, QString(), dir.path(), QStringLiteral("模版文件 (*.set)"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // Detail mode shows the tree view with the size, type and date columns that the checks below
    // read.
    dlg.setViewMode(QFileDialog::Detail);
    dlg.resize(700, 400);
    // The dialog must be shown so that its file system model starts loading the directory, which
    // happens in the background.
    dlg.show();
    QTreeView* view = dlg.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    QModelIndex folder;
    // The new folder appears only once loading is done, so the rows under the view's root are
    // polled until its name shows up or qWaitFor times out.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < view->model()->rowCount(root); ++r)
            if (view->model()->index(r, 0, root).data().toString() == QStringLiteral("票据模版"))
                folder = view->model()->index(r, 0, root);
        return folder.isValid();
    }));
    // Column 1 holds the size, 2 the type and 3 the modification date.
    EXPECT_EQ(folder.siblingAtColumn(2).data().toString(), QStringLiteral("文件夹"));
    EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("大小"));
    const QString date = folder.siblingAtColumn(3).data().toString();
    ASSERT_FALSE(date.isEmpty());
    // The date column must be at least as wide as the date text in the view's font, so the date is
    // not cut short.
    EXPECT_GE(view->header()->sectionSize(3), view->fontMetrics().horizontalAdvance(date));
    dlg.hide();
}
