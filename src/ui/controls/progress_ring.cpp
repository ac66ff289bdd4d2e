#include "ui/controls/progress_ring.h"

#include <QPainter>
#include <cmath>
#include <numbers>

#include "l10n/tr_context.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// One turn of the ring, and one cycle of the arc growing then shrinking.
constexpr double turnMs = 1568.0;
constexpr double breathMs = 1333.0;
constexpr double shortestDegrees = 20.0;
constexpr double longestDegrees = 270.0;

double easeInOut(double t) {
    return 0.5 - 0.5 * std::cos(t * std::numbers::pi);
}

}  // namespace

ProgressRing::ProgressRing(int diameter, QWidget* parent) : QWidget(parent), m_diameter(diameter) {
    setObjectName(QStringLiteral("progressRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(diameter, diameter);
    setAccessibleName(TrContext::tr(this, QStringLiteral("common.working")));
    // About thirty frames a second: smooth enough for a small arc, light on a till's processor.
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void ProgressRing::setDiameter(int diameter) {
    m_diameter = diameter;
    setFixedSize(diameter, diameter);
}

void ProgressRing::setColor(const QColor& color) {
    m_color = color;
    update();
}

QSize ProgressRing::sizeHint() const {
    return {m_diameter, m_diameter};
}

void ProgressRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_clock.start();
    m_timer.start();
}

void ProgressRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer.stop();
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor color = m_color.isValid() ? m_color : Theme::of(this).scheme.primary;
    paintArc(painter, QRectF(rect()), color, m_clock.isValid() ? m_clock.elapsed() : 0);
}

void ProgressRing::paintArc(QPainter& painter, const QRectF& box, const QColor& color, qint64 elapsedMs) {
    const double side = std::min(box.width(), box.height());
    if (side <= 0) {
        return;
    }
    const double stroke = std::max(1.5, side / 9.0);
    const QRectF circle(box.center().x() - side / 2 + stroke / 2, box.center().y() - side / 2 + stroke / 2,
                        side - stroke, side - stroke);
    // The first frame already shows a fair arc, not a dot.
    const double ms = static_cast<double>(elapsedMs) + breathMs / 2;
    // The arc grows over the first half of a cycle and shrinks over the second, its tail catching up.
    const double cycle = std::fmod(ms, 2 * breathMs) / breathMs;
    const double growth = cycle < 1.0 ? easeInOut(cycle) : 1.0 - easeInOut(cycle - 1.0);
    const double sweep = shortestDegrees + (longestDegrees - shortestDegrees) * growth;
    // Each finished cycle leaves the tail that much further on, so the arc never jumps back.
    const double cycles = std::floor(ms / (2 * breathMs));
    const double tailShift =
        (longestDegrees - shortestDegrees) * (cycles + (cycle < 1.0 ? 0.0 : easeInOut(cycle - 1.0)));
    const double start = -(std::fmod(ms, turnMs) / turnMs * 360.0) - tailShift;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(circle, static_cast<int>(start * 16), static_cast<int>(-sweep * 16));
    painter.restore();
}

}  // namespace corvel
