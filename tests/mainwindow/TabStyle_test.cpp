// The selected tab of the main window's pages and of the cheque page's endorsement pages is drawn
// light blue, and only the tab bars carry that style: the pages' controls keep the plain style, which
// draws them without the style-sheet machinery (a fifth of the start-up went there).
#include "tests/common/Controls.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QImage>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

using qmtest::Ctl;

namespace {

using qmtest::Q;

bool UsesStyleSheet(const QWidget* w) {
    return QByteArray(w->style()->metaObject()->className()) == "QStyleSheetStyle";
}

class TabStyleTest : public qmtest::MainWindowFixture {};

TEST_F(TabStyleTest, SelectedTabsAreBlueAndThePagesKeepThePlainStyle) {
    form->show();
    QApplication::processEvents();
    for (QTabWidget* tabs : {form->PcMain, Ctl<QTabWidget>(*form, "PageCChkBS")}) {
        SCOPED_TRACE(tabs->objectName().toStdString());
        QTabBar* bar = tabs->tabBar();
        const QImage image = bar->grab().toImage();
        const QRect selected = bar->tabRect(bar->currentIndex());
        const QRect other = bar->tabRect(bar->currentIndex() == 0 ? 1 : 0);
        const QColor blue(0xA6, 0xCA, 0xF0);
        auto hasBlue = [&](const QRect& r) {
            for (int y = r.top() + 2; y < r.bottom() - 1; ++y)
                for (int x = r.left() + 2; x < r.right() - 1; ++x)
                    if (image.pixelColor(x, y) == blue) return true;
            return false;
        };
        EXPECT_TRUE(hasBlue(selected));
        EXPECT_FALSE(hasBlue(other));
        for (int i = 0; i < tabs->count(); ++i) {
            EXPECT_FALSE(UsesStyleSheet(tabs->widget(i))) << "page " << i;
            for (const QWidget* child : tabs->widget(i)->findChildren<QWidget*>()) {
                const QTabBar* inner = Ctl<QTabWidget>(*form, "PageCChkBS")->tabBar(); // with its scroll buttons
                if (child == inner || inner->isAncestorOf(child)) continue;
                ASSERT_FALSE(UsesStyleSheet(child))
                    << child->metaObject()->className() << " " << child->objectName().toStdString();
            }
        }
    }
}

} // namespace
