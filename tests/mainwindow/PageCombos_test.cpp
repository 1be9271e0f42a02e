// The pages' combos are built without the drop-down list and completer that Qt makes up front; they
// must look and work as plain combos set up the long way: the same size (eight characters and an
// icon wide, whatever the items, after a font change too), a line edit without completer where
// they are editable, and a drop-down that opens over their items.
#include "tests/mainwindow/MainWindowFixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFont>
#include <QLineEdit>

namespace {

using qmtest::Q;

class PageCombosTest : public qmtest::MainWindowFixture {};

// A combo made as the pages' combos were made before: Qt's own setup of each setting.
std::unique_ptr<QComboBox> LongWay(const QComboBox& like) {
    auto ref = std::make_unique<QComboBox>();
    ref->setEditable(like.isEditable());
    ref->setInsertPolicy(QComboBox::NoInsert);
    if (like.isEditable()) ref->setCompleter(nullptr);
    for (int i = 0; i < like.count(); ++i) ref->addItem(like.itemText(i));
    ref->setMinimumContentsLength(8);
    ref->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ref->setFont(like.font());
    ref->ensurePolished();
    return ref;
}

TEST_F(PageCombosTest, SizedAndWorkingAsPlainCombos) {
    form->show();
    QApplication::processEvents();
    QList<QComboBox*> combos;
    for (QComboBox* c : form->findChildren<QComboBox*>())
        if (c->minimumContentsLength() == 8) combos.append(c);
    ASSERT_GE(combos.size(), 50);
    int editable = 0, filled = 0;
    for (QComboBox* c : combos) {
        SCOPED_TRACE(c->objectName().toStdString());
        const auto ref = LongWay(*c);
        EXPECT_EQ(c->sizeHint(), ref->sizeHint());
        EXPECT_EQ(c->minimumSizeHint(), ref->minimumSizeHint());
        if (c->isEditable()) {
            ++editable;
            ASSERT_NE(c->lineEdit(), nullptr);
            EXPECT_EQ(c->completer(), nullptr);
            EXPECT_FALSE(c->lineEdit()->hasFrame());
        }
        if (c->count() > 0) ++filled;
    }
    EXPECT_GE(editable, 50);
    EXPECT_GT(filled, 0);

    // A larger font widens and heightens them as it does the plain combo.
    QComboBox* name = combos.first();
    QFont big = name->font();
    big.setPointSize(big.pointSize() * 2);
    name->setFont(big);
    const auto ref = LongWay(*name);
    EXPECT_EQ(name->sizeHint(), ref->sizeHint());
    EXPECT_GT(name->sizeHint().width(), combos.last()->sizeHint().width());

    // The drop-down is built on first use and lists the items; typing edits the text.
    QComboBox* withItems = nullptr;
    for (QComboBox* c : combos)
        if (c->isEditable() && c->count() > 1 && c->isVisible()) withItems = c;
    ASSERT_NE(withItems, nullptr);
    withItems->showPopup();
    QApplication::processEvents();
    EXPECT_TRUE(withItems->view()->isVisible());
    EXPECT_EQ(withItems->view()->model()->rowCount(), withItems->count());
    withItems->hidePopup();
    withItems->lineEdit()->setText(Q("手写的内容"));
    EXPECT_EQ(withItems->currentText(), Q("手写的内容"));
}

} // namespace
