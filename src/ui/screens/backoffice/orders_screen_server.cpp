// The orders screen's actions on orders the server recorded: the sheet, printing, invoicing, reset to draft,
// modification by full refund and the return of items.

#include <qcoro/qcorofuture.h>

#include <QPointer>

#include "core/app_exception.h"
#include "core/fmt.h"
#include "core/json_read.h"
#include "core/logger.h"
#include "core/spawn.h"
#include "data/orders/recorded_order_calls.h"
#include "data/orders/refund_service.h"
#include "data/store/sqlite_store.h"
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

Json idArray(const std::vector<int64_t>& ids) {
    Json list = Json::array();
    for (const int64_t id : ids) {
        list.push_back(id);
    }
    return list;
}

}  // namespace

// Ends a refund as the server's word says, on the controllers: done, its receipt prints, the stock of its products
// is refreshed and a modification reopens its sale in the cart, whether or not the page that asked is still shown;
// not done and maybe are only told. The message goes to the window's messages; true when a sale was reopened.
bool OrdersScreen::endRefund(const std::shared_ptr<BackofficeContext>& office, QWidget* messages, const S& texts,
                             const RefundOutcome& outcome) {
    // Names are the server's: isolated, so an Arabic sentence keeps "Shop/0041" whole.
    const QString orderName = Fmt::isolated(outcome.orderName);
    const TextParams order{{QStringLiteral("order"), orderName}};
    const auto tell = [messages](const QString& text, bool error) {
        if (messages != nullptr) {
            showToast(messages, text, error);
        }
    };
    const bool modify = JsonRead::text(outcome.purpose, "kind") == "modify";
    switch (outcome.act.state) {
        case ServerAct::State::maybe:
            tell(texts.t(
                     outcome.earlier ? QStringLiteral("orders.refund_in_doubt") : QStringLiteral("orders.refund_maybe"),
                     order),
                 true);
            return false;
        case ServerAct::State::notDone:
            if (outcome.act.failure && ServerAct::provesNothingDone(*outcome.act.failure)) {
                tell(texts.error(*outcome.act.failure), true);
            } else {
                tell(texts.t(QStringLiteral("orders.refund_not_done"), order), true);
            }
            return false;
        case ServerAct::State::done:
            break;
    }
    const AppSettings settings = office->settings();
    std::optional<ReceiptData> receipt;
    if (outcome.act.record) {
        try {
            receipt = ReceiptData::fromServer(*outcome.act.record, QString::fromLatin1(ReceiptData::kSale), false);
        } catch (const std::exception& error) {
            office->app().services().logger().warning(QStringLiteral("Refund of ") + outcome.orderName +
                                                      QStringLiteral(" recorded, but its receipt could not be read: ") +
                                                      QString::fromUtf8(error.what()));
        }
    }
    if (receipt) {
        office->start(printAndForget(office->printReceipt(messages, *receipt, settings.defaultDocType())),
                      QStringLiteral("refund receipt"));
    }
    office->start(refreshStock(&office->appController(), JsonRead::idList(outcome.purpose, "product_ids")),
                  QStringLiteral("stock refresh"));
    const QString name = outcome.act.record ? ServerOrderActions::text(*outcome.act.record, "name") : QString();
    if (modify) {
        const Json* reopen = JsonRead::member(outcome.purpose, "reopen");
        const Json* partner = JsonRead::member(outcome.purpose, "partner");
        office->posController().reopenRefusedSale(
            reopen ? *reopen : Json::object(), outcome.orderName, std::nullopt, std::nullopt,
            partner && partner->is_object() ? std::optional<Json>(*partner) : std::nullopt);
        tell(texts.t(QStringLiteral("orders.modify_done"), {{QStringLiteral("name"), name}}), false);
        return true;
    }
    if (!receipt) {
        tell(texts.t(QStringLiteral("orders.refund_done_unread"), order), false);
    } else if (outcome.earlier) {
        tell(texts.t(QStringLiteral("orders.refund_earlier_done"),
                     {{QStringLiteral("name"), Fmt::isolated(name)}, {QStringLiteral("order"), orderName}}),
             false);
    } else {
        tell(texts.t(QStringLiteral("orders.return_done"), {{QStringLiteral("name"), name}}), false);
    }
    return false;
}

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
    const std::optional<QString> choice = co_await BackofficeWidgets::chooseOption(this, title, QString(), options);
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
            const ServerAct invoiced = co_await RecordedOrderCalls::invoice(api, m_office->app().services().logger(),
                                                                            configId, orderId(full), partnerId);
            if (!self || !shown()) {
                co_return;
            }
            const TextParams params{{QStringLiteral("name"), Fmt::isolated(ServerOrderActions::text(full, "name"))}};
            switch (invoiced.state) {
                case ServerAct::State::done:
                    showToast(this, texts.t(QStringLiteral("orders.invoiced"),
                                            {{QStringLiteral("name"),
                                              RecordedOrderCalls::invoiceName(invoiced.record.value_or(Json()))}}));
                    break;
                case ServerAct::State::maybe:
                    showToast(this, texts.t(QStringLiteral("orders.invoice_maybe"), params), true);
                    break;
                case ServerAct::State::notDone:
                    // Refused in the module's words, or the server says the order has no invoice.
                    showToast(this,
                              invoiced.failure && ServerAct::provesNothingDone(*invoiced.failure)
                                  ? texts.error(*invoiced.failure)
                                  : texts.t(QStringLiteral("orders.invoice_not_done"), params),
                              true);
                    break;
            }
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
    const QString uuid = ServerOrderActions::text(order, "uuid");
    // A correction paid here that the server has not confirmed yet would be paid again from a second copy.
    const bool paidHere = !uuid.isEmpty() && co_await m_office->posController().correctionWaitingHere(uuid);
    if (!self || !shown()) {
        co_return;
    }
    if (paidHere) {
        showToast(this,
                  texts.t(QStringLiteral("orders.correction_waiting"), {{QStringLiteral("name"), Fmt::isolated(name)}}),
                  true);
        co_return;
    }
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
            const ServerAct reset = co_await RecordedOrderCalls::resetToDraft(
                api, m_office->app().services().logger(), state.boot()->config().id(), order, employeeIdOf(state));
            if (!self || !shown()) {
                co_return;  // the reset made on the server stands
            }
            if (reset.state != ServerAct::State::done) {
                // Maybe: the sheet offers to resume the correction once the server shows the sale in draft.
                const TextParams params{{QStringLiteral("name"), Fmt::isolated(name)}};
                showToast(this,
                          reset.state == ServerAct::State::maybe || !reset.failure
                              ? texts.t(QStringLiteral("orders.reset_maybe"), params)
                              : texts.error(*reset.failure),
                          true);
                co_await _reload();
                co_return;
            }
            standing = reset.record.value_or(order);
        }
        m_office->start(
            refreshStock(&m_office->appController(), ServerOrderActions::productIds(ServerOrderActions::lines(order))),
            QStringLiteral("stock refresh"));
        const QString standingName = ServerOrderActions::text(standing, "name");
        // The draft has no payments left on the server, yet the customer's card was charged: the card payment the
        // terminal approved for the sale comes back with it, to pay the correction, or it would pay nothing and the
        // customer would pay twice.
        std::optional<Json> cards;
        if (!uuid.isEmpty()) {
            std::optional<PendingOrder> recorded;
            try {
                recorded = co_await m_office->app().services().store().getOrder(uuid);
            } catch (const std::exception& e) {
                m_office->app().services().logger().warning(QStringLiteral("Correction ") + uuid +
                                                            QStringLiteral(": its journal row cannot be read: ") +
                                                            errorText(e));
            }
            if (!self) {
                co_return;
            }
            if (recorded && recorded->status == QLatin1String(PendingOrder::kSynced)) {
                cards = m_office->posController().approvedCardsOf(recorded->payload);
                // The receipt number the card was taken under is the recorded sale's: a cart holding it would be
                // shown as that sale again instead of being paid. The correction takes a number of its own.
                if (cards) {
                    cards->erase("reserved");
                }
            }
        }
        // The cart edits the order the sheet opened: its own uuid, never one an answer gave. A copy of it already
        // open or held is the one brought back.
        const PosController::CorrectionCopy copy = m_office->posController().reopenCorrection(
            ServerOrderActions::reopenPayload(order, false), standingName, uuid, partnerMap(standing),
            std::move(cards));
        QWidget* messages = Navigator::of(this);
        popToFirst();
        // A copy that stays held is told on the sale screen, with why.
        if (copy != PosController::CorrectionCopy::held) {
            const TextParams params{{QStringLiteral("name"), standingName}};
            showToast(messages, texts.t(QStringLiteral("orders.reset_draft_done"), params));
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
        RefundRequest request;
        request.configId = state.boot()->config().id();
        request.orderId = orderId(order);
        request.orderName = name;
        request.employeeId = employeeIdOf(state);
        request.paymentMethodId = method.id();
        request.terminal = settings.terminalName();
        // The sale to reopen goes with the refund: one settled later (after a restart) still reopens it.
        request.purpose =
            Json{{"kind", "modify"},
                 {"product_ids", idArray(ServerOrderActions::productIds(ServerOrderActions::lines(order)))},
                 {"reopen", ServerOrderActions::reopenPayload(order, ServerOrderActions::modifyInvoices(order))},
                 {"partner", partnerMap(order).value_or(Json(false))}};
        const RefundOutcome outcome = co_await office->app().services().refundService().refund(api, request);
        // The money is refunded: the refund's receipt and the reopened sale follow even when this page closed
        // meanwhile; only the messages need the page.
        const bool reopened = endRefund(office, messages.data(), texts, outcome);
        if (reopened && self && shown()) {
            popToFirst();
        }
        if (outcome.act.state == ServerAct::State::notDone && self && shown()) {
            co_await _reload();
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
    std::vector<int64_t> products;
    for (const ReturnModel::Line& line : lines) {
        products.push_back(line.productId);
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
    bool inDoubt = false;
    try {
        RefundRequest request;
        request.configId = state.boot()->config().id();
        request.orderId = orderId(order);
        request.orderName = ServerOrderActions::text(order, "name");
        request.employeeId = employeeIdOf(state);
        request.paymentMethodId = choice->method.id();
        request.terminal = settings.terminalName();
        request.lines = choice->lines;
        request.purpose = Json{{"kind", "return"}, {"product_ids", idArray(products)}};
        const RefundOutcome outcome = co_await office->app().services().refundService().refund(api, request);
        if (outcome.act.record) {
            refundId = JsonRead::refId(*outcome.act.record, "id");
        }
        // The refund stands: its receipt prints even when this page closed meanwhile.
        endRefund(office, messages.data(), texts, outcome);
        // In doubt, the lists would tell nothing new, and a reload would ask the server about it again at once.
        inDoubt = outcome.act.state == ServerAct::State::maybe;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !shown() || inDoubt) {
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
