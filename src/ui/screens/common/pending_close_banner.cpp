/*
 * Draws a tinted strip with an hourglass, a notice and a cancel button. The owner supplies the
 * notice through setText() and acts on cancelRequested(); the strip itself neither hides nor
 * changes the pending close. Sizes and the icon come from the theme and are set again whenever the
 * style changes.
 */
#include "ui/screens/common/pending_close_banner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "l10n/tr_context.h"
#include "ui/controls/buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/theme/finger_size.h"
#include "ui/theme/theme.h"

namespace corvel {

PendingCloseBanner::PendingCloseBanner(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("pendingCloseBanner"));
    // With Maximum the size hint is the upper limit of the height, so the strip takes the width on
    // offer but no spare height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* row = new QHBoxLayout(this);
    m_icon = new QLabel(this);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("pendingCloseText"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_cancel = Buttons::make(ButtonKind::Outlined, TrContext::tr(this, QStringLiteral("print.close_cancel")), this);
    m_cancel->setObjectName(QStringLiteral("pendingCloseCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &PendingCloseBanner::cancelRequested);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1);
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    // Comes last: it uses the layout, the icon and the button made above.
    applyMetrics();
}

void PendingCloseBanner::setText(const QString& text) {
    m_text->setText(text);
}

QString PendingCloseBanner::text() const {
    return m_text->text();
}

// The fill is translucent, so the background shows through. The stronger line covers the bottom
// pixel row: row 39 in a strip 40 high.
void PendingCloseBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor fill = StatusColors::warning();
    fill.setAlphaF(0.14f);
    painter.fillRect(rect(), fill);
    QColor line = StatusColors::warning();
    line.setAlphaF(0.6f);
    painter.fillRect(QRect(0, height() - 1, width(), 1), line);
}

void PendingCloseBanner::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::StyleChange) {
        // Fixed sizes do not follow a new theme by themselves, so they are computed again.
        applyMetrics();
    } else if (event->type() == QEvent::LanguageChange) {
        // Just the button's text is translated here; the notice stays as last given until the
        // owner calls setText() again.
        m_cancel->setText(TrContext::tr(this, QStringLiteral("print.close_cancel")));
    }
}

void PendingCloseBanner::applyMetrics() {
    const Theme& theme = Theme::of(this);
    // A thin strip: every pixel it takes comes off the screen below it, whose keys keep their size.
    layout()->setContentsMargins(theme.px(16), theme.px(4), theme.px(16), theme.px(4));
    m_cancel->setFixedHeight(FingerSize::px(theme, 28));
    // The cast relies on the constructor having installed a QHBoxLayout.
    static_cast<QHBoxLayout*>(layout())->setSpacing(theme.px(12));
    const int iconSize = theme.px(22);
    m_icon->setPixmap(IconSet::pixmap(Icon::Hourglass, StatusColors::warning(), iconSize, devicePixelRatioF()));
    m_icon->setFixedSize(iconSize, iconSize);
}

}  // namespace corvel
