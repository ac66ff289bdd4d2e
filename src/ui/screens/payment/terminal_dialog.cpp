/*
 * Takes a card payment through a terminal: the requests to the server are bundled in a port, a
 * flow object drives them through its phases, and a modal dialog shows the phase and passes the
 * cashier's keys back to the flow. Each change in the flow goes two ways, to the widget, which
 * redraws itself, and to the point-of-sale controller, which keeps the current payment line. When
 * the flow finishes, it closes the dialog's route, and the waiting coroutine returns the last line
 * with whether it was approved. The card has to exist before the flow, and the flow before the
 * dialog's content, as each is passed to the next.
 */
#include "ui/screens/payment/terminal_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/fmt.h"
#include "data/rpc/corvel_api.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/theme/theme.h"

namespace corvel {

// Needs a client, an online state and a chosen configuration. Without one of them the port goes
// back with connected false and none of its functions set, so connected is to be read before any
// of them is called.
TerminalPort terminalPortFor(AppContext& app, const PaymentMethodInfo& method) {
    AppController& controller = app.appController();
    const std::shared_ptr<CorvelApi> api = controller.moduleClient();
    const std::optional<int64_t> configId = controller.state().configId();
    TerminalPort port;
    port.connected = api && controller.state().online() && configId;
    if (!port.connected) {
        return port;
    }
    // The ids are copied, and the client is shared, into the functions below: a payment under way
    // keeps talking to the same configuration and method even if the application's state changes
    // meanwhile.
    const int64_t cfg = *configId;
    const int64_t methodId = method.id();
    PosController* pos = &app.posController();
    port.reference = [pos]() -> QCoro::Task<QString> { co_return co_await pos->terminalReference(); };
    const QPointer<PosController> till = pos;
    port.start = [api, cfg, methodId, till](double amount, QString reference) -> QCoro::Task<Json> {
        // Lives in the coroutine's frame, so it is released when the start request answers or
        // throws, not when this function first suspends. With the controller gone there is no
        // hold, but the request still goes out.
        const std::shared_ptr<const void> pending = till ? till->holdTerminalStart(reference) : nullptr;
        co_return co_await api->terminalPaymentStart(cfg, methodId, amount, reference);
    };
    port.startPending = [till](const QString& reference) { return till && till->terminalStartPending(reference); };
    port.status = [api, cfg, methodId](QString reference) -> QCoro::Task<Json> {
        co_return co_await api->terminalPaymentStatus(cfg, methodId, reference);
    };
    port.cancel = [api, cfg, methodId](QString reference) -> QCoro::Task<Json> {
        co_return co_await api->terminalPaymentCancel(cfg, methodId, reference);
    };
    return port;
}

// Without a navigator there is nowhere to show the dialog: the line comes back as it was given,
// not approved, and nothing is sent to the terminal.
QCoro::Task<TerminalOutcome> runTerminalPayment(QWidget* context, AppContext& app, PaymentLine line,
                                                TerminalTimings timings) {
    Navigator* nav = Navigator::of(context);
    if (!nav) {
        co_return TerminalOutcome{std::move(line), false};
    }
    const AppState& state = app.appController().state();
    const QString amount = state.boot()
                               ? Fmt::money(line.amount, state.boot()->currency(), S::of(context).languageCode())
                               : Fmt::number(S::of(context).languageCode(), line.amount);
    DialogCard* card = makeTerminalCard(line.method.name());
    auto* flow = new TerminalFlow(line, terminalPortFor(app, line.method), S::of(context), app.services().clock(),
                                  app.services().logger(), timings, card);
    addTerminalDialog(card, *flow, amount);
    // Shared rather than read from the flow at the end, because these are needed after the route
    // has closed, when the card and the flow may no longer exist.
    auto result = std::make_shared<std::optional<PaymentLine>>();
    auto approved = std::make_shared<bool>(false);
    // The sale keeps the line as the terminal leaves it (saved with the cart), and a close of the window waits
    // while the terminal's answer is awaited; the window may also ask for the payment to be cancelled there.
    const QPointer<PosController> pos = &app.posController();
    // The outer pointer is common to all copies of the follow function below, so they work on one
    // hold; the inner one is the hold itself, empty while none is taken.
    auto inFlight = std::make_shared<std::shared_ptr<const void>>();
    const auto follow = [flow, result, pos, inFlight] {
        *result = flow->line();
        // No answer counts as waiting although the flow may not be active then: the payment's fate
        // is still unknown, and the cashier can check again.
        const bool waiting = !flow->isClosed() && (flow->active() || flow->phase() == TerminalFlow::Phase::noAnswer);
        if (pos) {
            pos->keepTerminalPayment(flow->line());
            // Taken only once: going from waiting to no answer calls this again, finds the hold in
            // place and keeps it.
            if (waiting && !*inFlight) {
                *inFlight = pos->holdTerminalPayment();
            }
        }
        if (!waiting) {
            inFlight->reset();
        }
    };
    QObject::connect(flow, &TerminalFlow::changed, card, follow);
    // A request from the window counts only while there is something left to cancel: one that
    // comes during cancelling, or after an outcome, is ignored. Unlike the dialog's Cancel key, it
    // also works in the no answer phase.
    QObject::connect(pos, &PosController::terminalCancelRequested, flow, [flow] {
        const TerminalFlow::Phase phase = flow->phase();
        if (phase == TerminalFlow::Phase::sending || phase == TerminalFlow::Phase::waiting ||
            phase == TerminalFlow::Phase::noAnswer) {
            flow->cancel();
        }
    });
    // The order matters: the final line and the approval are stored before the route finishes,
    // because finishing it lets the coroutine below resume and read them.
    QObject::connect(flow, &TerminalFlow::finished, card, [card, flow, result, approved, follow](bool ok) {
        follow();
        *approved = ok;
        if (Route* route = Route::of(card)) {
            route->finish(ok);
        }
    });
    auto* route = new Route(Route::Kind::Dialog, card, false);
    // The cashier cannot dismiss the dialog; it closes through the flow's finished signal, so a
    // payment is not abandoned by a stray Escape or click.
    route->setDismissible(false);
    // Records the starting line and takes the hold if one is due before the flow begins, so there
    // is a result even if no change is ever signalled.
    follow();
    flow->begin();
    co_await nav->push(route);
    // Releases a hold that is still there, however the route came to its end.
    inFlight->reset();
    if (*result) {
        line = **result;
    }
    co_return TerminalOutcome{std::move(line), *approved};
}

DialogCard* makeTerminalCard(const QString& methodName) {
    auto* card = new DialogCard(methodName);
    card->setObjectName(QStringLiteral("terminalDialog"));
    card->setDesignWidth(420);
    card->setBodyScrolls();
    return card;
}

// The content goes into the card's scrolling body, while its keys are handed to the card
// separately.
TerminalDialog* addTerminalDialog(DialogCard* card, TerminalFlow& flow, QString amountText) {
    auto* content = new TerminalDialog(flow, std::move(amountText), card);
    card->body()->addWidget(content);
    card->addKeys(content->keyRow());
    return content;
}

// Builds every label and key once; afterwards only refresh changes what they show. The flow is
// kept by reference, so it must outlive this widget.
TerminalDialog::TerminalDialog(TerminalFlow& flow, QString amountText, QWidget* parent)
    : QWidget(parent), m_flow(flow) {
    const Theme& theme = Theme::of(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme.px(8));
    auto* amount = new QLabel(amountText, this);
    amount->setFont(theme.fontAt(30, 700));
    amount->setAlignment(Qt::AlignCenter);
    column->addWidget(amount);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon);
    m_phase = new QLabel(this);
    m_phase->setObjectName(QStringLiteral("terminalPhase"));
    m_phase->setAlignment(Qt::AlignCenter);
    m_phase->setFont(theme.fontAt(18, 600));
    m_phase->setWordWrap(true);
    column->addWidget(m_phase);
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("terminalDetail"));
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    column->addWidget(m_detail);
    m_progress = new QProgressBar(this);
    // An equal minimum and maximum of zero makes the bar a busy indicator, as the length of the
    // wait is unknown.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(theme.px(4));
    column->addWidget(m_progress);
    m_elapsed = new QLabel(this);
    m_elapsed->setAlignment(Qt::AlignCenter);
    m_elapsed->setFont(theme.fontAt(12));
    column->addWidget(m_elapsed);
    m_network = new QLabel(this);
    m_network->setAlignment(Qt::AlignCenter);
    m_network->setWordWrap(true);
    m_network->setStyleSheet(QStringLiteral("color: %1;").arg(StatusColors::warning().name()));
    column->addWidget(m_network);
    m_noAnswerHelp = new QLabel(S::of(parent).t(QStringLiteral("terminal.no_answer_help")), this);
    m_noAnswerHelp->setAlignment(Qt::AlignCenter);
    m_noAnswerHelp->setWordWrap(true);
    column->addWidget(m_noAnswerHelp);

    m_keys = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_keys);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    const S texts = S::of(parent);
    m_cancel = Buttons::outlined(texts.t(QStringLiteral("terminal.cancel")), this);
    m_giveUp = Buttons::text(texts.t(QStringLiteral("terminal.give_up")), this);
    m_checkAgain = Buttons::filled(texts.t(QStringLiteral("terminal.check_again")), this);
    m_ok = Buttons::filled(texts.t(QStringLiteral("common.ok")), this);
    // Between the keys as between a dialog card's.
    buttons->setSpacing(theme.px(8));
    for (QPushButton* button : {m_cancel, m_giveUp, m_checkAgain, m_ok}) {
        // Enter presses the focused button, as in every other dialog.
        button->setAutoDefault(true);
        buttons->addWidget(button);
    }
    column->addWidget(m_keys);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_flow.cancel(); });
    connect(m_giveUp, &QPushButton::clicked, this, [this] { m_flow.giveUp(); });
    connect(m_checkAgain, &QPushButton::clicked, this, [this] { m_flow.checkAgain(); });
    // The refusal and error phases close with false.
    connect(m_ok, &QPushButton::clicked, this, [this] { m_flow.giveUp(); });
    connect(&m_flow, &TerminalFlow::changed, this, [this] { refresh(); });
    // The elapsed seconds grow without the flow signalling a change, so the display is also
    // refreshed once a second.
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, [this] { refresh(); });
    m_tick.start();
    refresh();
}

QString TerminalDialog::phaseText() const {
    return m_phase->text();
}

// Redraws everything from the flow's present state and keeps no history except the last phase
// shown, so it may run at any time and any number of times.
void TerminalDialog::refresh() {
    using Phase = TerminalFlow::Phase;
    const Theme& theme = Theme::of(this);
    const S texts = S::of(this);
    // The look of the sending phase, which sets only its text; waiting replaces the icon but keeps
    // this colour.
    Icon icon = Icon::Send;
    QColor colour = theme.scheme.primary;
    QString key;
    switch (m_flow.phase()) {
        case Phase::sending:
            key = QStringLiteral("terminal.sending");
            break;
        case Phase::waiting:
            icon = Icon::Contactless;
            key = QStringLiteral("terminal.waiting");
            break;
        case Phase::cancelling:
            icon = Icon::Hourglass;
            colour = StatusColors::warning();
            key = QStringLiteral("terminal.cancelling");
            break;
        case Phase::approved:
            icon = Icon::CheckCircle;
            colour = QColor(0xFF16A34Au);
            key = QStringLiteral("terminal.approved");
            break;
        case Phase::refused:
            icon = Icon::CancelCircle;
            colour = StatusColors::danger();
            key = QStringLiteral("terminal.refused_title");
            break;
        case Phase::cancelled:
            icon = Icon::CancelCircle;
            colour = StatusColors::warning();
            key = QStringLiteral("terminal.cancelled_title");
            break;
        case Phase::noAnswer:
            icon = Icon::Question;
            colour = StatusColors::warning();
            key = QStringLiteral("terminal.no_answer");
            break;
        case Phase::error:
            icon = Icon::Error;
            colour = StatusColors::danger();
            key = QStringLiteral("terminal.error");
            break;
    }
    m_icon->setPixmap(IconSet::pixmap(icon, colour, theme.px(64), devicePixelRatioF(), Theme::of(this).direction()));
    m_phase->setText(texts.t(key));
    m_phase->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    m_detail->setText(m_flow.detail());
    m_detail->setVisible(!m_flow.detail().isEmpty());
    const bool active = m_flow.active();
    m_progress->setVisible(active);
    // After 12 seconds with the reference A7 this reads "12s  ·  A7"; without a reference, just
    // "12s".
    QString elapsed = QString::number(m_flow.elapsedSeconds()) + QLatin1Char('s');
    if (m_flow.line().terminalRef) {
        elapsed += QStringLiteral("  ·  ") + *m_flow.line().terminalRef;
    }
    m_elapsed->setText(elapsed);
    m_elapsed->setVisible(active);
    m_network->setText(texts.t(QStringLiteral("terminal.network_retry")));
    // Tied to the active state as well, so earlier network failures are no longer mentioned once
    // the flow has come to rest.
    m_network->setVisible(active && m_flow.networkFailures() > 0);
    m_noAnswerHelp->setVisible(m_flow.phase() == Phase::noAnswer);
    // Sending and waiting offer Cancel; no answer offers Give up and Check again; refused,
    // cancelled and error offer OK. Cancelling and approved show no key, as there is nothing for
    // the cashier to decide.
    m_cancel->setVisible(m_flow.phase() == Phase::sending || m_flow.phase() == Phase::waiting);
    m_giveUp->setVisible(m_flow.phase() == Phase::noAnswer);
    m_checkAgain->setVisible(m_flow.phase() == Phase::noAnswer);
    m_ok->setVisible(m_flow.phase() == Phase::refused || m_flow.phase() == Phase::cancelled ||
                     m_flow.phase() == Phase::error);
    // Only a new phase moves the focus. Otherwise the tick would pull it back every second from a
    // key the cashier had moved to, such as Give up.
    if (m_shownPhase != m_flow.phase()) {
        m_shownPhase = m_flow.phase();
        focusPhaseButton();
    }
}

void TerminalDialog::focusPhaseButton() {
    // The button of the new phase takes the keys, so that Enter answers what the dialog now asks: the one that had
    // them may just have been hidden, leaving the keys with the window. The dialog is the top route, so the keys
    // are its own to place.
    for (QPushButton* button : {m_ok, m_checkAgain, m_cancel}) {
        // Asks whether the key itself was hidden, not whether it is visible on screen: the first
        // call comes from the constructor, before the dialog is shown, when no key is visible yet.
        if (!button->isHidden()) {
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

}  // namespace corvel
