#include "mainwindow/VtLine.h"

#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Counts the presses that reach it: those the line lets through.
class Beneath : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// A click 3 pixels beside a one-pixel line hits it; 6 pixels beside passes to what lies beneath.
TEST(VtLine, ClicksNearTheLineHitItAndOthersPassThrough) {
    struct Case {
        QSize size;
        TVtLineSlope slope;
        QPoint at;
        bool hit;
    };
    const Case cases[] = {
        {{100, 20}, lsDown, {50, 10}, true}, // level line at y 10
        {{100, 20}, lsDown, {50, 13}, true}, {{100, 20}, lsDown, {50, 7}, true},  {{100, 20}, lsDown, {50, 16}, false},
        {{100, 20}, lsDown, {50, 4}, false}, {{20, 100}, lsDown, {13, 50}, true}, // upright line at x 10
        {{20, 100}, lsDown, {4, 50}, false}, {{20, 100}, lsDown, {10, 3}, false}, // beyond its end
        {{60, 60}, lsDown, {30, 33}, true},                                       // falling diagonal through (30, 30)
        {{60, 60}, lsDown, {30, 40}, false}, {{60, 60}, lsUp, {30, 27}, true},    // rising diagonal through (30, 30)
        {{60, 60}, lsUp, {40, 30}, false},
    };
    for (const Case& c : cases) {
        Beneath parent;
        parent.resize(200, 200);
        auto* line = new TVtLine(&parent);
        line->resize(c.size);
        line->SetLineSlope(c.slope);
        int clicks = 0;
        QObject::connect(line, &TVtLine::clicked, [&clicks] { ++clicks; });
        parent.show();
        EXPECT_EQ(line->HitTest(c.at), c.hit) << c.at.x() << "," << c.at.y();
        QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, c.at);
        EXPECT_EQ(clicks, c.hit ? 1 : 0) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(parent.presses, c.hit ? 0 : 1) << c.at.x() << "," << c.at.y();
    }
}

TEST(VtLine, EndPointsFollowSlopeMarginAndSize) {
    TVtLine line;
    line.resize(100, 40);
    EXPECT_EQ(line.StartPoint(), QPoint(10, 10));
    EXPECT_EQ(line.EndPoint(), QPoint(90, 30));
    line.SetLineSlope(lsUp);
    EXPECT_EQ(line.StartPoint(), QPoint(10, 30));
    EXPECT_EQ(line.EndPoint(), QPoint(90, 10));

    line.SetArrowLength(30); // margin = 15
    EXPECT_EQ(line.Margin(), 15);
    EXPECT_EQ(line.StartPoint(), QPoint(15, 25));
    EXPECT_EQ(line.EndPoint(), QPoint(85, 15));

    TVtLine small;
    small.resize(4, 4);
    small.SetArrowLength(21); // margin 10: grows to 20 x 20
    EXPECT_EQ(small.size(), QSize(20, 20));
    EXPECT_EQ(small.EndPoint(), QPoint(10, 10));
}

TEST(VtLine, WidthStaysOddWithArrows) {
    struct Case {
        TVtShowArrows arrows;
        int from, to, expected;
    };
    const Case cases[] = {
        {saNone, 1, 2, 2}, {saBoth, 1, 2, 3}, {saEnd, 5, 4, 3}, {saStart, 3, 3, 3}, {saBoth, 3, 5, 5},
    };
    for (const Case& c : cases) {
        TVtLine line;
        line.SetLineWidth(c.from);
        line.SetShowArrows(c.arrows);
        line.SetLineWidth(c.to);
        EXPECT_EQ(line.LineWidth(), c.expected) << c.from << "->" << c.to;
    }
}

TEST(VtLine, DrawsTheLineAndArrowheads) {
    TVtLine line;
    line.resize(120, 60);
    line.SetLineColor(Qt::green);
    line.SetLineWidth(2);
    QImage img(line.size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    line.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(img.pixelColor(60, 30), QColor(Qt::green)); // middle of the falling diagonal
    EXPECT_EQ(img.pixelColor(60, 10), QColor(Qt::white));

    line.SetShowArrows(saEnd);
    line.SetArrowLength(20);
    img.fill(Qt::white);
    line.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    // The head is a filled triangle just before the end point (110, 50), beside the line.
    EXPECT_EQ(img.pixelColor(104, 48), QColor(Qt::green));
}

} // namespace
