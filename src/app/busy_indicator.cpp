/*
 * A timer that runs only while the widget is shown advances an angle, and each repaint draws the
 * arc from it.
 */
#include "app/busy_indicator.h"

#include <QPainter>

#include "ui/theme/theme.h"

namespace corvel {

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("busyIndicator"));
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 60 ticks of 6 degrees make one turn, in about a second.
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

QSize BusyIndicator::sizeHint() const {
    const int side = Theme::of(this).px(48);
    return {side, side};
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen straddles the arc's outline: without this margin its outer half would be clipped.
    const int side = std::min(width(), height()) - theme.px(8);
    QRectF arc((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QPen pen(theme.palette.color(QPalette::Highlight), theme.px(4), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Angles are in sixteenths of a degree, counterclockwise when positive, so the minus turns it
    // clockwise.
    painter.drawArc(arc, -m_angle * 16, 270 * 16);
}

void BusyIndicator::showEvent(QShowEvent*) {
    m_timer.start();
}

void BusyIndicator::hideEvent(QHideEvent*) {
    m_timer.stop();
}

}  // namespace corvel
