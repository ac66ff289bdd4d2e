#include "ui/screens/pos/sale_actions.h"

#include <QWidget>

#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/screens/payment/payment_screen.h"
#include "ui/screens/payment/receipt_printing.h"
#include "ui/screens/payment/sale_finish.h"
#include "ui/screens/pos/held_orders_dialog.h"
#include "ui/screens/pos/quick_methods.h"
#include "ui/screens/pos/shortcuts_help.h"

namespace corvel {

namespace {

// Whether the screen, watched from before a wait, may still open a dialog or show a message.
bool visible(const QPointer<QWidget>& screen) {
    return screen && screen->isVisible();
}

// Pays the whole cart with one method and finishes the sale. It touches no screen's helper after a wait: the sale
// screen can be rebuilt meanwhile (a new sale, a settings change), and once the server has the sale its receipt
// and card slips go out through the window's navigator, which lives for the whole run.
QCoro::Task<void> payAndFinish(QPointer<QWidget> screen, AppContext* app, PaymentMethodInfo method,
                               std::optional<double> tendered, SaleActions::External external) {
    const QPointer<Navigator> nav = Navigator::of(screen);
    // The cart empties as the server takes the sale; the sale stays under way until its documents are out.
    const std::shared_ptr<const void> saleHold = app->posController().holdSaleFinish();
    std::optional<SaleOutcome> outcome;
    try {
        outcome = co_await app->posController().quickPay(std::move(method), tendered);
    } catch (...) {
        if (visible(screen)) {
            showToast(screen, TrContext::trError(screen, std::current_exception()), true);
        }
        co_return;
    }
    if (!outcome) {
        co_return;
    }
    // The screen's hook may take the rest over, but only while that screen still lives.
    if (screen && external && external(QStringLiteral("finish_sale"), {})) {
        co_return;
    }
    QWidget* where = visible(screen) ? screen.data() : nav.data();
    if (where != nullptr) {
        co_await finishSale(where, *app, std::move(*outcome));
    }
}

}  // namespace

SaleActions::SaleActions(QWidget* screen, AppContext& context, Guard guard)
    : m_screen(screen), m_context(context), m_guard(std::move(guard)) {}

QCoro::Task<void> SaleActions::editLine(LineEdit which) {
    PosController& pos = m_context.posController();
    const CartLine* selected = pos.state().cart().selectedLine();
    if (selected == nullptr) {
        pos.say(QStringLiteral("pos.msg_no_line"));
        co_return;
    }
    const QString uuid = selected->uuid;
    const double qty = selected->qty;
    const double discount = selected->discount;
    const std::optional<double> manualPrice = selected->manualPrice;
    const QPointer<QWidget> screen = m_screen;
    const Guard guard = m_guard;
    const AliveToken::Watch alive = m_alive.watch();
    switch (which) {
        case LineEdit::price: {
            // A restricted price control wants a manager at the till: no validation could stand in for one.
            if (!pos.canChangePrice()) {
                pos.say(QStringLiteral("pos.msg_price_not_allowed"));
                co_return;
            }
            const bool allowed = co_await guard(Perm::price);
            if (!allowed || !alive || !visible(screen)) {
                co_return;
            }
            NumberDialogOptions options;
            options.initial = manualPrice;
            const std::optional<double> price =
                co_await numberDialog(screen, TrContext::tr(screen, QStringLiteral("pos.price")), options);
            // Cancel gives no price: the line goes back to its computed price.
            pos.setPrice(uuid, price);
            break;
        }
        case LineEdit::discount: {
            // Discounts closed on the point of sale: a validation cannot open them.
            if (!pos.canDiscount()) {
                pos.say(QStringLiteral("pos.msg_discount_not_allowed"));
                co_return;
            }
            const bool allowed = co_await guard(Perm::discount);
            if (!allowed || !alive || !visible(screen)) {
                co_return;
            }
            NumberDialogOptions options;
            options.initial = discount;
            options.max = 100.0;
            const std::optional<double> percent =
                co_await numberDialog(screen, TrContext::tr(screen, QStringLiteral("pos.discount")), options);
            if (percent) {
                pos.setDiscount(uuid, *percent);
            }
            break;
        }
        case LineEdit::qty: {
            NumberDialogOptions options;
            options.hint = std::abs(qty);
            const std::optional<double> typed =
                co_await numberDialog(screen, TrContext::tr(screen, QStringLiteral("pos.qty")), options);
            if (!typed) {
                co_return;
            }
            const double value = qty < 0 && *typed > 0 ? -*typed : *typed;
            // Setting 0 removes the line, and a sign change makes a return: the same checks as their buttons.
            const std::optional<Perm> perm = pos.permissionForQty(uuid, value);
            // The guard asks the screen that may be gone by now.
            if (perm && (!alive || !visible(screen))) {
                co_return;
            }
            if (perm) {
                const bool allowed = co_await guard(*perm);
                if (!allowed) {
                    co_return;
                }
            }
            pos.setQty(uuid, value);
            break;
        }
    }
}

QCoro::Task<void> SaleActions::confirmClear() {
    PosController& pos = m_context.posController();
    // Refused before any question: a confirmed clear that is then refused would tell the cashier twice.
    if (pos.state().cart().isEmpty() || pos._refusedForKeptCardPayment()) {
        co_return;
    }
    const QPointer<QWidget> screen = m_screen;
    const Guard guard = m_guard;
    const AliveToken::Watch alive = m_alive.watch();
    const bool allowed = co_await guard(Perm::clearCart);
    if (!allowed || !alive || !visible(screen)) {
        co_return;
    }
    ConfirmOptions options;
    options.danger = true;
    const QString title = TrContext::tr(screen, QStringLiteral("pos.clear_cart"));
    const QString message = TrContext::tr(screen, QStringLiteral("pos.clear_cart_confirm"));
    const bool confirmed = co_await confirmDialog(screen, title, message, options);
    if (confirmed) {
        pos.clearCartByUser();
    }
}

QCoro::Task<void> SaleActions::chooseCustomer() {
    if (m_runner) {
        Runner runner = m_runner;
        co_await runner(PosCommand::chooseCustomer, QString());
        co_return;
    }
    external(QStringLiteral("customer"), QStringLiteral("keys.customer"));
}

QCoro::Task<void> SaleActions::reprintLast() {
    const LastSale* last = m_context.posController().state().lastSale();
    if (last == nullptr || !last->receipt) {
        co_return;
    }
    // A copy: the controller's state is replaced while the permission is asked (a sale may even finish).
    auto receipt = std::make_shared<ReceiptData>(*last->receipt);
    receipt->reprint = true;
    const QString uuid = last->uuid;
    const QPointer<QWidget> screen = m_screen;
    const Guard guard = m_guard;
    const AliveToken::Watch alive = m_alive.watch();
    const bool allowed = co_await guard(Perm::reprint);
    if (!allowed || !alive || !visible(screen)) {
        co_return;
    }
    if (external(QStringLiteral("reprint"), {})) {
        co_return;
    }
    const auto& boot = m_context.appController().state().boot();
    if (!boot || !m_screen) {
        co_return;
    }
    const QString docType = m_context.settings().state().defaultDocType();
    const PosBootstrap bootstrap = *boot;
    // The controller outlives the screen; the card of a receipt lost with the program no longer says it is owed.
    PosController& pos = m_context.posController();
    const bool printed = co_await printReceipt(m_screen, m_context, receipt, docType, bootstrap);
    if (printed) {
        pos.lastReceiptReprinted(uuid);
    }
}

QCoro::Task<void> SaleActions::openPayment(std::optional<PaymentMethodInfo> method) {
    if (m_context.posController().state().cart().isEmpty() || !m_context.appController().state().canSell()) {
        co_return;
    }
    const QString methodId = method ? QString::number(method->id()) : QString();
    if (m_runner) {
        Runner runner = m_runner;
        co_await runner(PosCommand::openPayment, methodId);
        co_return;
    }
    if (!external(QStringLiteral("payment"), {}, methodId) && m_screen) {
        const Guard guard = m_guard;
        co_await openPaymentScreen(m_screen, m_context, method, guard);
    }
}

QCoro::Task<void> SaleActions::quickPay(std::optional<PaymentMethodInfo> method, std::optional<double> tendered) {
    PosController& pos = m_context.posController();
    if (!method) {
        pos.say(QStringLiteral("pos.msg_no_method"));
        co_return;
    }
    if (method->isTerminal()) {
        co_await openPayment(method);
        co_return;
    }
    co_await payAndFinish(m_screen, &m_context, *method, tendered, m_external);
}

QCoro::Task<void> SaleActions::showHeld() {
    co_await showHeldOrdersDialog(m_screen, m_context);
}

QCoro::Task<void> SaleActions::showHelp() {
    const AppState::BootPtr boot = m_context.appController().state().boot();
    const std::optional<PaymentMethodInfo> card = boot ? QuickMethods::cardMethodOf(*boot) : std::nullopt;
    // Named, not built inside the co_await expression (GCC 12 may destroy such a temporary twice).
    const QString cardName = card ? card->name() : QString();
    co_await showShortcutsHelp(m_screen, cardName);
}

bool SaleActions::external(const QString& id, const QString& labelKey, const QString& argument) {
    if (m_external && m_external(id, argument)) {
        return true;
    }
    if (labelKey.isEmpty() || !m_screen) {
        return false;
    }
    showToast(m_screen,
              TrContext::tr(m_screen, QStringLiteral("common.unavailable_here"),
                            {{QStringLiteral("what"), TrContext::tr(m_screen, labelKey)}}),
              false, true);
    return false;
}

}  // namespace corvel
