#include "ui/screens/backoffice/return_dialog.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "core/fmt.h"
#include "l10n/s.h"
#include "ui/controls/buttons.h"
#include "ui/controls/choice_box.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/navigator.h"
#include "ui/screens/backoffice/backoffice_widgets.h"
#include "ui/screens/backoffice/card_route.h"
#include "ui/screens/backoffice/server_order_actions.h"
#include "ui/theme/theme.h"

namespace corvel {

QCoro::Task<std::optional<ReturnChoice>> showReturnDialog(QWidget* context, Json order, ReturnModel model,
                                                          CurrencyInfo currency) {
    const S texts = S::of(context);
    const QString language = texts.languageCode();
    const TextParams titleParams{{QStringLiteral("name"), ServerOrderActions::text(order, "name")}};
    auto* card = new DialogCard(texts.t(QStringLiteral("orders.return_title"), titleParams));
    card->setObjectName(QStringLiteral("returnDialog"));
    card->setParent(Navigator::of(context));
    card->setDesignWidth(620);
    const Theme& theme = Theme::of(card);
    auto state = std::make_shared<ReturnModel>(std::move(model));

    auto* inner = new QWidget();
    auto* list = new QVBoxLayout(inner);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(theme.px(2));
    std::vector<std::pair<int64_t, QLabel*>> shownQuantities;
    std::vector<QWidget*> rows;
    const QColor ink = theme.scheme.onSurface;
    for (const ReturnModel::Line& line : state->lines()) {
        auto* row = new QWidget(inner);
        row->setObjectName(QStringLiteral("returnLine_%1").arg(line.id));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* text = new QVBoxLayout();
        auto* name = BackofficeWidgets::label(QString(), row, "title");
        name->setText(name->fontMetrics().elidedText(line.name, Qt::ElideRight, theme.px(400)));
        name->setToolTip(line.name);
        text->addWidget(name);
        const TextParams info{{QStringLiteral("max"), Fmt::isolated(Fmt::qty(line.max, language))},
                              {QStringLiteral("price"), Fmt::isolated(Fmt::money(line.unitIncl, currency, language))}};
        text->addWidget(
            BackofficeWidgets::label(texts.t(QStringLiteral("orders.return_line_info"), info), row, "caption"));
        rowLayout->addLayout(text, 1);
        auto* stepper = new QWidget(row);
        stepper->setLayoutDirection(Qt::LeftToRight);
        auto* stepLayout = new QHBoxLayout(stepper);
        stepLayout->setContentsMargins(0, 0, 0, 0);
        QPushButton* minus = Buttons::make(ButtonKind::Icon, QString(), stepper);
        minus->setObjectName(QStringLiteral("minus"));
        minus->setIcon(IconSet::icon(Icon::Minus, ink));
        minus->setFixedSize(theme.px(40), theme.px(40));
        auto* quantity = new QLabel(Fmt::qty(0, language), stepper);
        quantity->setObjectName(QStringLiteral("quantity"));
        quantity->setAlignment(Qt::AlignCenter);
        quantity->setFont(theme.fontAt(18, 700));
        // Room for the most the line can give back, minus sign and decimals included ("-1,25"), in the bold font.
        const QString widest = Fmt::qty(-line.max, language);
        quantity->setFixedWidth(
            std::max(theme.px(48), QFontMetrics(quantity->font()).horizontalAdvance(widest) + theme.px(8)));
        QPushButton* plus = Buttons::make(ButtonKind::Icon, QString(), stepper);
        plus->setObjectName(QStringLiteral("plus"));
        plus->setIcon(IconSet::icon(Icon::Plus, ink));
        plus->setFixedSize(theme.px(40), theme.px(40));
        stepLayout->addWidget(minus);
        stepLayout->addWidget(quantity);
        stepLayout->addWidget(plus);
        rowLayout->addWidget(stepper);
        list->addWidget(row);
        rows.push_back(row);
        shownQuantities.emplace_back(line.id, quantity);
        const int64_t id = line.id;
        QObject::connect(minus, &QPushButton::clicked, card, [state, id] { state->step(id, -1); });
        QObject::connect(plus, &QPushButton::clicked, card, [state, id] { state->step(id, 1); });
    }
    list->addStretch(1);
    QScrollArea* scroll = BackofficeWidgets::scroll(card, inner);
    // The lines give way, not the refund: on a short window (a long order, a large zoom on a small till) the list
    // shrinks and scrolls under the method, the total to give back and the buttons, which stay in view. It asks
    // for every line and gives way down to one whole line: a list that asked for more than the window leaves
    // would be squeezed under the totals, its last keys out of reach.
    inner->ensurePolished();
    int tallest = 0;
    for (const QWidget* row : rows) {
        tallest = std::max(tallest, row->sizeHint().height());
    }
    scroll->setMinimumHeight(std::min(tallest, inner->sizeHint().height()) + theme.px(2));
    card->body()->addWidget(scroll, 1);

    // The method and the amount to give back share a row: at a large zoom the lines keep the room.
    auto* methodRow = new QHBoxLayout();
    methodRow->setSpacing(theme.px(8));
    methodRow->addWidget(BackofficeWidgets::label(texts.t(QStringLiteral("orders.return_with")), card));
    auto* methods = new ChoiceBox(card);
    methods->setObjectName(QStringLiteral("refundMethod"));
    // The amount and what explains it keep their width whole; the method's box gives way down to a short name.
    methods->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    methods->setMinimumContentsLength(6);
    for (const PaymentMethodInfo& method : state->methods()) {
        methods->addItem(method.name());
    }
    methodRow->addWidget(methods, 1);
    card->body()->addLayout(methodRow);
    // The amount, and under it what explains it, beside the method: no row of their own below the lines.
    auto* figures = new QVBoxLayout();
    figures->setSpacing(0);
    methodRow->addLayout(figures);
    auto* total = new QLabel(card);
    total->setObjectName(QStringLiteral("returnTotal"));
    total->setFont(theme.fontAt(20, 700));
    figures->addWidget(total);
    // The reward share says why the refund is less than the lines' prices.
    auto* share = BackofficeWidgets::label(QString(), card, "caption");
    share->setObjectName(QStringLiteral("returnRewardShare"));
    figures->addWidget(share);
    // A cash refund is rounded like the sale: the rounding says why it differs from the lines' value.
    auto* rounding = BackofficeWidgets::label(QString(), card, "caption");
    rounding->setObjectName(QStringLiteral("returnRounding"));
    figures->addWidget(rounding);

    // Everything back is a choice on the lines, offered beside the dialog's keys so the lines keep the room.
    QPushButton* all = card->addButton(ButtonKind::Text, texts.t(QStringLiteral("orders.return_all")));
    all->setObjectName(QStringLiteral("returnAll"));
    QPushButton* cancel = card->addButton(ButtonKind::Text, texts.t(QStringLiteral("common.cancel")));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* confirm = card->addButton(ButtonKind::Filled, texts.t(QStringLiteral("orders.return_confirm")));
    confirm->setObjectName(QStringLiteral("confirmButton"));

    const auto refresh = [state, shownQuantities, share, rounding, total, confirm, texts, currency, language] {
        for (const auto& [id, label] : shownQuantities) {
            label->setText(Fmt::qty(state->quantity(id), language));
        }
        const double rewardShare = state->rewardShare();
        share->setVisible(rewardShare < 0);
        share->setText(
            texts.t(QStringLiteral("orders.return_reward_share"),
                    {{QStringLiteral("amount"), Fmt::isolated(Fmt::money(rewardShare, currency, language))}}));
        const double roundingAmount = state->rounding();
        rounding->setVisible(roundingAmount != 0);
        rounding->setText(
            texts.t(QStringLiteral("orders.return_rounding"),
                    {{QStringLiteral("amount"), Fmt::isolated(Fmt::money(roundingAmount, currency, language))}}));
        const TextParams amount{
            {QStringLiteral("amount"), Fmt::isolated(Fmt::money(state->total(), currency, language))}};
        total->setText(texts.t(QStringLiteral("orders.return_total"), amount));
        confirm->setEnabled(state->canConfirm());
    };
    QObject::connect(all, &QPushButton::clicked, card, [state] { state->returnAll(); });
    QObject::connect(methods, &QComboBox::currentIndexChanged, card, [state, refresh](int index) {
        if (index >= 0) {
            state->chooseMethod(static_cast<size_t>(index));
        }
        refresh();
    });
    // Each stepper and "return everything" changes the state first (connected earlier), then this shows it.
    for (QPushButton* button : card->findChildren<QPushButton*>()) {
        if (button != cancel && button != confirm) {
            QObject::connect(button, &QPushButton::clicked, card, refresh);
        }
    }
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { finishCard(card, {}); });
    QObject::connect(confirm, &QPushButton::clicked, card, [card, state] {
        if (state->canConfirm()) {
            finishCard(card, true);
        }
    });
    refresh();
    const QVariant result = co_await openCard(context, card, cancel, QVariant());
    if (result.isNull() || !state->canConfirm()) {
        co_return std::nullopt;
    }
    co_return ReturnChoice{state->chosenLines(), *state->method()};
}

}  // namespace corvel
