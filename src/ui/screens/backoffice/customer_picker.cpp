/*
 * Lets the cashier pick one customer from a list already in memory, narrowing it as a search text
 * is typed. fill() builds the rows and stores in each the customer's index in the list it was
 * given; pickCustomer() opens the dialog, waits, and turns that index back into a customer. Both
 * work on the same unchanged list, so an index stays right however the rows are filtered.
 */
#include "ui/screens/backoffice/customer_picker.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/tr_context.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/navigator.h"
#include "ui/screens/backoffice/card_route.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// Counts rows shown, not customers looked at: with 1000 customers an empty search shows the first
// 200, yet a search that matches the 950th alone still finds it.
constexpr int kShownMax = 200;

void fill(QListWidget* list, const QList<Partner>& partners, const QString& query) {
    list->clear();
    const QString needle = query.trimmed().toCaseFolded();
    for (int i = 0; i < partners.size() && list->count() < kShownMax; ++i) {
        const Partner& partner = partners[i];
        const QString text =
            partner.name() + (partner.phone().isEmpty() ? QString() : QStringLiteral(" · ") + partner.phone());
        // A match in the email keeps the row although the email is not displayed in it.
        if (!needle.isEmpty() && !text.toCaseFolded().contains(needle) &&
            !partner.email().toCaseFolded().contains(needle)) {
            continue;
        }
        auto* item = new QListWidgetItem(text, list);
        // Row numbers change with the search, so the row carries the customer's index: a lone
        // match may be row 0 and index 57.
        item->setData(Qt::UserRole, i);
    }
}

}  // namespace

QCoro::Task<std::optional<std::optional<Partner>>> pickCustomer(QWidget* context, QList<Partner> partners,
                                                                std::optional<Partner> current) {
    auto* card = new DialogCard(TrContext::tr(context, QStringLiteral("cust.title")));
    card->setParent(Navigator::of(context));
    card->setDesignWidth(480);
    auto* search = new QLineEdit(card);
    search->setObjectName(QStringLiteral("customerSearch"));
    search->setPlaceholderText(TrContext::tr(card, QStringLiteral("cust.search_hint")));
    card->body()->addWidget(search);
    auto* list = new QListWidget(card);
    list->setObjectName(QStringLiteral("customerList"));
    list->setMinimumHeight(Theme::of(card).px(300));
    card->body()->addWidget(list);
    fill(list, partners, QString());
    // A current customer beyond the shown rows is left unselected.
    if (current) {
        for (int row = 0; row < list->count(); ++row) {
            if (partners[list->item(row)->data(Qt::UserRole).toInt()].id() == current->id()) {
                list->setCurrentRow(row);
            }
        }
    }
    // Refilling clears the list and with it the selection, so a row has to be chosen again after
    // typing.
    QObject::connect(search, &QLineEdit::textChanged, list,
                     [list, partners](const QString& text) { fill(list, partners, text); });
    QPushButton* cancel = card->addButton(ButtonKind::Text, TrContext::tr(card, QStringLiteral("common.cancel")));
    QPushButton* ok = card->addButton(ButtonKind::Filled, TrContext::tr(card, QStringLiteral("common.ok")));
    ok->setObjectName(QStringLiteral("okButton"));
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { finishCard(card, {}); });
    const auto choose = [card, list] {
        // Without a current row the dialog stays open.
        if (QListWidgetItem* item = list->currentItem()) {
            finishCard(card, item->data(Qt::UserRole));
        }
    };
    QObject::connect(ok, &QPushButton::clicked, card, choose);
    QObject::connect(list, &QListWidget::itemDoubleClicked, card, choose);
    const QVariant result = co_await openCard(context, card, search, {});
    // Cancel finishes the card with an empty value, which ends here as a dismissal.
    if (result.isNull()) {
        co_return std::nullopt;
    }
    const int index = result.toInt();
    if (index < 0 || index >= partners.size()) {
        co_return std::nullopt;
    }
    co_return std::optional<Partner>(partners[index]);
}

}  // namespace corvel
