#include "printing/records/sale_figures.h"

#include "printing/records/receipt_data.h"

namespace corvel {

SaleFigures SaleFigures::of(const CurrencyInfo& currency, double total, double paid, double change) {
    SaleFigures figures;
    figures.total = currency.round(total);
    figures.paid = currency.round(paid);
    figures.change = currency.round(change);
    // A sale paid without cash rounding settles at its total: anything left is rounding noise, not a rounding.
    const double due = currency.round(figures.paid - figures.change);
    figures.rounding = currency.compare(due, figures.total) == 0 ? 0.0 : currency.round(due - figures.total);
    return figures;
}

SaleFigures SaleFigures::of(const ReceiptData& receipt) {
    return of(receipt.currency, receipt.total, receipt.paid, receipt.change);
}

}  // namespace corvel
