#include "ui/controls/scrim.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/controls/dialog_card.h"
#include "ui/controls/elevation_shadow.h"
#include "ui/controls/least_height.h"
#include "ui/theme/theme.h"

namespace corvel {

Scrim::Scrim(QWidget* card, QWidget* parent) : QWidget(parent), m_card(card) {
    setObjectName(QStringLiteral("scrim"));
    m_card->setParent(this);
    m_card->installEventFilter(this);
    setFocusPolicy(Qt::NoFocus);
}

int Scrim::margin() const {
    const auto* dialog = qobject_cast<const DialogCard*>(m_card);
    return Theme::of(this).px(dialog != nullptr && dialog->shortForm() ? kShortMargin : kMargin);
}

void Scrim::fitForm(const QRect& area) {
    auto* dialog = qobject_cast<DialogCard*>(m_card);
    if (dialog == nullptr || !dialog->keysBesideWhenShort()) {
        return;
    }
    const Theme& theme = Theme::of(this);
    if (dialog->shortForm()) {
        const int room = std::max(theme.px(80), area.height() - 2 * theme.px(kMargin));
        if (m_fullHeight <= 0 || m_fullHeight > room) {
            return;
        }
        dialog->setShortForm(false);
    }
    bool whole = true;
    int needed = 0;
    cardSize(area, &whole, &needed);
    if (!whole) {
        m_fullHeight = needed;
        dialog->setShortForm(true);
    }
}

QSize Scrim::cardSize(const QRect& area, bool* whole, int* needed) const {
    const Theme& theme = Theme::of(this);
    const int margin = this->margin();
    const QSize hint = m_card->sizeHint().expandedTo(m_card->minimumSizeHint());
    const int maxWidth = std::max(theme.px(120), area.width() - 2 * margin);
    // A card's hint may be wider than the card allows (keys wider than its design width): measured at the width it
    // will really have, or its wrapped texts are measured on longer lines than they get.
    const int width = std::min({std::max(hint.width(), m_card->minimumWidth()), m_card->maximumWidth(), maxWidth});
    // Wrapped texts ask for less height at the card's real width than their size hint says, and for more than
    // their minimum size hint says.
    int height = m_card->hasHeightForWidth() ? m_card->heightForWidth(width) : hint.height();
    height = std::max(height, LeastHeight::at(m_card, width));
    const int room = std::max(theme.px(80), area.height() - 2 * margin);
    if (whole != nullptr) {
        *whole = height <= room;
    }
    if (needed != nullptr) {
        *needed = height;
    }
    return QSize(width, std::min(height, room));
}

void Scrim::placeCard(const QRect& area, int foot) {
    m_area = area;
    m_foot = foot;
    fitForm(area);
    // Above the foot when the card has the height it needs there, else over the whole area.
    QRect within = area;
    if (foot > 0) {
        bool whole = false;
        const QRect above(area.x(), area.y(), area.width(), std::max(0, area.height() - foot));
        cardSize(above, &whole);
        if (whole) {
            within = above;
        }
    }
    const QSize size = cardSize(within);
    m_card->setGeometry(within.x() + (within.width() - size.width()) / 2,
                        within.y() + (within.height() - size.height()) / 2, size.width(), size.height());
    emit cardPlaced();
}

QColor Scrim::dimming(const Theme& theme) {
    QColor dim = theme.scheme.scrim;
    // The page under a card is only its background: the texts the card cuts must not read as a page cut short.
    // Over a dark page a light dimming does not show at all.
    dim.setAlphaF(theme.inputs.dark ? 0.75f : 0.45f);
    return dim;
}

void Scrim::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Theme& theme = Theme::of(this);
    painter.fillRect(rect(), dimming(theme));
    if (m_card->isVisible()) {
        ElevationShadow::paint(painter, QRectF(m_card->geometry()), theme.px(theme.shapes.dialogRadius),
                               dialogElevation, theme);
    }
}

void Scrim::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void Scrim::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
                       !m_card->geometry().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click) {
        emit clicked();
    }
}

bool Scrim::eventFilter(QObject* watched, QEvent* event) {
    // The card asks for a new size (a message appeared, the scale changed): centre it again.
    if (watched == m_card && event->type() == QEvent::LayoutRequest && m_area.isValid()) {
        placeCard(m_area, m_foot);
    }
    // The card's shadow is painted here, under it.
    if (watched == m_card && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        update();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvel
