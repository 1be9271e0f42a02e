// The payment passwords of the pages are marked secret: a crash report's picture of the window
// leaves them blank (crash tests: Screenshot.SecretFieldsAreBlank and the helper's picture under
// Xvfb).
#include "platform/SecretFields.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QLineEdit>
#include <QRegularExpression>

namespace {

class SecretFieldsTest : public qmtest::MainWindowFixture {};

TEST_F(SecretFieldsTest, EveryPagesPaymentPasswordIsASecretField) {
    const QRegularExpression password(QStringLiteral("Pass[Ww]ord|Pwd"));
    int fields = 0;
    for (QLineEdit* e : form->findChildren<QLineEdit*>()) {
        if (!password.match(e->objectName()).hasMatch()) continue;
        EXPECT_TRUE(qm::IsSecretField(e)) << e->objectName().toStdString();
        ++fields;
    }
    EXPECT_GE(fields, 5);
    // The cheque page's, shown: its rectangle is what the picture leaves blank.
    form->PcMain->setCurrentIndex(TForm1::pgChk);
    form->show();
    QApplication::processEvents();
    auto* secret = form->findChild<QLineEdit*>(QStringLiteral("EdtChkPassWord"));
    ASSERT_NE(secret, nullptr);
    const std::vector<QRect> rects = qm::SecretFieldRects(form.get());
    EXPECT_NE(std::find(rects.begin(), rects.end(), QRect(secret->mapTo(form.get(), QPoint(0, 0)), secret->size())),
              rects.end());
    form->hide();
}

} // namespace
