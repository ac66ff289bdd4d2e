#include "app/corvel_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/activity_filter.h"
#include "app/drag_scrolling.h"
#include "app/fade_overlay.h"
#include "app/root_shell.h"
#include "app/startup_trace.h"
#include "core/logger.h"
#include "core/spawn.h"
#include "l10n/s.h"
#include "l10n/s_delegate.h"
#include "platform/platform_host.h"
#include "printing/printer_service.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/controls/wheel_guard.h"
#include "ui/keyboard/keyboard_panel.h"
#include "ui/keyboard/virtual_keyboard_host.h"
#include "ui/screens/common/closing_card_payment.h"
#include "ui/screens/common/closing_print_jobs.h"
#include "ui/screens/common/pending_close_banner.h"
#include "ui/screens/startup/lock_screen.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"
#include "ui/theme/theme_settings.h"

namespace corvel {

CorvelApp::CorvelApp(AppContext& context, PlatformHost* platformHost, QWidget* parent)
    : QWidget(parent), m_context(context), m_platformHost(platformHost) {
    setObjectName(QStringLiteral("corvelApp"));
    setWindowTitle(QStringLiteral("Corvel POS"));
    // Before any control exists, so that each one is served from its first polish.
    m_wheelGuard = std::make_unique<WheelGuard>();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pendingCloseBanner = new PendingCloseBanner(this);
    m_pendingCloseBanner->hide();
    layout->addWidget(m_pendingCloseBanner);
    m_navigator = new Navigator(this);
    layout->addWidget(m_navigator, 1);

    m_context.settings().listen(
        this, [this](const AppSettings*, const AppSettings& next) { applySettings(next); }, true);

    // The on-screen keyboard serves every field of every screen and dialog.
    SettingsController& settings = m_context.settings();
    VirtualKeyboardHost::attachTo(*m_navigator, KeyboardSettings::from(settings.state()))->follow(settings);

    m_shell = new RootShell(m_context, *m_navigator);
    m_navigator->show(new Route(Route::Kind::Page, m_shell));

    AppController& controller = m_context.appController();
    m_activity = std::make_unique<ActivityFilter>([&controller] { controller.touch(); });
    m_dragScrolling = std::make_unique<DragScrolling>();
    // Waiting to close until the documents are printed and the sale under way has ended: the last of them closes
    // the window.
    connect(&m_context.services().printerService(), &PrinterService::queueChanged, this,
            [this](const QList<PrintJobInfo>&) { reviewPendingClose(); });
    connect(m_navigator, &Navigator::currentChanged, this, [this](Route*) { reviewPendingClose(); });
    connect(m_pendingCloseBanner, &PendingCloseBanner::cancelRequested, this, [this] { cancelPendingClose(); });
    if (StartupTrace::enabled()) {
        controller.listen(this, [](const AppState*, const AppState& next) {
            const bool readyToSell = next.phase() == AppPhase::cashier || next.phase() == AppPhase::pos;
            if (readyToSell && next.catalog()) {
                StartupTrace::mark("sale-ready");
            }
        });
    }
}

void CorvelApp::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    StartupTrace::mark("first-frame");
}

CorvelApp::~CorvelApp() {
    m_wheelGuard.reset();
    m_dragScrolling.reset();
    m_activity.reset();
}

ThemeInputs CorvelApp::themeInputs(const AppSettings& settings, const QString& supportPath) {
    ThemeInputs inputs = ThemeSettings::inputs(settings, supportPath);
    // A scale this close to 1 is the unscaled interface (and keeps its pixel-exact sizes).
    if (std::abs(inputs.scale - 1.0) < 0.01) {
        inputs.scale = 1.0;
    }
    return inputs;
}

void CorvelApp::applySettings(const AppSettings& settings) {
    const ThemeInputs inputs = themeInputs(settings, m_context.services().supportPath());
    if (m_inputs == inputs) {
        return;
    }
    const bool languageChanged = m_inputs && m_inputs->language != inputs.language;
    if (m_inputs) {
        // The old look fades into the new one.
        FadeOverlay::start(*this);
    }
    m_inputs = inputs;
    SDelegate::install(qApp, QLocale(inputs.language));
    ThemeApplier::apply(*qApp, std::make_shared<const Theme>(buildTheme(inputs)));
    if (languageChanged) {
        QEvent change(QEvent::LanguageChange);
        for (QWidget* widget : QApplication::allWidgets()) {
            QCoreApplication::sendEvent(widget, &change);
        }
        reviewPendingClose();
    }
}

bool CorvelApp::cancelUnconfirmed() const {
    if (!m_context.hasPosController()) {
        return false;
    }
    // A payment the terminal confirmed as cancelled is let go by the sale: one still kept as sent did not get there.
    const std::vector<PaymentLine>& cards = m_context.posController().state().cart().terminalPayments;
    return std::any_of(cards.begin(), cards.end(), [](const PaymentLine& line) { return line.terminalSent; });
}

QCoro::Task<void> CorvelApp::tellCancelUnconfirmedAndClose() {
    QPointer<CorvelApp> self = this;
    const S texts = S::of(this);
    // Read to its end: a close meanwhile is left to it, as to a question (its OK closes).
    m_askingToClose = true;
    const QString title = texts.t(QStringLiteral("terminal.cancel_unreached_title"));
    const QString message = texts.t(QStringLiteral("terminal.cancel_unreached"));
    // The reference stays saved with the cart: the next start asks the terminal about it first.
    co_await infoDialog(questionContext(), title, message);
    if (!self) {
        co_return;
    }
    m_askingToClose = false;
    m_closeConfirmed = true;
    close();
}

bool CorvelApp::terminalWaiting() const {
    return m_context.hasPosController() && m_context.posController().terminalPaymentInFlight();
}

void CorvelApp::closeEvent(QCloseEvent* event) {
    // The queue lives only as long as the program: what still waits in it would be lost without a word. A card
    // payment waiting for the terminal would be left open there, and the customer may be paying.
    Logger& logger = m_context.services().logger();
    const qsizetype prints = m_context.services().printerService().queue().size();
    const bool terminal = terminalWaiting();
    if (m_closeConfirmed) {
        QWidget::closeEvent(event);
        return;
    }
    const QString waiting =
        QStringLiteral("%1 print job(s) waiting%2")
            .arg(prints)
            .arg(terminal ? QStringLiteral(", a card payment waiting for the terminal") : QString());
    // Every close is answered: asked about, or left to the question already open, which decides. What the first
    // close was asked about may have ended meanwhile (the terminal answered, the receipts printed): a second close
    // still never ends the window under its question. A close that came while the terminal was being asked (a
    // cancel checked) and went unseen would leave the cashier closing in vain.
    if (m_askingToClose) {
        event->ignore();
        logger.info(QStringLiteral("Window close asked again while its question is open (") + waiting + ')');
        return;
    }
    if (prints == 0 && !terminal) {
        // Put off until the sale under way ends, at the cashier's word: the close keeps waiting, never ends over it.
        if (m_pendingClose.pending()) {
            const bool afterCancel = m_pendingClose.after() == PendingClose::After::terminal;
            if (!m_pendingClose.closeNow(till())) {
                event->ignore();
                logger.info(
                    QStringLiteral("Window close asked again while it waits for the sale under way: it still waits"));
                return;
            }
            QObject::disconnect(m_saleWatch);
            m_pendingCloseBanner->hide();
            if (afterCancel && cancelUnconfirmed()) {
                event->ignore();
                spawn(tellCancelUnconfirmedAndClose(), QStringLiteral("close after an unconfirmed cancel"), logger);
                return;
            }
        }
        logger.info(QStringLiteral("Window closes: nothing waits for it"));
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    logger.info(QStringLiteral("Window close asked with ") + waiting + QStringLiteral(": the cashier is asked"));
    spawn(askBeforeClosing(), QStringLiteral("close with prints waiting"), logger);
}

void CorvelApp::closeForShutdown() {
    const qsizetype waiting = m_context.services().printerService().queue().size();
    if (waiting > 0 || terminalWaiting()) {
        m_context.services().logger().warning(
            QStringLiteral("Closing for a shutdown with %1 print job(s) waiting%2")
                .arg(waiting)
                .arg(terminalWaiting() ? QStringLiteral(" and a card payment waiting for the terminal") : QString()));
    }
    m_closeConfirmed = true;
    close();
}

QWidget* CorvelApp::questionContext() const {
    if (auto* lock = qobject_cast<LockScreen*>(m_shell->lockScreen())) {
        return &lock->nav();
    }
    return m_navigator;
}

PendingClose::Till CorvelApp::till() const {
    PendingClose::Till till;
    till.printsWaiting = static_cast<int>(m_context.services().printerService().queue().size());
    // A cart with lines, a sale on its way to the server or whose documents are not handed to the print queue yet
    // (the server's answer empties the cart before), or any screen or dialog over the root page (the payment
    // screen, the receipt screen, a terminal payment): the cashier is at work.
    if (m_context.hasPosController()) {
        const PosController& pos = m_context.posController();
        const std::vector<PaymentLine>& cards = pos.state().cart().terminalPayments;
        const bool approved =
            std::any_of(cards.begin(), cards.end(), [](const PaymentLine& line) { return line.approved; });
        till.terminalWaiting = pos.terminalPaymentInFlight();
        till.saleCommitted = approved || pos.finishingSale();
        till.saleInProgress = !pos.state().cart().isEmpty() || pos.state().busy() || till.saleCommitted;
    }
    till.saleInProgress = till.saleInProgress || m_navigator->depth() > 1;
    return till;
}

void CorvelApp::reviewPendingClose() {
    if (!m_pendingClose.pending()) {
        return;
    }
    const PendingClose::Till now = till();
    const bool afterCancel = m_pendingClose.after() == PendingClose::After::terminal;
    if (m_pendingClose.closeNow(now)) {
        m_context.services().logger().info(QStringLiteral("Window closes: nothing it waited for is left"));
        QObject::disconnect(m_saleWatch);
        m_pendingCloseBanner->hide();
        if (afterCancel && cancelUnconfirmed()) {
            spawn(tellCancelUnconfirmedAndClose(), QStringLiteral("close after an unconfirmed cancel"),
                  m_context.services().logger());
            return;
        }
        close();
        return;
    }
    m_pendingCloseBanner->setText(m_pendingClose.notice(now, S::of(this)));
    m_pendingCloseBanner->show();
}

void CorvelApp::cancelPendingClose() {
    m_pendingClose.cancel();
    QObject::disconnect(m_saleWatch);
    m_pendingCloseBanner->hide();
}

void CorvelApp::startPendingClose(PendingClose::After after) {
    PrinterService& printer = m_context.services().printerService();
    m_pendingClose.start(after);
    QObject::disconnect(m_saleWatch);
    if (m_context.hasPosController()) {
        m_saleWatch =
            m_context.posController().listen(this, [this](const PosState*, const PosState&) { reviewPendingClose(); });
    }
    if (!printer.queue().isEmpty()) {
        showToast(questionContext(), S::of(this).t(QStringLiteral("print.close_when_printed")));
        printer.retryEvery();
    }
    // Printed while the question was open, and nothing else to wait for: closes now.
    reviewPendingClose();
}

QCoro::Task<void> CorvelApp::askBeforeClosing() {
    QPointer<CorvelApp> self = this;
    m_askingToClose = true;
    // However the question ends (answered, dismissed, or failed to open), the next close is asked again.
    struct Asked {
        QPointer<CorvelApp> window;
        ~Asked() {
            if (window) {
                window->m_askingToClose = false;
            }
        }
    } asked{self};
    cancelPendingClose();
    // The services outlive the window; the log is written after the question only while the window lives.
    Logger& logger = m_context.services().logger();
    if (terminalWaiting()) {
        const ClosingCardPayment::Choice card = co_await ClosingCardPayment::ask(questionContext());
        if (!self) {
            co_return;
        }
        m_askingToClose = false;
        switch (card) {
            case ClosingCardPayment::Choice::waitForAnswer:
                logger.info(QStringLiteral("Window close put off until the terminal answers and the sale ends"));
                startPendingClose(PendingClose::After::sale);
                break;
            case ClosingCardPayment::Choice::cancelAtTerminal:
                logger.info(QStringLiteral("Window close after the card payment is cancelled at the terminal"));
                startPendingClose(PendingClose::After::terminal);
                if (m_context.hasPosController()) {
                    m_context.posController().cancelTerminalPayments();
                }
                break;
            case ClosingCardPayment::Choice::stay:
                logger.info(QStringLiteral("Window close called off: the cashier stays"));
                break;
        }
        co_return;
    }
    PrinterService& printer = m_context.services().printerService();
    const ClosingPrintJobs::Choice choice = co_await ClosingPrintJobs::ask(questionContext(), printer.queue());
    if (!self) {
        co_return;
    }
    m_askingToClose = false;
    switch (choice) {
        case ClosingPrintJobs::Choice::closeAnyway:
            logger.info(QStringLiteral("Window closes with its print jobs waiting, at the cashier's word"));
            m_closeConfirmed = true;
            close();
            break;
        case ClosingPrintJobs::Choice::waitForThem:
            logger.info(QStringLiteral("Window close put off until the print jobs are printed"));
            startPendingClose(PendingClose::After::sale);
            break;
        case ClosingPrintJobs::Choice::stay:
            logger.info(QStringLiteral("Window close called off: the cashier stays"));
            break;
    }
}

void CorvelApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_titleBarApplied && m_platformHost && windowHandle()) {
        m_titleBarApplied = true;
        m_platformHost->applyTitleBarTheme(*windowHandle());
    }
}

}  // namespace corvel
