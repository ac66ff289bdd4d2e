#include "ui/screens/pos/loyalty_strip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <optional>

#include "l10n/tr_context.h"
#include "state/pos_controller.h"
#include "ui/controls/buttons.h"
#include "ui/controls/icon_buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/text_lines.h"
#include "ui/controls/toast_host.h"
#include "ui/screens/pos/loyalty_view.h"
#include "ui/theme/theme.h"

namespace corvel {

LoyaltyStrip::LoyaltyStrip(PosController& pos, std::function<void()> openRewards, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("loyaltyStrip"));
    // The customer's balance is read out at the till: a message finds another place.
    setProperty(ToastHost::kKeptClearProperty, true);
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

int LoyaltyStrip::usualHeight() const {
    m_text->ensurePolished();
    m_button->ensurePolished();
    const QMargins margins = layout()->contentsMargins();
    QFont font = m_text->font();
    font.setPixelSize(Theme::of(this).px(15));
    const int text = TextLines::height(font, 2, layoutDirection());
    return margins.top() + margins.bottom() + std::max(text, m_button->sizeHint().height());
}

void LoyaltyStrip::fitText() {
    auto* row = static_cast<QHBoxLayout*>(layout());
    const QMargins margins = row->contentsMargins();
    // What the text and the rewards key share: the strip less its margins, the star and the gaps.
    const int shared = width() - margins.left() - margins.right() - m_icon->sizeHint().width() - 2 * row->spacing();
    const int base = Theme::of(this).px(15);
    const QString rewards = TrContext::tr(this, QStringLiteral("loyalty.rewards"));
    const QString withShortcut = rewards + QStringLiteral("  Ctrl+L");
    const auto keyWidth = [this](const QString& label) {
        m_button->setText(label);
        return m_button->sizeHint().width();
    };
    // Word wrapping leaves part of each line empty: a margin of a few characters a line.
    const auto room = [](int width, int lines, const QFontMetrics& metrics) {
        return width * lines - metrics.averageCharWidth() * 4 * lines;
    };
    // The first way that shows the whole text: on two lines, at its size and then a little smaller, the key with
    // its shortcut, then without it (its tooltip and the shortcuts' list keep it), then its gift alone (its tooltip
    // names it); then on three lines. The figure is what the cashier reads out: it is never cut while there is any
    // width.
    struct Way {
        QString key;
        int pixels = 0;
        int lines = 2;
    };
    std::optional<Way> chosen;
    QFont font = m_text->font();
    for (int lines = 2; lines <= 3 && !chosen && shared > 0; ++lines) {
        for (double scale = 1.0; scale >= kSmallest - 1e-9 && !chosen; scale -= 0.05) {
            font.setPixelSize(qRound(base * scale));
            const QFontMetrics metrics(font);
            for (const QString& key : {withShortcut, rewards, QString()}) {
                if (metrics.horizontalAdvance(m_fullText) <= room(shared - keyWidth(key), lines, metrics)) {
                    chosen = Way{key, font.pixelSize(), lines};
                    break;
                }
            }
        }
    }
    const Way way = chosen.value_or(Way{QString(), qRound(base * kSmallest), 3});
    m_button->setText(way.key);
    m_button->setToolTip(withShortcut);
    m_button->setAccessibleName(rewards);
    if (way.pixels != m_fontPixels) {
        // Only when it changes: a new sheet re-polishes the label, which lays the strip out again.
        m_fontPixels = way.pixels;
        m_text->setStyleSheet(way.pixels == base ? QString() : QStringLiteral("font-size: %1px;").arg(way.pixels));
    }
    font.setPixelSize(way.pixels);
    const QFontMetrics metrics(font);
    const int width = shared - keyWidth(way.key);
    m_text->setText(!chosen && width > 0 ? metrics.elidedText(m_fullText, Qt::ElideRight, room(width, 3, metrics))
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
