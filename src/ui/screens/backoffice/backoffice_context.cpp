#include "ui/screens/backoffice/backoffice_context.h"

#include <QPointer>

#include "core/app_exception.h"
#include "core/logger.h"
#include "core/spawn.h"
#include "l10n/s.h"
#include "printing/document_service.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/screens/backoffice/pdf_preview_dialog.h"
#include "ui/screens/permission_guard.h"
#include "ui/screens/pos/customer_dialog.h"

namespace corvel {

namespace {

QCoro::Task<bool> printSessionReport(AppServices* services, AppController* controller, S texts, AppState::BootPtr boot,
                                     bool showTaxes, QPointer<QWidget> messages, bool details,
                                     std::optional<int64_t> sessionId) {
    try {
        if (!boot) {
            throw AppException(QStringLiteral("NO_CONFIG"));
        }
        const Json report = co_await controller->sessionReport(details, sessionId);
        DocumentService documents(services->store(), services->printerService());
        const Translate translate = texts.translator();
        co_await documents.printSessionReport(report, *boot, texts.languageCode(), showTaxes, translate);
        const auto name = report.find("session_name");
        services->logger().info(QStringLiteral("Session report %1 printed")
                                    .arg(name != report.end() && name->is_string()
                                             ? QString::fromStdString(name->get<std::string>())
                                             : QString()));
        if (messages) {
            showToast(messages, texts.t(QStringLiteral("print.sent")));
        }
        co_return true;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        services->logger().error(QStringLiteral("Session report not printed"), errorText(failure));
        if (messages) {
            showToast(messages,
                      texts.t(QStringLiteral("report.print_failed")) + QLatin1Char('\n') + texts.error(failure), true);
        }
        co_return false;
    }
}

QCoro::Task<void> counted(QCoro::Task<void> task, std::shared_ptr<int> running) {
    ++*running;
    try {
        co_await std::move(task);
    } catch (...) {
        --*running;
        throw;
    }
    --*running;
}

}  // namespace

void BackofficeContext::start(QCoro::Task<void> task, const QString& label) const {
    spawn(counted(std::move(task), m_running), label, m_app.services().logger());
}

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
        const bool allowed = co_await m_gate(context, perm);
        co_return allowed;
    }
    const bool allowed = co_await PermissionGuard::ensurePermission(context, m_app, perm);
    co_return allowed;
}

QCoro::Task<std::optional<BackofficeContext::CustomerChoice>> BackofficeContext::chooseCustomer(
    QWidget* context, std::optional<Partner> current) const {
    if (m_chooser) {
        const std::optional<CustomerChoice> choice = co_await m_chooser(context, std::move(current));
        co_return choice;
    }
    const std::optional<corvel::CustomerChoice> choice = co_await showCustomerDialog(context, m_app, current);
    if (!choice) {
        co_return std::nullopt;
    }
    co_return std::optional<CustomerChoice>(choice->partner);
}

QCoro::Task<std::optional<SaleOutcome>> BackofficeContext::createSaleOrder(bool confirm) const {
    if (m_saleOrderCreator) {
        const std::optional<SaleOutcome> outcome = co_await m_saleOrderCreator(confirm);
        co_return outcome;
    }
    const std::optional<SaleOutcome> outcome = co_await posController().createSaleOrder(confirm);
    co_return outcome;
}

std::optional<ReceiptData> BackofficeContext::proformaReceipt() const {
    return m_proformaSource ? m_proformaSource() : posController().proformaReceipt();
}

QCoro::Task<bool> BackofficeContext::printReceipt(QWidget* context, ReceiptData receipt, QString docType) const {
    QPointer<QWidget> screen = context;
    const AppState::BootPtr boot = appState().boot();
    if (!boot) {
        co_return false;
    }
    const AppSettings settings = this->settings();
    const S texts = S::of(context);
    AppServices& services = m_app.services();
    DocumentService documents(services.store(), services.printerService());
    // Named, not built inside the co_await expressions (GCC 12 may destroy such a temporary twice).
    const Translate translate = texts.translator();
    try {
        const PrintOutcome outcome = co_await documents.printDocument(receipt, docType, *boot, texts.languageCode(),
                                                                      settings.showTaxes(), translate);
        if (screen) {
            if (outcome == PrintOutcome::printed) {
                showToast(screen, texts.t(QStringLiteral("print.sent")));
            } else {
                showToast(screen, texts.t(QStringLiteral("print.queued")), false, true);
            }
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        services.logger().error(QStringLiteral("Receipt %1 not printed").arg(receipt.reference), errorText(failure));
        if (screen) {
            showToast(screen, texts.error(failure), true);
        }
        co_return false;
    }
    if (settings.cardSlips() && !receipt.reprint) {
        try {
            co_await documents.printCardSlips(receipt, *boot, texts.languageCode(), translate);
        } catch (...) {
            services.logger().error(QStringLiteral("Card slips of %1 not printed").arg(receipt.reference),
                                    errorText(std::current_exception()));
        }
    }
    co_return true;
}

QCoro::Task<void> BackofficeContext::previewReceipt(QWidget* context, ReceiptData receipt, QString docType) const {
    QPointer<QWidget> screen = context;
    const AppState::BootPtr boot = appState().boot();
    if (!boot) {
        co_return;
    }
    const S texts = S::of(context);
    AppServices& services = m_app.services();
    DocumentService documents(services.store(), services.printerService());
    const Translate translate = texts.translator();
    QByteArray pdf;
    try {
        const PrintTemplate tpl = co_await documents.templateFor(boot->config().id(), docType);
        pdf = co_await documents.render(receipt, tpl, *boot, texts.languageCode(), settings().showTaxes(), translate);
    } catch (...) {
        if (screen) {
            showToast(screen, texts.error(std::current_exception()), true);
        }
        co_return;
    }
    if (!screen) {
        co_return;
    }
    const BackofficeContext* self = this;
    // Not a coroutine itself: the call copies what it needs into its own frame.
    std::function<QCoro::Task<bool>()> print = [self, screen, receipt, docType] {
        return self->printReceipt(screen, receipt, docType);
    };
    const QString fileName = receipt.reference + QStringLiteral(".pdf");
    co_await showPdfDialog(screen, pdf, fileName, std::move(print));
}

BackofficeContext::ReportPrinter BackofficeContext::sessionReportPrinter(QWidget* context) const {
    AppServices* services = &m_app.services();
    AppController* controller = &appController();
    const S texts = S::of(context);
    const AppState::BootPtr boot = appState().boot();
    const bool showTaxes = settings().showTaxes();
    // The window's navigator outlives the screen: the message still shows after the screen was replaced.
    QPointer<QWidget> messages = Navigator::of(context);
    return [=](bool details, std::optional<int64_t> sessionId) {
        return printSessionReport(services, controller, texts, boot, showTaxes, messages, details, sessionId);
    };
}

}  // namespace corvel
