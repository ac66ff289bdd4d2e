/*
 * Draws a rounded, tinted box around an icon and a text, and shrinks the text to the width its
 * layout grants. applyMetrics takes sizes and font from the theme and keeps them in m_applied, and
 * fitLabel derives the drawn font from them. The hints and widths are measured with the kept
 * full-size font, so a shrunken text does not make the chip ask for less room next time.
 */
#include "ui/controls/status_chip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>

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
    // The layout can resize the text without resizing the chip, for example when the icon appears,
    // so resizeEvent alone would miss it.
    m_label->installEventFilter(this);
    // Needs both labels to exist. It fills m_applied, which widthFor and compactWidth read without
    // a check, so whoever resets it must call applyMetrics again.
    applyMetrics();
}

void StatusChip::setLabel(const QString& label) {
    if (label == m_label->text()) {
        return;
    }
    m_label->setText(label);
    setToolTip(m_compact ? label : QString());
    updateGeometry();
    // A new text in the same room brings no resize event, so it is fitted here.
    fitLabel();
}

int StatusChip::fullTextWidth() const {
    const QFont full = m_applied ? m_applied->font : m_label->font();
    return QFontMetrics(full).horizontalAdvance(m_label->text());
}

QSize StatusChip::sizeHint() const {
    QSize hint = QFrame::sizeHint();
    if (m_compact) {
        return hint;
    }
    // The base hint counts the text at its drawn size, and this swaps in the full size: if the
    // label asks for 60 and the full text takes 80, a hint of 110 becomes 130.
    hint.rwidth() += fullTextWidth() - m_label->sizeHint().width();
    return hint;
}

QSize StatusChip::minimumSizeHint() const {
    QSize hint = QFrame::minimumSizeHint();
    if (m_compact) {
        return hint;
    }
    // The least width has the text at its smallest scale, rounded up: a text 85 wide counts as 60.
    hint.rwidth() += static_cast<int>(std::ceil(fullTextWidth() * kSmallest)) - m_label->minimumSizeHint().width();
    return hint;
}

void StatusChip::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    fitLabel();
}

bool StatusChip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_label && event->type() == QEvent::Resize) {
        fitLabel();
    }
    return QFrame::eventFilter(watched, event);
}

void StatusChip::fitLabel() {
    if (!m_applied) {
        return;
    }
    // The room the chip leaves its text once its padding and icon are taken.
    // The room the chip's layout gave the text (it may be less than the chip's width less its padding and icon
    // while the header is still being laid out).
    const int room = m_label->contentsRect().width();
    const int full = fullTextWidth();
    QFont drawn = m_applied->font;
    // Before the first layout the room may be zero, and the full font is kept until a resize
    // brings the real width.
    if (room > 0 && full > room) {
        // With a 20 pixel font, a text 200 wide and room for 150, the scale is 0.75 and the size
        // starts at 15. If that is still too wide it goes to 14, the floor, and stays there even
        // if the text overflows.
        const double scale = std::max(kSmallest, static_cast<double>(room) / full);
        // The theme's fonts are sized in pixels; a font's advance is not linear in its size: step down until the
        // text is inside.
        const int fullSize = std::max(1, drawn.pixelSize());
        const int smallest = std::max(1, static_cast<int>(std::ceil(fullSize * kSmallest)));
        int size = std::max(smallest, static_cast<int>(fullSize * scale));
        drawn.setPixelSize(size);
        while (size > smallest && QFontMetrics(drawn).horizontalAdvance(m_label->text()) > room) {
            drawn.setPixelSize(--size);
        }
    }
    // A font change can make the layout resize the label, which leads back here through the event
    // filter; skipping an equal font ends that round.
    if (m_label->font() != drawn) {
        m_label->setFont(drawn);
    }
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
    m_icon->setVisible(shownIcon().has_value());
    // The icon is not part of the metrics, so without this reset applyMetrics would see nothing
    // new and return before drawing it.
    m_applied.reset();
    applyMetrics();
}

std::optional<Icon> StatusChip::shownIcon() const {
    return m_compact && !m_iconKind ? m_compactIcon : m_iconKind;
}

void StatusChip::setCompactIcon(Icon icon) {
    m_compactIcon = icon;
    m_applied.reset();
    applyMetrics();
}

void StatusChip::setCompact(bool compact) {
    if (compact == m_compact) {
        return;
    }
    m_compact = compact;
    m_label->setVisible(!compact);
    m_icon->setVisible(shownIcon().has_value());
    setToolTip(compact ? m_label->text() : QString());
    m_applied.reset();
    applyMetrics();
    updateGeometry();
}

int StatusChip::fullWidth() const {
    if (!m_compact) {
        return std::max(minimumWidth(), sizeHint().width());
    }
    // The hidden label no longer counts in the layout's hint, so the width with text is worked out
    // from the metrics.
    return widthFor(m_label->text());
}

int StatusChip::widthFor(const QString& text) const {
    // The compact icon is left out because it is not shown beside the text. With padding 12,
    // spacing 6, icon 16 and a text 50 wide, the result is 24 + 22 + 50 = 96.
    const int icon = m_iconKind ? m_applied->iconSize + m_applied->spacing : 0;
    return std::max(minimumWidth(),
                    2 * m_applied->padding + icon + QFontMetrics(m_applied->font).horizontalAdvance(text));
}

int StatusChip::compactWidth() const {
    return std::max(minimumWidth(), 2 * m_applied->padding + m_applied->iconSize);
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
    // The cap at half the height gives a low chip fully round ends: at height 24 the radius is at
    // most 12.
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
    // Stored before the label is touched, because fitLabel and the size hints read it.
    m_applied = metrics;
    layout()->setContentsMargins(metrics.padding, metrics.spacing, metrics.padding, metrics.spacing);
    static_cast<QHBoxLayout*>(layout())->setSpacing(metrics.spacing);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, m_color);
    m_label->setPalette(palette);
    m_label->setFont(metrics.font);
    // The full-size font has just replaced any shrunken one, and a label of unchanged width sends
    // no resize event to fit it again.
    fitLabel();
    if (const std::optional<Icon> icon = shownIcon()) {
        m_icon->setPixmap(
            IconSet::pixmap(*icon, m_color, metrics.iconSize, devicePixelRatioF(), Theme::of(this).direction()));
        m_icon->setFixedSize(metrics.iconSize, metrics.iconSize);
    }
}

}  // namespace corvel
