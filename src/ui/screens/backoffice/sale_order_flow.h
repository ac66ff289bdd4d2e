#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

class QWidget;

namespace corvel {

class AppSettings;
class BackofficeContext;

// The answer of the sale-order dialog.
struct SaleOrderOptions {
    bool confirm = false;
    bool print = true;

    // What the dialog starts with: a confirmed order when the stored mode is "confirmed", printing as stored.
    static SaleOrderOptions initial(const AppSettings& settings);
    // The dialog offers the choice unless the stored mode fixes it ("draft" or "confirmed").
    static bool asksMode(const AppSettings& settings);
};

// Sale orders are offered: the setting is on, a point of sale is loaded and its server has the Sales application.
bool saleOrdersEnabled(const BackofficeContext& office);
// Turns the cart into a quotation or a confirmed sale order of the server (customer first when the cart has none).
// office by reference on purpose: whoever starts the flow holds the context until the flow ends.
QCoro::Task<void> createSaleOrderFlow(QWidget* context, BackofficeContext& office);
// Prints a pro-forma note of the cart when the setting offers it; nothing is journaled or sent.
// office by reference on purpose: whoever starts the flow holds the context until the flow ends.
QCoro::Task<void> printProforma(QWidget* context, BackofficeContext& office);
// The options dialog alone; none when cancelled.
// office by reference on purpose: whoever starts the flow holds the context until the flow ends.
QCoro::Task<std::optional<SaleOrderOptions>> showSaleOrderDialog(QWidget* context, BackofficeContext& office);

}  // namespace corvel
