#include "ui/controls/status_chip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "ui/theme/theme.h"

namespace corvel {

StatusChip::StatusChip(const QString& label, const QColor& color, std::optional<Icon> icon, bool solid, QWidget* parent)
    : QFrame(parent), m_color(color), m_iconKind(icon), m_solid(solid) {
    setObjectName(QStringLiteral("statusChip"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    m_icon = new QLabel(this);
    m_icon->setVisible(icon.has_value());
    m_label = new QLabel(label, this);
    m_label->setObjectName(QStringLiteral("chipLabel"));
    row->addWidget(m_icon);
    row->addWidget(m_label);
    applyMetrics();
}

void StatusChip::setLabel(const QString& label) {
    m_label->setText(label);
}

void StatusChip::setColor(const QColor& color) {
    m_color = color;
    applyMetrics();
    update();
}

void StatusChip::setIcon(std::optional<Icon> icon) {
    if (icon == m_iconKind) {
        return;
    }
    m_iconKind = icon;
    m_icon->setVisible(icon.has_value());
    m_applied.reset();
    applyMetrics();
}

QString StatusChip::label() const {
    return m_label->text();
}

void StatusChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_solid ? Theme::of(this).scheme.surface : m_color;
    fill.setAlphaF(m_solid ? 0.92f : 0.15f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const qreal radius = std::min<qreal>(Theme::of(this).px(16), height() / 2.0);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

void StatusChip::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::StyleChange) {
        applyMetrics();
    }
}

void StatusChip::applyMetrics() {
    // Runs at every style change of the whole window: only what the new theme changes is touched, since each
    // font or palette set on a child polishes it again.
    const Theme& theme = Theme::of(this);
    const Metrics metrics{theme.px(12), theme.px(6), theme.px(16), m_color, theme.fontAt(13, 600)};
    if (m_applied && *m_applied == metrics) {
        return;
    }
    m_applied = metrics;
    layout()->setContentsMargins(metrics.padding, metrics.spacing, metrics.padding, metrics.spacing);
    static_cast<QHBoxLayout*>(layout())->setSpacing(metrics.spacing);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, m_color);
    m_label->setPalette(palette);
    m_label->setFont(metrics.font);
    if (m_iconKind) {
        m_icon->setPixmap(IconSet::pixmap(*m_iconKind, m_color, metrics.iconSize, devicePixelRatioF()));
        m_icon->setFixedSize(metrics.iconSize, metrics.iconSize);
    }
}

}  // namespace corvel
