#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

namespace corvel {

class BackofficeContext;
struct ClosingFigures;

// Closes the session from the sale screen (after its permission gate): the manager check, unsent sales pushed,
// the server's closing figures, the counts, the confirmation, the close and the session report. Completes when
// the dialog closes or a preliminary step stops. context is the calling screen.
// office by reference on purpose: whoever starts the flow holds the context until the flow ends.
QCoro::Task<void> showCloseSessionDialog(QWidget* context, BackofficeContext& office);
// The counting dialog alone, over figures already fetched.
// office by reference on purpose: whoever starts the flow holds the context until the flow ends.
QCoro::Task<void> openClosingDialog(QWidget* context, BackofficeContext& office, ClosingFigures figures);

}  // namespace corvel
