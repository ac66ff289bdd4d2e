/*
 * Gives back-office code one entry point to permission checks, customer choice, sale orders and
 * receipts. Where a replacement callable can be set, it is used first; otherwise the call goes to
 * the shared implementation. Printing has no replacement but needs loaded boot data. Background
 * work from start or a launcher passes through one counter, which the tasks own jointly with the
 * context.
 */
#include "ui/screens/backoffice/backoffice_context.h"

#include "core/spawn.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"
#include "ui/screens/common/permission_guard.h"
#include "ui/screens/payment/receipt_printing.h"
#include "ui/screens/payment/session_report_printing.h"
#include "ui/screens/pos/customer_dialog.h"

namespace corvel {

namespace {

// Both parameters are taken by value, so the coroutine frame owns them while the task is
// suspended. Two unfinished tasks give a count of 2; when one returns or throws, it drops to 1.
QCoro::Task<void> counted(QCoro::Task<void> task, std::shared_ptr<int> running) {
    ++*running;
    try {
        co_await std::move(task);
    } catch (...) {
        // An error must lower the count too, or runningTasks() would never return to 0. The
        // rethrow lets spawn still receive it.
        --*running;
        throw;
    }
    --*running;
}

}  // namespace

void BackofficeContext::start(QCoro::Task<void> task, const QString& label) const {
    spawn(counted(std::move(task), m_running), label, m_app.services().logger());
}

// The returned function captures the services pointer and the counter, not this, so it may outlive
// the context but not the services.
BackofficeContext::Launcher BackofficeContext::launcher() const {
    AppServices* services = &m_app.services();
    std::shared_ptr<int> running = m_running;
    return [services, running](QCoro::Task<void> task, const QString& label) {
        spawn(counted(std::move(task), running), label, services->logger());
    };
}

BackofficeContext::BackofficeContext(AppContext& app) : m_app(app) {}

AppController& BackofficeContext::appController() const {
    return m_app.appController();
}
PosController& BackofficeContext::posController() const {
    return m_app.posController();
}
const AppState& BackofficeContext::appState() const {
    return m_app.appController().state();
}
const AppSettings& BackofficeContext::settings() const {
    return m_app.settings().state();
}

QCoro::Task<bool> BackofficeContext::ensurePermission(QWidget* context, Perm perm) const {
    if (m_gate) {
        // The copy lives in the coroutine frame: replacing m_gate during the wait cannot destroy a
        // callable that is still running. The chooser and the sale-order creator are copied for
        // the same reason.
        const PermissionGate gate = m_gate;
        const bool allowed = co_await gate(context, perm);
        co_return allowed;
    }
    const bool allowed = co_await PermissionGuard::ensurePermission(context, m_app, perm);
    co_return allowed;
}

QCoro::Task<std::optional<BackofficeContext::CustomerChoice>> BackofficeContext::chooseCustomer(
    QWidget* context, std::optional<Partner> current) const {
    if (m_chooser) {
        const CustomerChooser chooser = m_chooser;
        const std::optional<CustomerChoice> choice = co_await chooser(context, std::move(current));
        co_return choice;
    }
    const std::optional<corvel::CustomerChoice> choice = co_await showCustomerDialog(context, m_app, current);
    if (!choice) {
        co_return std::nullopt;
    }
    // The extra optional layer keeps a choice of no customer distinct from the dismissal returned
    // above.
    co_return std::optional<CustomerChoice>(choice->partner);
}

QCoro::Task<std::optional<SaleOutcome>> BackofficeContext::createSaleOrder(bool confirm) const {
    if (m_saleOrderCreator) {
        const SaleOrderCreator creator = m_saleOrderCreator;
        const std::optional<SaleOutcome> outcome = co_await creator(confirm);
        co_return outcome;
    }
    const std::optional<SaleOutcome> outcome = co_await posController().createSaleOrder(confirm);
    co_return outcome;
}

// Nothing suspends here, so the source is called in place without a copy.
std::optional<ReceiptData> BackofficeContext::proformaReceipt() const {
    return m_proformaSource ? m_proformaSource() : posController().proformaReceipt();
}

QCoro::Task<bool> BackofficeContext::printReceipt(QWidget* context, ReceiptData receipt, QString docType) const {
    const AppState::BootPtr boot = appState().boot();
    if (!boot) {
        co_return false;
    }
    // The payment screens' printer: the same outcome toasts (printed, queued, failed) and card slips.
    auto shared = std::make_shared<ReceiptData>(std::move(receipt));
    // The corvel:: prefix is needed: inside the class, the bare name finds this member instead of
    // the free function.
    const bool printed = co_await corvel::printReceipt(context, m_app, shared, docType, *boot);
    co_return printed;
}

QCoro::Task<void> BackofficeContext::previewReceipt(QWidget* context, ReceiptData receipt, QString docType) const {
    const AppState::BootPtr boot = appState().boot();
    if (!boot) {
        co_return;
    }
    auto shared = std::make_shared<ReceiptData>(std::move(receipt));
    co_await corvel::previewReceipt(context, m_app, shared, docType, *boot);
}

// This is no coroutine, so context is used during the call itself.
BackofficeContext::ReportPrinter BackofficeContext::sessionReportPrinter(QWidget* context) const {
    return corvel::sessionReportPrinter(context, m_app);
}

}  // namespace corvel
