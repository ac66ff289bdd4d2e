#include "ui/screens/pos/loyalty_strip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "l10n/tr_context.h"
#include "state/pos_controller.h"
#include "ui/controls/buttons.h"
#include "ui/controls/icon_buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/screens/pos/loyalty_view.h"
#include "ui/theme/theme.h"

namespace corvel {

LoyaltyStrip::LoyaltyStrip(PosController& pos, std::function<void()> openRewards, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("loyaltyStrip"));
    const Theme& theme = Theme::of(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(theme.px(10), theme.px(4), theme.px(6), theme.px(4));
    layout->setSpacing(theme.px(8));
    m_icon = new QLabel(this);
    m_icon->setPixmap(IconSet::pixmap(Icon::Star, theme.scheme.tertiary, theme.px(20), devicePixelRatioF()));
    layout->addWidget(m_icon);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("loyaltyText"));
    m_text->setProperty("role", QStringLiteral("body"));
    m_text->setWordWrap(true);
    layout->addWidget(m_text, 1);
    m_button = Buttons::text(TrContext::tr(this, QStringLiteral("loyalty.rewards")) + QStringLiteral("  Ctrl+L"), this);
    m_button->setObjectName(QStringLiteral("rewardsButton"));
    m_button->setFocusPolicy(Qt::NoFocus);
    IconButtons::setIcon(m_button, Icon::Gift);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, [openRewards = std::move(openRewards)] {
        if (openRewards) {
            openRewards();
        }
    });
    pos.listen(
        this,
        [this](const PosState* previous, const PosState& next) {
            if (previous == nullptr || &previous->totals() != &next.totals()) {
                showSummary(next.totals().loyalty);
            }
        },
        true);
}

void LoyaltyStrip::showSummary(const std::optional<LoyaltySummary>& summary) {
    setVisible(summary.has_value());
    if (!summary) {
        return;
    }
    m_fullText = LoyaltyView::stripText(this, *summary);
    m_text->setToolTip(m_fullText);
    fitText();
    m_button->setEnabled(LoyaltyView::rewardsButtonEnabled(*summary));
}

void LoyaltyStrip::fitText() {
    const int width = m_text->width();
    const int base = Theme::of(this).px(15);
    // Word wrapping leaves part of each line empty: keep a margin so that the text fits in two lines.
    const auto room = [width](const QFontMetrics& metrics) { return width * 2 - metrics.averageCharWidth() * 8; };
    // Like the sale screen's buttons, the text shrinks a little before anything of it is cut.
    int pixels = base;
    QFont font = m_text->font();
    for (double scale = 1.0; width > 0 && scale >= kSmallest - 1e-9; scale -= 0.05) {
        pixels = qRound(base * scale);
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(m_fullText) <= room(metrics)) {
            break;
        }
    }
    if (pixels != m_fontPixels) {
        // Only when it changes: a new sheet re-polishes the label, which lays the strip out again.
        m_fontPixels = pixels;
        m_text->setStyleSheet(pixels == base ? QString() : QStringLiteral("font-size: %1px;").arg(pixels));
    }
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    m_text->setText(width > 0 && metrics.horizontalAdvance(m_fullText) > room(metrics)
                        ? metrics.elidedText(m_fullText, Qt::ElideRight, room(metrics))
                        : m_fullText);
    // The lines the text takes at its width, as a floor: the strip's own estimate is made at another width, and a
    // full cart panel would give it less.
    if (width > 0) {
        const int lines = m_text->heightForWidth(width);
        if (lines > 0 && lines != m_text->minimumHeight()) {
            m_text->setMinimumHeight(lines);
        }
    }
}

void LoyaltyStrip::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    fitText();
}

void LoyaltyStrip::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QColor background = Theme::of(this).scheme.tertiaryContainer;
    background.setAlphaF(0.5);
    painter.fillRect(rect(), background);
    QFrame::paintEvent(event);
}

}  // namespace corvel
