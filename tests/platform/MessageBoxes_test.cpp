// The real message seam offscreen: the dialogs it shows carry the caption "Kelvanor", the texts,
// icons and Chinese button captions, and give the answers of the buttons pressed. Each dialog is
// answered from inside its own event loop by a timer, so no test waits on a person.
#include "platform/Messages.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace {

// Runs Act on the next modal dialog once it shows. Should none show, or Act leave it open, the
// dialog is rejected after a while, so that a fault fails the test instead of hanging it.
void WhenModalShows(const std::function<void(QWidget*)>& act) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, act, tries] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && ++*tries < 2000) return;
        poll->stop();
        poll->deleteLater();
        if (!modal) return;
        act(modal);
        if (modal->isVisible())
            if (auto* dialog = qobject_cast<QDialog*>(modal)) QTimer::singleShot(2000, dialog, &QDialog::reject);
    });
    poll->start();
}

struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
};

SeenBox Describe(QWidget* w) {
    SeenBox seen;
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return seen;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* b : box->buttons()) seen.buttons.append(b->text());
    seen.buttons.sort();
    if (box->defaultButton()) seen.defaultButton = box->defaultButton()->text();
    return seen;
}

void Press(QWidget* w, const QString& caption) {
    if (auto* box = qobject_cast<QMessageBox*>(w))
        for (QAbstractButton* b : box->buttons())
            if (b->text() == caption) b->click();
}

} // namespace

TEST(MessageBoxes, MessagesShowUnderTheProgramsCaptionWithTheirIcon) {
    struct Case {
        void (*show)(const QString&);
        QMessageBox::Icon icon;
    } cases[] = {{qm::ShowWarning, QMessageBox::Warning},
                 {qm::ShowInformation, QMessageBox::Information},
                 {qm::ShowError, QMessageBox::Critical}};
    for (const Case& c : cases) {
        SeenBox seen;
        WhenModalShows([&seen](QWidget* w) {
            seen = Describe(w);
            Press(w, QStringLiteral("确定"));
        });
        c.show(QStringLiteral("输入的金额有误！"));
        EXPECT_EQ(seen.title, QStringLiteral("Kelvanor"));
        EXPECT_EQ(seen.text, QStringLiteral("输入的金额有误！"));
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("确定")});
    }
}

TEST(MessageBoxes, QuestionsAnswerYesOnlyForYesAndPreselectNo) {
    SeenBox seen;
    WhenModalShows([&seen](QWidget* w) {
        seen = Describe(w);
        Press(w, QStringLiteral("是(&Y)"));
    });
    EXPECT_TRUE(qm::AskYesNo(QStringLiteral("确认删除？")));
    EXPECT_EQ(seen.title, QStringLiteral("Kelvanor"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, QStringList({QStringLiteral("否(&N)"), QStringLiteral("是(&Y)")}));
    EXPECT_EQ(seen.defaultButton, QStringLiteral("否(&N)"));

    WhenModalShows([](QWidget* w) { Press(w, QStringLiteral("否(&N)")); });
    EXPECT_FALSE(qm::AskYesNo(QStringLiteral("确认删除？")));

    // Escape is No.
    WhenModalShows([](QWidget* w) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &escape);
    });
    EXPECT_FALSE(qm::AskYesNo(QStringLiteral("确认删除？"), QStringLiteral("其他标题")));
}

TEST(MessageBoxes, InputDialogKeepsTheTextUnlessAccepted) {
    QString title;
    bool masked = false;
    QStringList buttons;
    QString defaultButton;
    WhenModalShows([&](QWidget* w) {
        title = w->windowTitle();
        for (auto* b : w->findChildren<QPushButton*>()) {
            buttons.append(b->text());
            if (b->isDefault()) defaultButton = b->text();
        }
        auto* edit = w->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QStringLiteral("旧口令"));
        EXPECT_EQ(edit->maxLength(), 255);
        masked = edit->echoMode() == QLineEdit::Password;
        edit->setText(QStringLiteral("新口令"));
        QApplication::setActiveWindow(w); // accelerators work in the active window
        QTest::keyClick(edit, Qt::Key_O, Qt::AltModifier);
    });
    QString text = QStringLiteral("旧口令");
    EXPECT_TRUE(qm::InputTextDialog(QStringLiteral("登录"), QStringLiteral("请输入密码"), text, true));
    EXPECT_EQ(text, QStringLiteral("新口令"));
    EXPECT_EQ(title, QStringLiteral("登录"));
    EXPECT_TRUE(masked);
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({QStringLiteral("取消(&C)"), QStringLiteral("确定(&O)")}));
    EXPECT_EQ(defaultButton, QStringLiteral("确定(&O)"));

    // Alt+C and Escape cancel; Enter takes the text.
    for (const auto& [key, modifiers, accepted] :
         {std::tuple{Qt::Key_C, Qt::AltModifier, false}, std::tuple{Qt::Key_Escape, Qt::NoModifier, false},
          std::tuple{Qt::Key_Return, Qt::NoModifier, true}}) {
        bool byKey = false; // closed by the key, not by the test's fallback
        WhenModalShows([key = key, modifiers = modifiers, &byKey](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>();
            edit->setText(QStringLiteral("另一个"));
            QApplication::setActiveWindow(w);
            QTest::keyClick(edit, key, modifiers);
            if (w->isVisible()) QTest::qWait(500); // a button's accelerator clicks it a moment later
            byKey = !w->isVisible();
        });
        text = QStringLiteral("新口令");
        EXPECT_EQ(qm::InputTextDialog(QStringLiteral("登录"), QStringLiteral("请输入密码"), text, false), accepted);
        EXPECT_EQ(text, accepted ? QStringLiteral("另一个") : QStringLiteral("新口令")) << key;
        EXPECT_TRUE(byKey) << key;
    }
}
