#pragma once

#include <qcoro/qcorotask.h>

#include "data/orders/sale_outcome.h"

class QWidget;

namespace corvel {

class AppContext;

// The step after every checkout: the receipt screen, a preview, an automatic print or the card slips for a sale
// that is done, the explanation of a refusal otherwise. True when the sale is done (every state but refused);
// the payment screen then closes. Once the sale is done, a failure of what follows (reading the template,
// printing) is shown as a printing error and never turns the answer to false: the sale exists.
QCoro::Task<bool> finishSale(QWidget* context, AppContext& app, SaleOutcome outcome);

}  // namespace corvel
