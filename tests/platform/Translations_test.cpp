// Qt's own dialogs speak Chinese once the program has installed Qt's Chinese translations, whatever
// the system's language.
#include "platform/Translations.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(Translations, StandardDialogsShowChineseButtons) {
    ASSERT_TRUE(qm::InstallQtChineseTranslations());
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));

    // The file chooser of the data window's export, as Qt draws it.
    QFileDialog dlg(nullptr, QString(), QString(), QStringLiteral("Excel 97-2003 文件 (*.xls)"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    QStringList buttons;
    for (auto* b : dlg.findChildren<QPushButton*>()) buttons << b->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join(',').toStdString();
    EXPECT_FALSE(buttons.contains(QStringLiteral("Cancel"))) << buttons.join(',').toStdString();
}
