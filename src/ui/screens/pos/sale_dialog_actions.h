#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include "ui/screens/pos/pos_shortcuts.h"

class QWidget;

namespace corvel {

class AppContext;

// The sale screen's commands served by the sale dialogs: the customer (F2 and the cart's customer button), the
// loyalty rewards (Ctrl+L) and the direct price (Ctrl+D). The root composes it into the screen's action runner.
class SaleDialogActions {
public:
    // Whether the command is one of these.
    static bool handles(PosCommand command);
    // Runs the command over context; completes when its dialog closed. The customer chosen goes to the sale.
    static QCoro::Task<void> run(QWidget* context, AppContext& app, PosCommand command);
};

}  // namespace corvel
