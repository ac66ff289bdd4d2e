#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace corvel {

// An indeterminate progress ring: an arc that turns and grows and shrinks while work runs. It animates only while
// it is shown, so a hidden ring costs nothing; its colour is the theme's primary colour unless one is given.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(int diameter, QWidget* parent = nullptr);

    void setDiameter(int diameter);
    // A fixed colour (white on a filled button); an invalid colour follows the theme.
    void setColor(const QColor& color);
    bool isTurning() const { return m_timer.isActive(); }
    // The arc at a moment of the animation, for a painter that has no ring widget (a button's face).
    static void paintArc(QPainter& painter, const QRectF& box, const QColor& color, qint64 elapsedMs);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_diameter;
};

}  // namespace corvel
