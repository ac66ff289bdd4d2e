/*
 * Builds a single row from left to right in layout order: gift icon, description over an optional
 * points caption, amount, remove button. One constructor only prepares a callback for the
 * controller and delegates to the other, which creates the widgets. The texts are computed once
 * and the line is not kept, so a changed line or amount needs a new tile.
 */
#include "ui/screens/pos/reward_line_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/s.h"
#include "l10n/tr_context.h"
#include "state/pos_controller.h"
#include "ui/controls/buttons.h"
#include "ui/controls/icon_buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/screens/common/screen_layout.h"
#include "ui/screens/pos/loyalty_view.h"
#include "ui/theme/theme.h"

namespace corvel {

// The request index is worked out from the reward's key now and captured by value, so the click
// needs nothing from the line. The controller is captured by reference and must outlive the tile.
RewardLineTile::RewardLineTile(PosController& pos, const ComputedRewardLine& line, Money money, bool withTaxes,
                               const QString& pointName, QWidget* parent)
    : RewardLineTile(
          line, std::move(money), withTaxes, pointName,
          [&pos, index = LoyaltyView::requestIndex(line.reward.key)] { pos.removeReward(index); }, parent) {}

RewardLineTile::RewardLineTile(const ComputedRewardLine& line, Money money, bool withTaxes, const QString& pointName,
                               std::function<void()> remove, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("rewardLine"));
    const Theme& theme = Theme::of(this);
    const QColor accent = theme.scheme.tertiary.isValid() ? theme.scheme.tertiary : theme.scheme.secondary;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(theme.px(10), theme.px(4), theme.px(4), theme.px(4));
    layout->setSpacing(theme.px(10));
    auto* icon = new QLabel(this);
    icon->setPixmap(IconSet::pixmap(Icon::Gift, accent, theme.px(22), devicePixelRatioF()));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(theme.px(1));
    QLabel* description =
        ScreenLayout::label(QStringLiteral("body"), QString::fromStdString(line.reward.reward.description), this);
    // Two lines at most, each as tall as the font draws it (its line spacing alone cut the second line's foot).
    description->ensurePolished();
    const QFontMetrics metrics = description->fontMetrics();
    // With a line spacing of 18, a font height of 20 and px(2) giving 2, the limit is 20 * 2 + 2 =
    // 42 pixels.
    description->setMaximumHeight(std::max(metrics.lineSpacing(), metrics.height()) * 2 + theme.px(2));
    texts->addWidget(description);
    if (line.reward.pointsCost > 0) {
        QLabel* points = ScreenLayout::label(
            QStringLiteral("caption"),
            QStringLiteral("-") + LoyaltyView::fmtPoints(S::of(this).languageCode(), line.reward.pointsCost) +
                QLatin1Char(' ') + pointName,
            this, false);
        points->setObjectName(QStringLiteral("rewardPoints"));
        texts->addWidget(points);
    }
    // AlignAbsolute stops Qt from mirroring the side by the text's own direction: an Arabic
    // description in a left-to-right window still starts at the left.
    const Qt::Alignment side =
        (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    // Runs before the amount's label exists, so that one keeps its default alignment.
    for (QLabel* label : findChildren<QLabel*>()) {
        label->setAlignment(side | Qt::AlignVCenter);
    }
    layout->addLayout(texts, 1);
    auto* amount = new QLabel(money(withTaxes ? line.totalIncluded : line.totalExcluded), this);
    amount->setObjectName(QStringLiteral("rewardAmount"));
    amount->setFont(theme.fontAt(16, 700));
    amount->setStyleSheet(QStringLiteral("color:%1;").arg(accent.name()));
    layout->addWidget(amount);
    m_remove = Buttons::make(ButtonKind::Icon, QString(), this);
    m_remove->setObjectName(QStringLiteral("removeReward"));
    m_remove->setToolTip(TrContext::tr(this, QStringLiteral("loyalty.remove_reward")));
    m_remove->setFocusPolicy(Qt::NoFocus);
    IconButtons::setIcon(m_remove, Icon::CancelCircle);
    layout->addWidget(m_remove);
    // The callback must not be empty: calling an empty std::function throws
    // std::bad_function_call.
    connect(m_remove, &QPushButton::clicked, this, [remove = std::move(remove)] { remove(); });
}

}  // namespace corvel
