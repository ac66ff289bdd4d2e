#include "ui/screens/pos/secret_reveal.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <cmath>

#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/settings_controller.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/painted_text.h"
#include "ui/controls/text_lines.h"
#include "ui/screens/common/permission_guard.h"
#include "ui/screens/common/screen_tasks.h"
#include "ui/theme/finger_size.h"
#include "ui/theme/theme.h"

namespace corvel {

SecretReveal::SecretReveal(AppContext& app, TextBuilder text, QString showKey, QString hideKey, bool compact,
                           QWidget* parent)
    : QAbstractButton(parent),
      m_app(app),
      m_text(std::move(text)),
      m_showKey(std::move(showKey)),
      m_hideKey(std::move(hideKey)),
      m_compact(compact) {
    setObjectName(QStringLiteral("secretReveal"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_hide.setSingleShot(true);
    m_hide.setInterval(kRevealMs);
    connect(&m_hide, &QTimer::timeout, this, &SecretReveal::hideNow);
    connect(this, &QAbstractButton::clicked, this, &SecretReveal::tapped);
    m_app.settings().listen(this, [this](const AppSettings*, const AppSettings&) { updateShown(); });
    setToolTip(TrContext::tr(this, m_showKey));
}

void SecretReveal::updateShown() {
    setVisible(m_app.settings().state().showCost() && hasContent());
}

void SecretReveal::tapped() {
    if (m_revealed) {
        hideNow();
        return;
    }
    if (m_asking) {
        return;
    }
    m_asking = true;
    startScreenTask(
        m_app,
        [](QPointer<SecretReveal> self, AppContext& app) -> QCoro::Task<void> {
            const bool allowed = co_await PermissionGuard::ensurePermission(self, app, Perm::viewCost);
            if (!self) {
                co_return;
            }
            self->m_asking = false;
            if (allowed) {
                self->reveal();
            }
        }(this, m_app),
        QStringLiteral("cost reveal"));
}

void SecretReveal::reveal() {
    m_revealed = true;
    m_hide.start();
    setToolTip(TrContext::tr(this, m_hideKey));
    updateGeometry();
    update();
}

void SecretReveal::hideNow() {
    m_hide.stop();
    m_revealed = false;
    setToolTip(TrContext::tr(this, m_showKey));
    updateGeometry();
    update();
}

QString SecretReveal::currentText() const {
    return m_revealed && m_text ? m_text(this) : QString();
}

QSize SecretReveal::chipSize() const {
    const Theme& theme = Theme::of(this);
    const int icon = theme.px(m_compact ? 18 : 20);
    const int pad = theme.px(m_compact ? 6 : 8);
    int width = icon + 2 * pad;
    int height = icon + 2 * theme.px(m_compact ? 3 : 5);
    if (m_revealed) {
        // The text's own width, rounded up: a box as wide as the rounded advance can fall a fraction short of the
        // text, which the painter then ends with an ellipsis ("Coût 41,17 …").
        const QFontMetricsF metrics(theme.fontAt(m_compact ? 12 : 13, 700));
        width += theme.px(4) + static_cast<int>(std::ceil(metrics.horizontalAdvance(currentText())));
        // An Arabic label's font stands taller than the eye: the chip keeps the whole line.
        height = std::max(height, TextLines::height(theme.fontAt(m_compact ? 12 : 13, 700), 1, layoutDirection()));
    }
    return {width, height};
}

QSize SecretReveal::sizeHint() const {
    // The chip stays small on a tile or a line; in touch mode a finger gets its whole tip around it.
    const QSize chip = chipSize();
    const int finger = FingerSize::px(Theme::of(this), 0);
    return chip.expandedTo(QSize(finger, finger));
}

QRect SecretReveal::chipRect() const {
    const QSize chip = chipSize().boundedTo(size());
    const Qt::Alignment anchor = QStyle::visualAlignment(layoutDirection(), m_anchor);
    return QStyle::alignedRect(Qt::LeftToRight, anchor, chip, rect());
}

void SecretReveal::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = m_revealed ? theme.scheme.tertiaryContainer : theme.scheme.surface;
    if (!m_revealed) {
        background.setAlphaF(0.85);
    }
    const QColor foreground = m_revealed ? theme.scheme.onTertiaryContainer : theme.scheme.onSurfaceVariant;
    const QRect chip = chipRect();
    const QRectF area = QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath stadium;
    stadium.addRoundedRect(area, area.height() / 2, area.height() / 2);
    painter.fillPath(stadium, background);
    const int icon = theme.px(m_compact ? 18 : 20);
    const int pad = theme.px(m_compact ? 6 : 8);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int iconX = rtl ? chip.right() + 1 - pad - icon : chip.left() + pad;
    painter.drawPixmap(iconX, chip.top() + (chip.height() - icon) / 2,
                       IconSet::pixmap(m_revealed ? Icon::EyeOff : Icon::Eye, foreground, icon, devicePixelRatioF()));
    if (m_revealed) {
        painter.setPen(foreground);
        painter.setFont(theme.fontAt(m_compact ? 12 : 13, 700));
        const int textStart = pad + icon + theme.px(4);
        QRect textRect(chip.left() + (rtl ? pad : textStart), chip.top(), chip.width() - textStart - pad,
                       chip.height());
        // A figure shown is read whole: the check of the screens is told the whole text and the room it had, and a
        // chip given less room than it asks is a fault it finds. The till still ends a text it cannot fit with an
        // ellipsis rather than draw it past the chip.
        const int flags = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        PaintedText::report(painter, textRect, currentText(), flags);
        painter.drawText(textRect, flags,
                         painter.fontMetrics().elidedText(currentText(), Qt::ElideRight, textRect.width()));
    }
}

}  // namespace corvel
