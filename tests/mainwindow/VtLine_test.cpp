#include "mainwindow/VtLine.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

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
