// The orders screen's actions on orders the server recorded: the sheet, printing, invoicing, reset to draft,
// modification by full refund and the return of items.

#include <QPointer>

#include "core/app_exception.h"
#include "core/spawn.h"
#include "l10n/s.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/app_settings.h"
#include "state/pos_controller.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/navigator.h"
#include "ui/screens/backoffice/backoffice_context.h"
#include "ui/screens/backoffice/backoffice_widgets.h"
#include "ui/screens/backoffice/orders_screen.h"
#include "ui/screens/backoffice/return_dialog.h"
#include "ui/screens/backoffice/return_model.h"
#include "ui/screens/backoffice/server_order_actions.h"
#include "ui/screens/common/role_requirement.h"
#include "ui/screens/payment/receipt_printing.h"

namespace corvel {

namespace {

std::optional<int64_t> employeeIdOf(const AppState& state) {
    return state.employee() ? std::optional<int64_t>(state.employee()->id()) : std::nullopt;
}

std::optional<Json> partnerMap(const Json& order) {
    const auto it = order.find("partner");
    return it != order.end() && it->is_object() ? std::optional<Json>(*it) : std::nullopt;
}

int64_t orderId(const Json& order) {
    const auto it = order.find("id");
    if (it == order.end() || !it->is_number_integer()) {
        throw AppException(QStringLiteral("SERVER_ERROR"), QStringLiteral("order without id"));
    }
    return it->get<int64_t>();
}

QCoro::Task<void> refreshStock(AppController* controller, std::vector<int64_t> productIds) {
    co_await controller->refreshStock(std::move(productIds));
}

}  // namespace

QCoro::Task<void> OrdersScreen::_serverOrder(Json order) {
    const AppState state = m_office->appState();
    const std::shared_ptr<CorvelApi> api = m_office->appController().moduleClient();
    if (!api || !state.boot()) {
        co_return;
    }
    QPointer<OrdersScreen> self = this;
    const S texts = S::of(this);
    const int64_t configId = state.boot()->config().id();
    Json full;
    std::exception_ptr failure;
    try {
        full = co_await api->getOrder(configId, orderId(order));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !shown()) {
        co_return;
    }
    if (failure) {
        showToast(this, texts.error(failure), true);
        co_return;
    }
    const bool sessionOpen = state.session() && state.session()->isOpen();
    std::vector<BackofficeWidgets::Option> options;
    for (const QString& choice :
         ServerOrderActions::sheetChoices(full, sessionOpen, state.boot()->config().canInvoice())) {
        // A sale is mostly opened here to take articles back.
        options.push_back({texts.t(ServerOrderActions::choiceKey(choice)), choice,
                           ServerOrderActions::choiceIcon(choice), choice == QLatin1String("return")});
    }
    const QString title = ServerOrderActions::title(full);
    const std::optional<QString> choice = co_await BackofficeWidgets::chooseOption(this, title, {}, options);
    if (!choice || !self || !shown()) {
        co_return;
    }
    if (*choice == QLatin1String("modify")) {
        co_await _modifyRecorded(full);
        co_return;
    }
    if (*choice == QLatin1String("return")) {
        co_await _returnItems(full);
        co_return;
    }
    if (*choice == QLatin1String("draft") || *choice == QLatin1String("resume")) {
        co_await _resetToDraft(full, *choice == QLatin1String("resume"));
        co_return;
    }
    if (*choice != QLatin1String("preview")) {
        const Perm perm = *choice == QLatin1String("invoice") ? Perm::invoice : Perm::reprint;
        const bool allowed = co_await m_office->ensurePermission(this, perm);
        if (!allowed || !self || !shown()) {
            co_return;
        }
    }
    try {
        if (*choice == QLatin1String("invoice")) {
            std::optional<int64_t> partnerId;
            if (!partnerMap(full)) {
                const std::optional<BackofficeContext::CustomerChoice> chosen =
                    co_await m_office->chooseCustomer(this, std::nullopt);
                if (!chosen || !*chosen || !self || !shown()) {
                    co_return;
                }
                partnerId = (*chosen)->id();
            }
            const Json reply = co_await api->invoiceOrder(configId, orderId(full), partnerId);
            if (!self || !shown()) {
                co_return;
            }
            const auto invoice = reply.find("invoice");
            const TextParams params{{QStringLiteral("name"), invoice != reply.end() && invoice->is_object()
                                                                 ? ServerOrderActions::text(*invoice, "name")
                                                                 : QString()}};
            showToast(this, texts.t(QStringLiteral("orders.invoiced"), params));
            co_await _reload();
            co_return;
        }
        const ReceiptData receipt = ReceiptData::fromServer(full, QString::fromLatin1(ReceiptData::kSale), true);
        if (*choice == QLatin1String("preview")) {
            co_await m_office->previewReceipt(this, receipt, m_office->settings().defaultDocType());
        } else {
            co_await m_office->printReceipt(this, receipt, choice->mid(6));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self && shown()) {
        showToast(this, texts.error(failure), true);
    }
}

QCoro::Task<std::shared_ptr<CorvelApi>> OrdersScreen::serverChangeAllowed(Perm perm) {
    QPointer<OrdersScreen> self = this;
    // Checked before the permission gate too: a manager's PIN asked for a change that cannot reach the server helps
    // nobody.
    const auto reachable = [this] {
        return m_office->appController().moduleClient() && m_office->appState().online() && m_office->appState().boot();
    };
    if (!reachable()) {
        showToast(this, S::of(this).t(QStringLiteral("orders.modify_online")), true);
        co_return std::shared_ptr<CorvelApi>();
    }
    const bool allowed = co_await m_office->ensurePermission(this, perm);
    if (!allowed || !self || !shown()) {
        co_return std::shared_ptr<CorvelApi>();
    }
    std::shared_ptr<CorvelApi> api = m_office->appController().moduleClient();
    if (!api || !reachable()) {
        showToast(this, S::of(this).t(QStringLiteral("orders.modify_online")), true);
        co_return std::shared_ptr<CorvelApi>();
    }
    co_return api;
}

QCoro::Task<void> OrdersScreen::_resetToDraft(Json order, bool resume) {
    QPointer<OrdersScreen> self = this;
    const S texts = S::of(this);
    // The server resets for a manager only, judged on the working cashier: a validation would not change its answer.
    const std::optional<QString> refusal =
        resume ? std::nullopt : RoleRequirement::refusal(RoleRequirement::Action::resetToDraft, m_office->appState());
    if (refusal) {
        showToast(this, texts.t(*refusal), true);
        co_return;
    }
    const std::shared_ptr<CorvelApi> api = co_await serverChangeAllowed(Perm::modifyOrder);
    if (!api || !self) {
        co_return;
    }
    const AppState state = m_office->appState();
    const QString name = ServerOrderActions::text(order, "name");
    if (!resume) {
        const QString title = texts.t(QStringLiteral("orders.reset_draft"));
        const TextParams params{{QStringLiteral("name"), name}};
        const QString message = texts.t(QStringLiteral("orders.reset_draft_confirm"), params);
        ConfirmOptions danger;
        danger.danger = true;
        const bool confirmed = co_await confirmDialog(this, title, message, danger);
        if (!confirmed || !self || !shown()) {
            co_return;
        }
    }
    std::exception_ptr failure;
    try {
        Json standing = order;
        if (!resume) {
            standing =
                co_await api->resetOrderToDraft(state.boot()->config().id(), orderId(order), employeeIdOf(state));
        }
        if (!self || !shown()) {
            co_return;  // the reset made on the server stands
        }
        m_office->start(
            refreshStock(&m_office->appController(), ServerOrderActions::productIds(ServerOrderActions::lines(order))),
            QStringLiteral("stock refresh"));
        const QString standingName = ServerOrderActions::text(standing, "name");
        m_office->posController().reopenRefusedSale(ServerOrderActions::reopenPayload(order, false), standingName,
                                                    standingName, ServerOrderActions::text(standing, "uuid"),
                                                    partnerMap(standing));
        QWidget* messages = Navigator::of(this);
        popToFirst();
        const TextParams params{{QStringLiteral("name"), standingName}};
        showToast(messages, texts.t(QStringLiteral("orders.reset_draft_done"), params));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && shown()) {
        showToast(this, texts.error(failure), true);
        co_await _reload();
    }
}

QCoro::Task<void> OrdersScreen::_modifyRecorded(Json order) {
    QPointer<OrdersScreen> self = this;
    const S texts = S::of(this);
    const std::shared_ptr<CorvelApi> api = co_await serverChangeAllowed(Perm::modifyOrder);
    if (!api || !self) {
        co_return;
    }
    const AppState state = m_office->appState();
    const std::vector<PaymentMethodInfo> methods = ServerOrderActions::refundMethods(*state.boot());
    std::vector<BackofficeWidgets::Option> options;
    for (size_t i = 0; i < methods.size(); ++i) {
        const TextParams params{{QStringLiteral("method"), methods[i].name()}};
        const Icon icon = methods[i].isCash() ? Icon::Cash : Icon::Card;
        options.push_back(
            {texts.t(QStringLiteral("orders.modify_refund_with"), params), QString::number(i), static_cast<int>(icon)});
    }
    options.push_back({texts.t(QStringLiteral("common.cancel")), QStringLiteral("cancel"), -1});
    const QString name = ServerOrderActions::text(order, "name");
    const TextParams titleParams{{QStringLiteral("name"), name}};
    const QString title = texts.t(QStringLiteral("orders.modify_title"), titleParams);
    const QString intro = texts.t(QStringLiteral("orders.modify_confirm"));
    const std::optional<QString> chosen = co_await BackofficeWidgets::chooseOption(this, title, intro, options);
    if (!chosen || *chosen == QLatin1String("cancel") || !self || !shown()) {
        co_return;
    }
    const PaymentMethodInfo method = methods.at(chosen->toULongLong());
    QPointer<Navigator> messages = Navigator::of(this);
    const AppSettings settings = m_office->settings();
    // The page may be gone when the server answers: from here on nothing of it is used but through self.
    const std::shared_ptr<BackofficeContext> office = m_office;
    std::exception_ptr failure;
    try {
        const Json reply = co_await api->refundOrder(state.boot()->config().id(), orderId(order), employeeIdOf(state),
                                                     method.id(), settings.terminalName(), std::nullopt);
        // The money is refunded: the refund's receipt and the reopened sale follow even when this page closed
        // meanwhile; only the messages need the page.
        const ReceiptData receipt = ReceiptData::fromServer(reply, QString::fromLatin1(ReceiptData::kSale), false);
        office->start(printAndForget(office->printReceipt(messages.data(), receipt, settings.defaultDocType())),
                      QStringLiteral("refund receipt"));
        office->start(
            refreshStock(&office->appController(), ServerOrderActions::productIds(ServerOrderActions::lines(order))),
            QStringLiteral("stock refresh"));
        office->posController().reopenRefusedSale(
            ServerOrderActions::reopenPayload(order, ServerOrderActions::modifyInvoices(order)), name, std::nullopt,
            std::nullopt, partnerMap(order));
        if (self && shown()) {
            popToFirst();
        }
        if (messages) {
            const TextParams params{{QStringLiteral("name"), ServerOrderActions::text(reply, "name")}};
            showToast(messages, texts.t(QStringLiteral("orders.modify_done"), params));
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && shown()) {
        showToast(this, texts.error(failure), true);
        co_await _reload();
    }
}

QCoro::Task<void> OrdersScreen::_returnItems(Json order) {
    QPointer<OrdersScreen> self = this;
    const S texts = S::of(this);
    const std::shared_ptr<CorvelApi> api = co_await serverChangeAllowed(Perm::refundOrder);
    if (!api || !self) {
        co_return;
    }
    const AppState state = m_office->appState();
    std::vector<ReturnModel::Line> lines = ReturnModel::returnableLines(order, *state.boot());
    if (lines.empty()) {
        showToast(this, texts.error(AppException(QStringLiteral("SERVER_ERROR"), QStringLiteral("nothing to return"))),
                  true);
        co_return;
    }
    std::vector<Json> productLines;
    for (const ReturnModel::Line& line : lines) {
        productLines.push_back(Json{{"product_id", line.productId}});
    }
    ReturnModel model(std::move(lines), ServerOrderActions::refundMethods(*state.boot()),
                      ReturnModel::rewardLines(order, *state.boot()), state.boot()->currency().rounding,
                      ReturnModel::Refunding::of(order, *state.boot()));
    const std::optional<ReturnChoice> choice =
        co_await showReturnDialog(this, order, std::move(model), state.boot()->currency());
    if (!choice || !self || !shown()) {
        co_return;
    }
    const AppSettings settings = m_office->settings();
    // The window's navigator outlives the page: the refund receipt's outcome is still told.
    QPointer<Navigator> messages = Navigator::of(this);
    // The page may be gone when the server answers: from here on nothing of it is used but through self.
    const std::shared_ptr<BackofficeContext> office = m_office;
    std::exception_ptr failure;
    std::optional<int64_t> refundId;
    try {
        const Json reply = co_await api->refundOrder(state.boot()->config().id(), orderId(order), employeeIdOf(state),
                                                     choice->method.id(), settings.terminalName(), choice->lines);
        if (const auto id = reply.find("id"); id != reply.end() && id->is_number_integer()) {
            refundId = id->get<int64_t>();
        }
        // The refund stands: its receipt prints even when this page closed meanwhile.
        const ReceiptData receipt = ReceiptData::fromServer(reply, QString::fromLatin1(ReceiptData::kSale), false);
        office->start(printAndForget(office->printReceipt(messages.data(), receipt, settings.defaultDocType())),
                      QStringLiteral("refund receipt"));
        office->start(refreshStock(&office->appController(), ServerOrderActions::productIds(productLines)),
                      QStringLiteral("stock refresh"));
        if (!self || !shown()) {
            co_return;
        }
        const TextParams params{{QStringLiteral("name"), ServerOrderActions::text(reply, "name")}};
        showToast(this, texts.t(QStringLiteral("orders.return_done"), params));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !shown()) {
        co_return;
    }
    if (failure) {
        showToast(this, texts.error(failure), true);
    }
    co_await _reload();
    // The new refund is what the cashier looks for next: its row is brought into view wherever the list was.
    if (self && shown() && refundId) {
        showServerOrder(*refundId);
    }
}

}  // namespace corvel
