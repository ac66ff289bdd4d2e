#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

namespace corvel {

class BackofficeContext;

// Records money put into or taken out of the drawer in the open session (after the sale screen's permission
// gate). Completes when the dialog closes. context is the calling screen.
// office by reference on purpose: whoever starts the flow holds the context until the flow ends.
QCoro::Task<void> showCashMoveDialog(QWidget* context, BackofficeContext& office);

}  // namespace corvel
