// The payment passwords of the pages never reach a crash report's picture of the window.
#include "crash/ui/Screenshot.h"
#include "platform/SecretFields.h"
#include "tests/common/Controls.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>

namespace {

class SecretFieldsTest : public qmtest::MainWindowFixture {};

// Whether any pixel of rect (in image) differs from colour.
bool AnyOtherThan(const QImage& image, const QRect& rect, QRgb colour) {
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF)) return true;
    return false;
}

TEST_F(SecretFieldsTest, EveryPagesPaymentPasswordIsBlankInTheCrashScreenshot) {
    // Every password field of every page is marked.
    const QRegularExpression password(QStringLiteral("Pass[Ww]ord|Pwd"));
    int fields = 0;
    for (QLineEdit* e : form->findChildren<QLineEdit*>()) {
        if (!password.match(e->objectName()).hasMatch()) continue;
        EXPECT_TRUE(qm::IsSecretField(e)) << e->objectName().toStdString();
        ++fields;
    }
    EXPECT_GE(fields, 5);

    // The cheque page with a payment password typed, pictured as after a caught exception.
    form->PcMain->setCurrentIndex(TForm1::pgChk);
    form->show();
    auto* secret = qmtest::Ctl<QLineEdit>(*form, "EdtChkPassWord");
    auto* amount = qmtest::Ctl<QLineEdit>(*form, "EdtChkXxJe");
    secret->setText(QStringLiteral("8888123456789012"));
    amount->setText(QStringLiteral("8888123456789012"));
    QApplication::processEvents();
    const QImage shot = qm::crash::TakeScreenshot({});
    ASSERT_EQ(shot.size(), form->size()); // the main window alone
    const QRect secretRect(secret->mapTo(form.get(), QPoint(0, 0)), secret->size());
    const QRect amountRect(amount->mapTo(form.get(), QPoint(0, 0)), amount->size());
    ASSERT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(secretRect));
    EXPECT_FALSE(AnyOtherThan(shot, secretRect, qRgb(255, 255, 255))) << "the payment password is blank";
    EXPECT_TRUE(AnyOtherThan(shot, amountRect.adjusted(3, 3, -3, -3), qRgb(255, 255, 255)))
        << "another field keeps its text";
    form->hide();
}

} // namespace
