/*
 * Paints an open arc turned 30 degrees every 50 ms while the widget is shown, one round in 12
 * ticks or 600 ms, and stops the timer when it is hidden.
 */
#include "ui/screens/pos/busy_spinner.h"

#include <QPainter>

namespace corvel {

BusySpinner::BusySpinner(const QColor& color, int size, QWidget* parent) : QWidget(parent), m_color(color) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusySpinner::showEvent(QShowEvent*) {
    m_timer.start();
}

void BusySpinner::hideEvent(QHideEvent*) {
    m_timer.stop();
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width() / 8.0;
    painter.setPen(QPen(m_color, w, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree counter-clockwise, so the minus turns the arc clockwise;
    // insetting by w keeps the round pen inside the widget.
    painter.drawArc(QRectF(w, w, width() - 2 * w, height() - 2 * w), -m_angle * 16, 270 * 16);
}

}  // namespace corvel
