#pragma once

#include <qcoro/qcorotask.h>

#include <QList>

#include "data/store/pending_order.h"

class QWidget;

namespace corvel {

class BackofficeContext;
struct ClosingFigures;

// Closes the session from the sale screen (after its permission gate): the manager check, unsent sales pushed,
// the server's closing figures, the counts, the confirmation, the close and the session report. Completes when
// the dialog closes or a preliminary step stops. context is the calling screen.
// office by reference on purpose: whoever starts the flow holds the context until the flow ends.
QCoro::Task<void> showCloseSessionDialog(QWidget* context, BackofficeContext& office);
// The counting dialog alone, over figures already fetched. refused: the session's sales the server refused, which
// its figures leave out; listed, and named again in the confirmation. cashMoveInDoubt: a cash move the server may
// hold or not, which its figures may leave out; said so.
// office by reference on purpose: whoever starts the flow holds the context until the flow ends.
QCoro::Task<void> openClosingDialog(QWidget* context, BackofficeContext& office, ClosingFigures figures,
                                    QList<PendingOrder> refused = {}, bool cashMoveInDoubt = false);

}  // namespace corvel
