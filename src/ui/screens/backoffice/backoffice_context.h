#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "data/models/partner.h"
#include "data/orders/sale_outcome.h"
#include "domain/pos/perm.h"
#include "printing/records/receipt_data.h"

class QWidget;

namespace corvel {

class AppContext;
class AppController;
class AppSettings;
class AppState;
class PosBootstrap;
class PosController;

// What the back-office screens and dialogs reach beyond the application state: the controllers and the selling
// screens' shared operations (permission gate, customer choice, receipt printing, the sale controller's sale-order
// and pro-forma operations). Each has its default here (PermissionGuard, the customer dialog, the sale controller); a
// setter replaces one (scripted answers in tests).
class BackofficeContext {
public:
    // Whether the action may go on; refused: the gate showed its own message.
    using PermissionGate = std::function<QCoro::Task<bool>(QWidget* context, Perm perm)>;
    // None: dismissed. A choice holds its customer, none for "no customer".
    using CustomerChoice = std::optional<Partner>;
    using CustomerChooser =
        std::function<QCoro::Task<std::optional<CustomerChoice>>(QWidget* context, std::optional<Partner> current)>;
    // The sale controller's sale order from the cart; none when it did nothing (busy, empty cart, no customer).
    using SaleOrderCreator = std::function<QCoro::Task<std::optional<SaleOutcome>>(bool confirm)>;
    // The sale controller's pro-forma of the cart; none for an empty cart.
    using ProformaSource = std::function<std::optional<ReceiptData>()>;
    // Prints a session's report; true when printed or queued.
    using ReportPrinter = std::function<QCoro::Task<bool>(bool details, std::optional<int64_t> sessionId)>;

    explicit BackofficeContext(AppContext& app);

    AppContext& app() const { return m_app; }
    AppController& appController() const;
    PosController& posController() const;
    const AppState& appState() const;
    const AppSettings& settings() const;

    void setPermissionGate(PermissionGate gate) { m_gate = std::move(gate); }
    void setCustomerChooser(CustomerChooser chooser) { m_chooser = std::move(chooser); }
    void setSaleOrderCreator(SaleOrderCreator creator) { m_saleOrderCreator = std::move(creator); }
    void setProformaSource(ProformaSource source) { m_proformaSource = std::move(source); }

    // PermissionGuard's gate (table, manager validation, "perm.denied").
    QCoro::Task<bool> ensurePermission(QWidget* context, Perm perm) const;
    QCoro::Task<std::optional<CustomerChoice>> chooseCustomer(QWidget* context, std::optional<Partner> current) const;
    QCoro::Task<std::optional<SaleOutcome>> createSaleOrder(bool confirm) const;
    std::optional<ReceiptData> proformaReceipt() const;

    // Prints receipt in docType with the loaded point of sale; true when printed or queued. The outcome message
    // and the error toast appear only while context is shown; a failure is logged in any case. Card slips follow a
    // first print when the setting asks for them.
    QCoro::Task<bool> printReceipt(QWidget* context, ReceiptData receipt, QString docType) const;
    // Renders receipt in docType and shows it; the preview's print button prints in that same type.
    QCoro::Task<void> previewReceipt(QWidget* context, ReceiptData receipt, QString docType) const;
    // Starts work without waiting for it (an escaping error is logged); counted until it ends.
    void start(QCoro::Task<void> task, const QString& label) const;
    // start() without the context: for work that goes on after the screen that owns this context is gone.
    using Launcher = std::function<void(QCoro::Task<void> task, const QString& label)>;
    Launcher launcher() const;
    // Work started with start that has not ended yet.
    int runningTasks() const { return *m_running; }

    // Takes at once everything printing a session report needs, so the printer still works after context is
    // replaced (closing a session replaces the sale screen).
    ReportPrinter sessionReportPrinter(QWidget* context) const;

private:
    AppContext& m_app;
    PermissionGate m_gate;
    CustomerChooser m_chooser;
    SaleOrderCreator m_saleOrderCreator;
    ProformaSource m_proformaSource;
    // Shared with the work in flight, which may end after the context is gone.
    std::shared_ptr<int> m_running = std::make_shared<int>(0);
};

}  // namespace corvel
