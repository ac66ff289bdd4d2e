/*
 * Runs one sale dialog per command as a coroutine, so whoever awaits it resumes only after the
 * dialog has finished. Only the customer dialog hands a result back here.
 */
#include "ui/screens/pos/sale_dialog_actions.h"

#include <QPointer>

#include "state/app_context.h"
#include "state/pos_controller.h"
#include "ui/screens/pos/customer_dialog.h"
#include "ui/screens/pos/open_price_dialog.h"
#include "ui/screens/pos/rewards_dialog.h"

namespace corvel {

// Keep this list in step with the switch in run: a command accepted here but lacking a case there
// would complete without doing anything.
bool SaleDialogActions::handles(PosCommand command) {
    return command == PosCommand::chooseCustomer || command == PosCommand::loyalty || command == PosCommand::openPrice;
}

QCoro::Task<void> SaleDialogActions::run(QWidget* context, AppContext& app, PosCommand command) {
    switch (command) {
        case PosCommand::chooseCustomer: {
            PosController& pos = app.posController();
            const std::optional<Partner> current = pos.state().cart().partner;
            const std::optional<CustomerChoice> choice = co_await showCustomerDialog(context, app, current);
            // An empty choice leaves the sale's customer as it was.
            if (choice) {
                pos.setPartner(choice->partner);
            }
            break;
        }
        case PosCommand::loyalty:
            co_await showRewardsDialog(context, app);
            break;
        case PosCommand::openPrice:
            co_await showOpenPriceDialog(context, app);
            break;
        default:
            break;
    }
}

}  // namespace corvel
