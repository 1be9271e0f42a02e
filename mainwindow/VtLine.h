#pragma once
// Two small components of the main window's layout: a separator line (rising or falling, with
// optional arrowheads and a centred caption) and the layout's version stamp.
#include <QColor>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QWidget>

enum TVtLineSlope { lsDown, lsUp };
enum TVtShowArrows { saNone, saStart, saEnd, saBoth };

class TVtLine : public QWidget {
    Q_OBJECT
public:
    explicit TVtLine(QWidget* parent = nullptr);

    int ArrowLength() const { return arrowLength_; }
    void SetArrowLength(int value);
    QColor LineColor() const { return lineColor_; }
    void SetLineColor(const QColor& value);
    TVtLineSlope LineSlope() const { return lineSlope_; }
    void SetLineSlope(TVtLineSlope value);
    Qt::PenStyle LineStyle() const { return lineStyle_; }
    void SetLineStyle(Qt::PenStyle value);
    int LineWidth() const { return lineWidth_; }
    void SetLineWidth(int value);
    TVtShowArrows ShowArrows() const { return showArrows_; }
    void SetShowArrows(TVtShowArrows value);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& value);

    int Margin() const { return margin_; }
    // The line's ends for the control's current size.
    QPoint StartPoint() const;
    QPoint EndPoint() const;
    // Whether a point of the control belongs to the line: within max(LineWidth / 2, 4) pixels of
    // it. Mouse events elsewhere pass on to what lies below.
    bool HitTest(const QPoint& point) const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int arrowLength_ = 10;
    QColor lineColor_;
    TVtLineSlope lineSlope_ = lsDown;
    Qt::PenStyle lineStyle_ = Qt::SolidLine;
    int lineWidth_ = 1;
    TVtShowArrows showArrows_ = saNone;
    QString caption_;
    int margin_ = 10;
};

// The date and time at which the window layout was last edited; the main window shows the date in
// its status bar's version panel.
class TVerDateEdit : public QObject {
public:
    explicit TVerDateEdit(QObject* parent = nullptr) : QObject(parent) {}
    QString VerDate;  // "yyyy-mm-dd"
    QString VerTimte; // "hh:nn:ss"
};
