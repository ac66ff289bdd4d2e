/*
 * Leads the current cart to a sale order on the server, and prints a pro-forma of it without
 * sending an order. createSaleOrderFlow checks the settings, the cart and the permission, gets a
 * customer if there is none, then awaits the options dialog, the server call and the print in that
 * order. The dialog follows the sale controller's state, so a customer changed from inside it
 * comes back through the listener. Its two answers travel as a list of booleans that
 * showSaleOrderDialog turns back into SaleOrderOptions. Widgets may be deleted during a wait,
 * hence the guarded pointers tested before the flow goes on.
 */
#include "ui/screens/backoffice/sale_order_flow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include "core/fmt.h"
#include "l10n/s.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_settings.h"
#include "state/pos_controller.h"
#include "ui/controls/buttons.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/screens/backoffice/backoffice_context.h"
#include "ui/screens/backoffice/backoffice_widgets.h"
#include "ui/screens/backoffice/card_route.h"
#include "ui/theme/theme.h"

namespace corvel {

// Any stored mode other than "confirmed" starts as a draft, including the values for which
// asksMode lets the cashier choose: the draft segment is then the one painted first.
SaleOrderOptions SaleOrderOptions::initial(const AppSettings& settings) {
    return SaleOrderOptions{settings.saleOrderMode() == QLatin1String("confirmed"), settings.saleOrderPrint()};
}

// Only the two exact values fix the mode. An empty or unknown one makes the dialog ask, so a new
// stored value must be added here before it can fix anything.
bool SaleOrderOptions::asksMode(const AppSettings& settings) {
    const QString& mode = settings.saleOrderMode();
    return mode != QLatin1String("draft") && mode != QLatin1String("confirmed");
}

// createSaleOrderFlow tests the same three conditions one by one instead of calling this, because
// it tells the cashier when only the Sales application is missing and stays silent for the other
// two.
bool saleOrdersEnabled(const BackofficeContext& office) {
    const AppState::BootPtr boot = office.appState().boot();
    return office.settings().saleOrders() && boot && boot->config().saleAvailable();
}

namespace {

// The options dialog. Enter submits whatever the create button's state: the sale controller then refuses what it
// cannot do (no customer) with its own message.
class SaleOrderDialog : public DialogCard {
public:
    // Members are initialised in the order they are declared: m_settings must stay declared before
    // m_options, which is read from it.
    SaleOrderDialog(BackofficeContext& office, QWidget* parent)
        : DialogCard(S::of(parent).t(QStringLiteral("so.title")), parent),
          m_office(office),
          m_texts(S::of(parent)),
          m_settings(office.settings()),
          m_options(SaleOrderOptions::initial(m_settings)) {
        setObjectName(QStringLiteral("saleOrderDialog"));
        setDesignWidth(480);
        // A small till at a large zoom: the options scroll above Cancel and Create, which stay in view.
        setBodyScrolls();
        // The card has no text field to start in; it takes the keyboard focus itself so that Enter
        // can reach keyPressEvent.
        setFocusPolicy(Qt::StrongFocus);
        auto* customerRow = new QHBoxLayout();
        m_customer = BackofficeWidgets::label(QString(), this, "body", true);
        m_customer->setObjectName(QStringLiteral("customerName"));
        customerRow->addWidget(m_customer, 1);
        QPushButton* change = Buttons::text(t("so.change_customer"), this);
        change->setObjectName(QStringLiteral("changeCustomer"));
        customerRow->addWidget(change);
        body()->addLayout(customerRow);
        auto* cartRow = new QHBoxLayout();
        m_lines = BackofficeWidgets::label(QString(), this);
        m_lines->setObjectName(QStringLiteral("lineCount"));
        cartRow->addWidget(m_lines, 1);
        m_total = new QLabel(this);
        m_total->setObjectName(QStringLiteral("cartTotal"));
        m_total->setFont(Theme::of(this).fontAt(22, 700));
        cartRow->addWidget(m_total);
        body()->addLayout(cartRow);
        // Builds either the two segments or the fixed label, never both; setConfirm tells the
        // cases apart by m_draft being null.
        if (SaleOrderOptions::asksMode(m_settings)) {
            auto* modes = new QHBoxLayout();
            modes->setSpacing(0);
            m_draft = Buttons::outlined(t("so.mode_draft"), this);
            m_draft->setObjectName(QStringLiteral("modeDraft"));
            m_confirmed = Buttons::outlined(t("so.mode_confirmed"), this);
            m_confirmed->setObjectName(QStringLiteral("modeConfirmed"));
            modes->addWidget(m_draft, 1);
            modes->addWidget(m_confirmed, 1);
            body()->addLayout(modes);
            connect(m_draft, &QPushButton::clicked, this, [this] { setConfirm(false); });
            connect(m_confirmed, &QPushButton::clicked, this, [this] { setConfirm(true); });
        } else {
            m_fixedMode = BackofficeWidgets::label(QString(), this, "title");
            m_fixedMode->setObjectName(QStringLiteral("fixedMode"));
            body()->addWidget(m_fixedMode);
        }
        m_help = BackofficeWidgets::message(QString(), this, "caption");
        m_help->setObjectName(QStringLiteral("modeHelp"));
        body()->addWidget(m_help);
        m_print = new QCheckBox(t("so.print"), this);
        m_print->setObjectName(QStringLiteral("printBox"));
        m_print->setChecked(m_options.print);
        connect(m_print, &QCheckBox::toggled, this, [this](bool on) { m_options.print = on; });
        body()->addWidget(m_print);
        QPushButton* cancel = addButton(ButtonKind::Text, t("common.cancel"));
        cancel->setObjectName(QStringLiteral("cancelButton"));
        m_create = addButton(ButtonKind::Filled, t("so.create") + QStringLiteral("  ⏎"));
        m_create->setObjectName(QStringLiteral("createButton"));
        connect(cancel, &QPushButton::clicked, this, [this] { finishCard(this, {}); });
        connect(m_create, &QPushButton::clicked, this, [this] { submit(); });
        connect(change, &QPushButton::clicked, this, [this] { changeCustomer(); });
        // Comes after the widgets are built, as showSale writes to the customer, line count, total
        // and create button without testing them. Nothing else fills those labels, which start
        // empty.
        m_office.posController().listen(
            this, [this](const PosState*, const PosState& next) { showSale(next); }, true);
        // Paints the starting mode and its help text. It needs m_help and either the segments or
        // the fixed label, so it cannot move above their creation.
        setConfirm(m_options.confirm);
    }

    const SaleOrderOptions& options() const { return m_options; }

protected:
    // Qt brings a key here when the focused child leaves it unhandled. Key_Return is the main key
    // and Key_Enter the keypad's; both submit.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            submit();
            return;
        }
        DialogCard::keyPressEvent(event);
    }

private:
    QString t(const char* key) const { return m_texts.t(QString::fromLatin1(key)); }

    // The order of the two values is the contract with showSaleOrderDialog, which reads them by
    // position: confirm first, print second. Cancel finishes with an empty variant instead.
    void submit() { finishCard(this, QVariant::fromValue(QList<bool>{m_options.confirm, m_options.print})); }

    // Keeps the stored choice, the visible mode and the help text in step; a change of mode must
    // go through here. The two segments are created together, so testing one covers both.
    void setConfirm(bool confirm) {
        m_options.confirm = confirm;
        if (m_draft != nullptr) {
            BackofficeWidgets::paintSegments({m_draft, m_confirmed}, confirm ? m_confirmed : m_draft);
        } else {
            m_fixedMode->setText(t(confirm ? "so.mode_confirmed" : "so.mode_draft"));
        }
        m_help->setText(t(confirm ? "so.mode_confirmed_help" : "so.mode_draft_help"));
    }

    // Runs for the sale states the listener delivers. The count is of cart lines, not of units,
    // and the total keeps its last text when no point of sale is loaded.
    void showSale(const PosState& sale) {
        const Cart& cart = sale.cart();
        m_customer->setText(cart.partner ? cart.partner->name() : QString());
        m_lines->setText(m_texts.t(QStringLiteral("so.lines"),
                                   {{QStringLiteral("n"), QVariant::fromValue<qlonglong>(cart.lines.size())}}));
        if (const AppState::BootPtr boot = m_office.appState().boot()) {
            m_total->setText(Fmt::money(sale.totals().total, boot->currency(), m_texts.languageCode()));
        }
        m_create->setEnabled(!sale.busy() && cart.partner.has_value());
    }

    void changeCustomer() { runChange(QPointer<SaleOrderDialog>(this), &m_office); }

    // Static and given a guarded pointer, since the dialog can be deleted while the customer is
    // being chosen: no member may be reached through an implicit this after the wait.
    static QCoro::Task<void> runChange(QPointer<SaleOrderDialog> self, BackofficeContext* office) {
        const std::optional<Partner> current = office->posController().state().cart().partner;
        const std::optional<BackofficeContext::CustomerChoice> choice = co_await office->chooseCustomer(self, current);
        // The choice is an optional inside an optional; if either level is empty the cart keeps
        // the customer it has.
        if (!self || !choice || !*choice) {
            co_return;
        }
        // Only the controller is told. The dialog's labels and its create button follow through
        // the listener set in the constructor.
        office->posController().setPartner(**choice);
    }

    BackofficeContext& m_office;
    S m_texts;
    AppSettings m_settings;
    SaleOrderOptions m_options;
    QLabel* m_customer = nullptr;
    QLabel* m_lines = nullptr;
    QLabel* m_total = nullptr;
    // Both null when the stored mode fixes the choice; m_fixedMode is then set in their place.
    QPushButton* m_draft = nullptr;
    QPushButton* m_confirmed = nullptr;
    QLabel* m_fixedMode = nullptr;
    QLabel* m_help = nullptr;
    QCheckBox* m_print = nullptr;
    QPushButton* m_create = nullptr;
};

}  // namespace

// office by reference on purpose: whoever starts the flow holds the context until the flow ends.
QCoro::Task<std::optional<SaleOrderOptions>> showSaleOrderDialog(QWidget* context, BackofficeContext& office) {
    auto* dialog = new SaleOrderDialog(office, Navigator::of(context));
    const QVariant result = co_await openCard(context, dialog, dialog, QVariant());
    const QList<bool> values = result.value<QList<bool>>();
    // A cancelled card gives a variant that converts to an empty list, so the size tells a cancel
    // from an answer. For example {true, false} is a confirmed order without a print, while {}
    // gives none.
    if (values.size() != 2) {
        co_return std::nullopt;
    }
    co_return SaleOrderOptions{values[0], values[1]};
}

// office by reference on purpose: whoever starts the flow holds the context until the flow ends.
QCoro::Task<void> createSaleOrderFlow(QWidget* context, BackofficeContext& office) {
    // The screen may go away during any wait below. The guarded pointer then turns null, and it is
    // tested after each wait that has further steps behind it.
    QPointer<QWidget> screen = context;
    const AppSettings settings = office.settings();
    const AppState::BootPtr boot = office.appState().boot();
    if (!settings.saleOrders() || !boot) {
        co_return;
    }
    const S texts = S::of(context);
    // Told aloud, unlike the checks around it: the setting is on, so the cashier may expect the
    // order to work.
    if (!boot->config().saleAvailable()) {
        showToast(context, texts.t(QStringLiteral("so.not_available")), false, true);
        co_return;
    }
    PosController& sale = office.posController();
    // Tested before the permission, so that nobody is asked for one over an empty cart.
    if (sale.state().cart().isEmpty()) {
        co_return;
    }
    const bool allowed = co_await office.ensurePermission(context, Perm::saleOrder);
    if (!allowed || !screen) {
        co_return;
    }
    // The cart is read again after the permission wait rather than kept from before it. Choosing
    // the customer first lets the dialog open with one; without a customer its create button would
    // be disabled.
    if (!sale.state().cart().partner) {
        const std::optional<BackofficeContext::CustomerChoice> choice =
            co_await office.chooseCustomer(screen, std::nullopt);
        if (!choice || !*choice || !screen) {
            co_return;
        }
        sale.setPartner(**choice);
    }
    const std::optional<SaleOrderOptions> options = co_await showSaleOrderDialog(screen, office);
    if (!options || !screen) {
        co_return;
    }
    // The cart empties as the server takes the order; the sale stays under way until its document is out.
    const std::shared_ptr<const void> saleHold = office.posController().holdSaleFinish();
    // The exception is kept and dealt with after the handler. A failure is told only while the
    // screen exists, and it ends the flow before any success message or print.
    std::optional<SaleOutcome> outcome;
    std::exception_ptr failure;
    try {
        outcome = co_await office.createSaleOrder(options->confirm);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (screen) {
            showToast(screen, texts.error(failure), true);
        }
        co_return;
    }
    // The messages and the print below both need the receipt and a living screen; without either
    // the flow ends here quietly.
    if (!outcome || !outcome->receipt || !screen) {
        co_return;
    }
    // Refers into outcome, a local of this coroutine, so it stays valid through the wait for the
    // print.
    const ReceiptData& receipt = *outcome->receipt;
    // Odoo's own name of the order (S00042) is the one its Sales application finds it by.
    const TextParams name{
        {QStringLiteral("name"), Fmt::isolated(receipt.orderName.isEmpty() ? receipt.reference : receipt.orderName)}};
    // This state is about the sale reaching the server, not about the option chosen in the dialog:
    // a draft quotation passes here too, and the receipt's kind picks between the two messages.
    if (outcome->state == SaleState::confirmed) {
        const bool quotation = receipt.kind == QLatin1String(ReceiptData::kQuotation);
        showToast(
            screen,
            texts.t(quotation ? QStringLiteral("so.created_quotation") : QStringLiteral("so.created_order"), name));
    } else {
        // Every state other than confirmed lands here, and the message names the order by its
        // receipt's reference alone.
        const TextParams ref{{QStringLiteral("ref"), receipt.reference}};
        showToast(screen, texts.t(QStringLiteral("so.queued"), ref), false, true);
    }
    // Follows both branches, so a queued order prints as well. The document type comes from the
    // settings copied when the flow began.
    if (options->print) {
        co_await office.printReceipt(screen, receipt, settings.defaultDocType());
    }
}

// office by reference on purpose: whoever starts the flow holds the context until the flow ends.
QCoro::Task<void> printProforma(QWidget* context, BackofficeContext& office) {
    // The context needs no guarded pointer here: it is handed to the one wait at the end and not
    // touched afterwards. The receipt is a local, so it lives until that print finishes.
    const AppSettings settings = office.settings();
    if (!settings.proforma() || !office.appState().boot()) {
        co_return;
    }
    const std::optional<ReceiptData> receipt = office.proformaReceipt();
    if (!receipt) {
        co_return;
    }
    co_await office.printReceipt(context, *receipt, settings.defaultDocType());
}

}  // namespace corvel
