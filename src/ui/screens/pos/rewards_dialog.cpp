/*
 * Lets the cashier choose a loyalty reward and applies the choice to the sale. The coroutine
 * show() pushes the dialog as a route, waits for it to close, then reads the index left in the
 * shared result. Clicks and digit keys both go through pick(), which checks the reward, writes the
 * result and finishes the route. A reward's position in the program's list ties together its row,
 * badge, digit and result, so that order must stay the same throughout.
 */
#include "ui/screens/pos/rewards_dialog.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/fmt.h"
#include "l10n/s.h"
#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/pos_controller.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/common/screen_layout.h"
#include "ui/screens/pos/loyalty_view.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// Builds a push button that carries its own layout of badge, two lines of text and icon. The index
// counts from 0 while the object name counts from 1: index 0 gives "reward1".
QPushButton* rewardRow(const LoyaltyRewardDef& reward, int index, const QString& unit, QWidget* parent) {
    const Theme& theme = Theme::of(parent);
    const QString language = S::of(parent).languageCode();
    auto* row = Buttons::make(ButtonKind::Text, QString(), parent);
    row->setObjectName(QStringLiteral("reward%1").arg(index + 1));
    // A click must not move the focus to the row, as the dialog itself handles the digit keys.
    row->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(theme.px(8), theme.px(6), theme.px(12), theme.px(6));
    layout->setSpacing(theme.px(12));
    auto* badge = new QLabel(LoyaltyView::badge(index), row);
    badge->setObjectName(QStringLiteral("rewardBadge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(theme.px(30), theme.px(30));
    badge->setFont(theme.fontAt(14, 700));
    // The radius is half the badge's side, 15 against 30 before scaling, which draws it as a
    // circle.
    badge->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:%3px;")
                             .arg(theme.scheme.secondaryContainer.name(), theme.scheme.onSecondaryContainer.name())
                             .arg(theme.px(15)));
    layout->addWidget(badge);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(theme.px(2));
    texts->addWidget(ScreenLayout::label(QStringLiteral("body"), QString::fromStdString(reward.description), row));
    texts->addWidget(ScreenLayout::label(
        QStringLiteral("caption"),
        TrContext::tr(
            parent, QStringLiteral("loyalty.cost"),
            {{QStringLiteral("points"), Fmt::isolated(LoyaltyView::fmtPoints(language, reward.requiredPoints))},
             {QStringLiteral("unit"), Fmt::isolated(unit)}}),
        row, false));
    // Descriptions typed in another script keep the column's side.
    const Qt::Alignment side =
        (parent->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    // Walks this column only, so the badge outside it stays centred.
    for (int i = 0; i < texts->count(); ++i) {
        if (auto* label = qobject_cast<QLabel*>(texts->itemAt(i)->widget())) {
            label->setAlignment(side | Qt::AlignVCenter);
        }
    }
    layout->addLayout(texts, 1);
    auto* icon = new QLabel(row);
    icon->setPixmap(IconSet::pixmap(reward.isProductReward() ? Icon::Gift : Icon::Percent, theme.scheme.tertiary,
                                    theme.px(24), parent->devicePixelRatioF()));
    layout->addWidget(icon);
    // Hover and presses go to the button wherever the pointer lies on the row. The loop comes
    // after the last child is added, or a later one would be missed.
    for (QWidget* child : row->findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // In the row's own rule: the theme's minimum height for text buttons would replace one set in code at every
    // polish, and squeeze the two lines.
    row->ensurePolished();
    // A push button takes its size hint from its text and icon, not from a layout set on it, and
    // this one has no text. The layout's height is therefore written into the rule: a hint of 52
    // gives "min-height: 52px".
    row->setStyleSheet(QStringLiteral("QPushButton { min-height: %1px; }").arg(layout->sizeHint().height()));
    return row;
}

}  // namespace

RewardsDialog::RewardsDialog(const LoyaltySummary& summary, QWidget* parent)
    : DialogCard(TrContext::tr(parent, QStringLiteral("loyalty.rewards")) + QStringLiteral(" · ") +
                     QString::fromStdString(summary.program.name),
                 parent),
      m_summary(summary),
      m_available(LoyaltyView::availablePoints(summary)) {
    setObjectName(QStringLiteral("rewardsDialog"));
    setDesignWidth(520);
    // A long programme at a large zoom: the rewards scroll under the heading rather than squeeze onto each other.
    setBodyScrolls();
    setFocusPolicy(Qt::StrongFocus);
    const QString unit = QString::fromStdString(summary.program.pointName);
    QLabel* available = ScreenLayout::label(
        QStringLiteral("title"),
        TrContext::tr(
            this, QStringLiteral("loyalty.available"),
            {{QStringLiteral("points"), Fmt::isolated(LoyaltyView::fmtPoints(S::of(this).languageCode(), m_available))},
             {QStringLiteral("unit"), Fmt::isolated(unit)}}),
        this);
    available->setObjectName(QStringLiteral("availablePoints"));
    body()->addWidget(available);
    // Rewards out of reach keep their row and number, so the digits stay matched to the list: with
    // the second one disabled, key 3 still picks the third.
    for (size_t i = 0; i < summary.program.rewards.size(); ++i) {
        const LoyaltyRewardDef& reward = summary.program.rewards[i];
        QPushButton* row = rewardRow(reward, static_cast<int>(i), unit, this);
        const bool affordable = LoyaltyView::offered(m_summary, reward);
        // A disabled button emits no click, but the digit keys bypass the buttons, which is why
        // pick() makes the same check.
        row->setEnabled(affordable);
        if (!affordable) {
            // Out of reach: faded as a whole, so the description does not read as an offer.
            auto* fade = new QGraphicsOpacityEffect(row);
            fade->setOpacity(0.45);
            row->setGraphicsEffect(fade);
        }
        connect(row, &QPushButton::clicked, this, [this, i] { pick(static_cast<int>(i)); });
        body()->addWidget(row);
        m_rows.push_back(row);
    }
    QPushButton* close = addButton(ButtonKind::Text, TrContext::tr(this, QStringLiteral("common.close")));
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QPushButton::clicked, this, [this] {
        // Closing this way leaves the result empty, so show() applies nothing.
        if (Route* route = Route::of(this)) {
            route->cancel();
        }
    });
}

bool RewardsDialog::pick(int index) {
    const std::vector<LoyaltyRewardDef>& rewards = m_summary.program.rewards;
    // The bounds are tested before the reward is read. With four rewards, key 9 arrives as index 8
    // and is refused, and the dialog stays open.
    if (index < 0 || index >= static_cast<int>(rewards.size()) || !LoyaltyView::offered(m_summary, rewards[index])) {
        return false;
    }
    *result = index;
    // The result has to be written before the route finishes, because show() waits on that route
    // and reads the result next.
    if (Route* route = Route::of(this)) {
        route->finish(true);
    }
    return true;
}

void RewardsDialog::keyPressEvent(QKeyEvent* event) {
    // The digit the key produces, whatever it took: on an AZERTY keyboard the main row's digits need Shift.
    const int key = event->key();
    // Qt numbers the digit keys consecutively, so Key_3 - Key_1 gives index 2. The event is
    // accepted even when pick() refuses, which keeps the digit from going on to a parent widget.
    // Key 0 is left to the base class.
    if (key >= Qt::Key_1 && key <= Qt::Key_9) {
        pick(key - Qt::Key_1);
        event->accept();
        return;
    }
    DialogCard::keyPressEvent(event);
}

QCoro::Task<void> RewardsDialog::show(QWidget* context, AppContext& app) {
    PosController& pos = app.posController();
    // This refers into the controller's state, so it is used only before the wait.
    const std::optional<LoyaltySummary>& loyalty = pos.state().totals().loyalty;
    Navigator* nav = Navigator::of(context);
    if (!loyalty || !app.appController().state().boot() || nav == nullptr) {
        co_return;
    }
    if (!loyalty->balance) {
        pos.say(QStringLiteral("loyalty.msg_balance_unknown"));
        co_return;
    }
    auto* dialog = new RewardsDialog(*loyalty, nav);
    // Copied because the totals may be replaced while the dialog is open; the index picked must
    // still point into the list that was shown.
    const std::vector<LoyaltyRewardDef> rewards = loyalty->program.rewards;
    // Shares ownership of the result, so it can be read after the wait even if the dialog has been
    // destroyed.
    const std::shared_ptr<std::optional<int>> result = dialog->result;
    auto* route = new Route(Route::Kind::Dialog, dialog);
    // The dialog takes the focus itself, so digit keys work without a click first.
    route->setInitialFocus(dialog);
    co_await nav->push(route);
    // The first dereference reaches the optional, the second its index. pick() stores only indexes
    // within the list, so at() finds the reward; an empty optional means the dialog closed without
    // a pick.
    if (*result) {
        pos.applyReward(rewards.at(static_cast<size_t>(**result)));
    }
}

}  // namespace corvel
