#include "state/set_aside_notice.h"

#include <QStringList>
#include <set>

#include "core/fmt.h"

namespace corvel {

QString SetAsideNotice::title(const Translate& tr) {
    return tr(QStringLiteral("set_aside.title"), {});
}

QString SetAsideNotice::text(const std::vector<SetAsideRow>& rows, const Translate& tr, bool online) {
    QStringList sales;
    int products = 0;
    int customers = 0;
    int stock = 0;
    int paymentMethods = 0;
    int taxes = 0;
    int categories = 0;
    int fiscalPositions = 0;
    int sequences = 0;
    int templates = 0;
    std::set<QString> emptied;
    int loginNumbers = 0;
    int heldLists = 0;
    int serverProducts = 0;
    int serverStock = 0;
    QStringList lostSales;
    int unnamedLostSales = 0;
    int lostCarts = 0;
    int lostRefunds = 0;
    int lostReceipts = 0;
    int lostValues = 0;
    for (const SetAsideRow& row : rows) {
        switch (row.kind) {
            case SetAsideRow::Kind::sale:
                sales << Fmt::isolated(row.reference.isEmpty() ? row.key : row.reference);
                break;
            case SetAsideRow::Kind::product:
                ++products;
                break;
            case SetAsideRow::Kind::customer:
                ++customers;
                break;
            case SetAsideRow::Kind::stock:
                ++stock;
                break;
            case SetAsideRow::Kind::paymentMethod:
                ++paymentMethods;
                break;
            case SetAsideRow::Kind::tax:
                ++taxes;
                break;
            case SetAsideRow::Kind::category:
                ++categories;
                break;
            case SetAsideRow::Kind::fiscalPosition:
                ++fiscalPositions;
                break;
            case SetAsideRow::Kind::sequence:
                ++sequences;
                break;
            case SetAsideRow::Kind::printTemplate:
                ++templates;
                break;
            case SetAsideRow::Kind::emptiedTable:
                emptied.insert(row.key);
                break;
            case SetAsideRow::Kind::loginNumber:
                ++loginNumbers;
                break;
            case SetAsideRow::Kind::heldSales:
                ++heldLists;
                break;
            case SetAsideRow::Kind::serverProduct:
                ++serverProducts;
                break;
            case SetAsideRow::Kind::serverStock:
                ++serverStock;
                break;
            case SetAsideRow::Kind::lostSale:
                if (row.reference.isEmpty()) {
                    ++unnamedLostSales;
                } else {
                    lostSales << Fmt::isolated(row.reference);
                }
                break;
            case SetAsideRow::Kind::lostCart:
                ++lostCarts;
                break;
            case SetAsideRow::Kind::lostRefund:
                ++lostRefunds;
                break;
            case SetAsideRow::Kind::lostReceipt:
                ++lostReceipts;
                break;
            case SetAsideRow::Kind::lostValues:
                ++lostValues;
                break;
        }
    }
    QStringList paragraphs;
    // What a damaged page took that the till may owe comes first: money may be at stake.
    if (!lostSales.isEmpty() || unnamedLostSales > 0) {
        const int count = static_cast<int>(lostSales.size()) + unnamedLostSales;
        paragraphs << (lostSales.isEmpty()
                           ? tr(QStringLiteral("set_aside.lost_sales_unnamed"), {{QStringLiteral("count"), count}})
                           : tr(QStringLiteral("set_aside.lost_sales"),
                                {{QStringLiteral("count"), count},
                                 {QStringLiteral("references"), lostSales.join(QStringLiteral(", "))}}));
    }
    if (lostCarts > 0) {
        paragraphs << tr(QStringLiteral("set_aside.lost_cart"), {});
    }
    if (lostRefunds > 0) {
        paragraphs << tr(QStringLiteral("set_aside.lost_refunds"), {{QStringLiteral("count"), lostRefunds}});
    }
    if (lostReceipts > 0) {
        paragraphs << tr(QStringLiteral("set_aside.lost_receipts"), {{QStringLiteral("count"), lostReceipts}});
    }
    if (lostValues > 0) {
        paragraphs << tr(QStringLiteral("set_aside.lost_values"), {});
    }
    // A lost cart or held sale may have held a card payment the terminal approved: the server is asked for it.
    if (lostCarts > 0 || heldLists > 0 || lostValues > 0) {
        paragraphs << tr(
            online ? QStringLiteral("set_aside.lost_cards_asked") : QStringLiteral("set_aside.lost_cards_offline"), {});
    }
    if (!sales.isEmpty()) {
        paragraphs << tr(QStringLiteral("set_aside.sales"),
                         {{QStringLiteral("count"), static_cast<int>(sales.size())},
                          {QStringLiteral("references"), sales.join(QStringLiteral(", "))}});
    }
    // Sales the customers are waiting for come before any data.
    if (heldLists > 0) {
        paragraphs << tr(QStringLiteral("set_aside.held_sales"), {});
    }
    // A whole table emptied weighs more than a row: it comes first.
    for (const char* table : {"products", "partners", "stock", "images"}) {
        if (emptied.contains(QString::fromLatin1(table))) {
            paragraphs << tr(QStringLiteral("set_aside.emptied_") + QString::fromLatin1(table) +
                                 (online ? QString() : QStringLiteral("_offline")),
                             {});
        }
    }
    const auto counted = [&](int count, const char* key) {
        if (count > 0) {
            paragraphs << tr(QString::fromLatin1(key), {{QStringLiteral("count"), count}});
        }
    };
    counted(products, "set_aside.products");
    counted(serverProducts, "set_aside.server_products");
    counted(customers, "set_aside.customers");
    counted(stock, "set_aside.stock");
    counted(serverStock, "set_aside.server_stock");
    counted(paymentMethods, "set_aside.payment_methods");
    counted(taxes, "set_aside.taxes");
    counted(fiscalPositions, "set_aside.fiscal_positions");
    counted(categories, "set_aside.categories");
    counted(sequences, "set_aside.sequences");
    counted(loginNumbers, "set_aside.login_number");
    counted(templates, "set_aside.templates");
    // One line between kinds, not a blank one: the dialog must fit a small window at a large zoom.
    return paragraphs.join(QLatin1Char('\n'));
}

}  // namespace corvel
