#include "till_hands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <cstdio>

#include "app/corvel_app.h"
#include "app/pos_startup.h"
#include "data/store/sqlite_connection.h"
#include "network_watch.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_state.h"
#include "state/pos_controller.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/controls/toast_host.h"
#include "ui/screens/backoffice/backoffice_context.h"
#include "ui/screens/backoffice/orders_screen.h"
#include "ui/screens/payment/payment_screen.h"
#include "ui/screens/payment/receipt_screen.h"
#include "ui/screens/payment/terminal_dialog.h"
#include "ui/screens/payment/terminal_flow.h"
#include "ui/screens/pos/main_menu.h"
#include "ui/screens/pos/pos_screen.h"

namespace corvel::sim {

namespace {

std::string text(const QString& value) {
    return value.toStdString();
}

}  // namespace

AppController& TillHands::controller() {
    return m_startup->context().appController();
}
PosController& TillHands::pos() {
    return m_startup->context().posController();
}
const AppState& TillHands::state() {
    return controller().state();
}
CorvelApp* TillHands::window() {
    return m_startup->window();
}
Navigator* TillHands::nav() {
    return window() ? &window()->navigator() : nullptr;
}

Route* TillHands::top() {
    return nav() ? nav()->current() : nullptr;
}
QWidget* TillHands::topContent() {
    Route* route = top();
    return route ? route->content() : nullptr;
}
bool TillHands::topIsDialog() {
    Route* route = top();
    return route && route->kind() == Route::Kind::Dialog;
}
PosScreen* TillHands::saleScreen() {
    return window() ? window()->findChild<PosScreen*>() : nullptr;
}
// The sale screen has the keys: its route on top, nothing over it.
bool TillHands::onSale() {
    PosScreen* screen = saleScreen();
    if (!screen || state().phase() != AppPhase::pos || !nav()) {
        return false;
    }
    Route* route = nav()->routeOf(screen);
    return route && nav()->hasInput(route);
}

QString TillHands::screenName() {
    if (!window()) {
        return QStringLiteral("none");
    }
    if (nav() && nav()->isCovered()) {
        return QStringLiteral("lock");
    }
    QWidget* content = topContent();
    if (!content) {
        return QStringLiteral("phase:") + appPhaseText(state().phase());
    }
    if (!topIsDialog() && nav()->depth() <= 1) {
        // The root's page: the screen of the phase.
        if (onSale()) {
            return QStringLiteral("sale");
        }
        return QStringLiteral("phase:") + appPhaseText(state().phase());
    }
    if (qobject_cast<PosScreen*>(content)) {
        return QStringLiteral("sale");
    }
    if (qobject_cast<PaymentScreen*>(content)) {
        return QStringLiteral("payment");
    }
    if (qobject_cast<ReceiptScreen*>(content)) {
        return QStringLiteral("receipt");
    }
    if (qobject_cast<TerminalDialog*>(content) || content->findChild<TerminalDialog*>()) {
        return QStringLiteral("terminal");
    }
    if (qobject_cast<OrdersScreen*>(content)) {
        return QStringLiteral("orders");
    }
    QString name = content->objectName();
    if (name.isEmpty()) {
        name = QString::fromLatin1(content->metaObject()->className());
    }
    return (topIsDialog() ? QStringLiteral("dialog:") : QStringLiteral("page:")) + name;
}

void TillHands::pump(int ms) {
    QElapsedTimer watch;
    watch.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        watchToasts();
        checkEnded();
        if (m_ended) {
            return;
        }
    } while (watch.elapsed() < ms);
}
bool TillHands::waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer watch;
    watch.start();
    while (!done()) {
        if (watch.elapsed() > ms || m_ended) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        watchToasts();
        checkEnded();
    }
    return true;
}
void TillHands::watchToasts() {
    if (!nav()) {
        return;
    }
    ToastHost& toasts = nav()->toasts();
    if (qEnvironmentVariableIsSet("CORVEL_SIM_TILL_STDERR") && toasts.isShowing() != m_toastShown) {
        m_toastShown = toasts.isShowing();
        std::fprintf(stderr, "toast %d %s\n", int(m_toastShown), qPrintable(toasts.text()));
    }
    if (toasts.isShowing()) {
        const QString shown = toasts.text();
        if (!shown.isEmpty() && shown != m_lastToast) {
            m_lastToast = shown;
            m_seen.push_back(text(shown));
        }
    }
}
std::vector<std::string> TillHands::toldSoFar() {
    watchToasts();
    std::vector<std::string> all = m_seen;
    if (nav()) {
        for (const QString& waiting : nav()->toasts().waiting()) {
            all.push_back(text(waiting));
        }
    }
    return all;
}
void TillHands::checkEnded() {
    if (m_startup && m_startup->window() && !m_startup->window()->isVisible() && m_shownOnce) {
        m_ended = true;
    }
    if (m_startup && m_startup->window() && m_startup->window()->isVisible()) {
        m_shownOnce = true;
    }
}

// Nothing under way: no work of the controllers, no screen busy, the same route on top for a while.
bool TillHands::busy() {
    return busyWith() != nullptr;
}

// What is under way, or none: the first work found that the cashier waits for.
const char* TillHands::busyWith() {
    // The terminal waits for the customer's card: the payment under way is a state the cashier acts in.
    const TerminalFlow* terminal = window()->findChild<TerminalFlow*>();
    const bool terminalWaits = terminal && terminal->phase() == TerminalFlow::Phase::waiting;
    if (controller().runningTasks() > 0) {
        return "the application's work";
    }
    if (pos().runningTasks() > 0) {
        return "the sale's work";
    }
    // The receipt screen holds the sale under way until the cashier leaves it: its own work is its flow's.
    if (pos().finishingSale() && !terminalWaits && !topAs<ReceiptScreen>()) {
        return "a sale finishing";
    }
    if (pos().state().busy() && !terminalWaits) {
        return "a checkout";
    }
    // A connection, a session's opening or a synchronisation the menu started: awaited by whoever started it, seen
    // only in the state.
    if (state().busy()) {
        return "the application busy";
    }
    if (terminalWaits) {
        return nullptr;
    }
    if (PaymentScreen* payment = topAs<PaymentScreen>(); payment && payment->busy()) {
        return "the payment screen";
    }
    if (ReceiptScreen* receipt = topAs<ReceiptScreen>(); receipt && receipt->flow().busy()) {
        return "the receipt screen";
    }
    if (receiptBehindJournal()) {
        return "the receipt following its journal";
    }
    if (OrdersScreen* orders = topAs<OrdersScreen>(); orders && orders->loading()) {
        return "the orders loading";
    }
    if (officeWorks()) {
        return "the back office's work";
    }
    // The search field's query waits out its delay (a scanner's burst, a typed search): the grid is about to change.
    if (PosScreen* screen = saleScreen(); screen && screen->queryWaiting()) {
        return "the search field's query";
    }
    // The customer dialog's search waits for the server: its list is about to change under the cashier's finger.
    if (QWidget* content = topContent()) {
        if (QWidget* searching = content->findChild<QWidget*>(QStringLiteral("searchBusy"));
            searching && searching->isVisible()) {
            return "the customer search";
        }
    }
    if (TerminalFlow* flow = window()->findChild<TerminalFlow*>()) {
        const TerminalFlow::Phase phase = flow->phase();
        if (phase == TerminalFlow::Phase::sending || phase == TerminalFlow::Phase::cancelling) {
            return "the terminal's call";
        }
    }
    const AppPhase phase = state().phase();
    if (phase == AppPhase::starting || phase == AppPhase::syncing) {
        return "the start or a synchronisation";
    }
    // A call still waits for its answer (a screen's own included), unless the terminal is being watched: it is
    // asked over and over while it waits for the customer's card.
    const TerminalFlow* flow = window()->findChild<TerminalFlow*>();
    if (NetworkWatch::inFlight() > 0 && !(flow && flow->phase() == TerminalFlow::Phase::waiting)) {
        return "a call in flight";
    }
    return nullptr;
}

// The receipt screen says the sale is unconfirmed while its journal row is settled (sent by the queue, or cancelled):
// the screen reads the row again at the journal's change, a read nothing counts, so the till looked calm before the
// screen followed.
bool TillHands::receiptBehindJournal() {
    ReceiptScreen* receipt = topAs<ReceiptScreen>();
    if (!receipt || receipt->flow().state() != SaleState::unconfirmed) {
        return false;
    }
    try {
        SqliteConnection file(m_startup->databasePath().toStdString(), SqliteConnection::Mode::readOnly);
        const SqlRows rows =
            file.query("SELECT status FROM orders WHERE uuid = ?", {receipt->flow().outcome().order.uuid});
        const std::string status = rows.empty() ? std::string() : rows.front().at(0).toText().value_or("");
        return status == "synced" || status == "cancelled";
    } catch (const std::exception&) {
        return false;
    }
}

// The back-office work the sale screen's context counts (the orders page's loads, a refund and the reload after it, a
// session's close, a cash move) is under way, and the cashier has nothing to answer. The same count holds a flow that
// waits on the cashier (an order's sheet, a confirmation, a preview): a dialog with a key to press, or a page of its
// own, is the cashier's turn; a dialog whose keys are all disabled (the closing dialog while the server closes the
// session) is not. Between two calls of such work nothing is in flight, so without the count a loaded machine looks
// calm before the answer.
bool TillHands::officeWorks() {
    PosScreen* screen = saleScreen();
    if (!screen || screen->office().runningTasks() == 0) {
        return false;
    }
    if (topIsDialog()) {
        return buttonsOf(topContent()).isEmpty();
    }
    Route* route = top();
    return route && (qobject_cast<OrdersScreen*>(route->content()) || route == nav()->routeOf(screen));
}

bool TillHands::settle(int maxMs) {
    QElapsedTimer watch;
    watch.start();
    int calm = 0;
    QString lastScreen;
    while (watch.elapsed() < maxMs && !m_ended) {
        pump(40);
        if (m_ended || !window()) {
            return true;
        }
        const QString screen = screenName();
        if (!busy() && screen == lastScreen) {
            if (++calm >= 4) {
                return true;
            }
        } else {
            calm = 0;
        }
        lastScreen = screen;
    }
    if (!m_ended) {
        const char* what = busyWith();
        m_stillBusy = what ? what : "the screen changing";
    }
    return m_ended;
}

void TillHands::key(int code, Qt::KeyboardModifiers modifiers, const QString& typed, int stepMs) {
    if (!window() || !window()->windowHandle()) {
        return;
    }
    m_keyTime += stepMs;
    QKeyEvent press(QEvent::KeyPress, code, modifiers, typed);
    press.setTimestamp(static_cast<quint64>(m_keyTime));
    QCoreApplication::sendEvent(window()->windowHandle(), &press);
    QKeyEvent release(QEvent::KeyRelease, code, modifiers, typed);
    release.setTimestamp(static_cast<quint64>(m_keyTime));
    QCoreApplication::sendEvent(window()->windowHandle(), &release);
    pump(0);
}
void TillHands::typeText(const QString& value, int stepMs) {
    for (const QChar c : value) {
        int code = c.unicode();
        if (c.isDigit()) {
            code = Qt::Key_0 + (c.unicode() - u'0');
        } else if (c == u'.') {
            code = Qt::Key_Period;
        } else if (c == u',') {
            code = Qt::Key_Comma;
        } else if (c == u'-') {
            code = Qt::Key_Minus;
        } else if (c.isLetter()) {
            code = Qt::Key_A + (c.toUpper().unicode() - u'A');
        }
        key(code, Qt::NoModifier, QString(c), stepMs);
    }
}
bool TillHands::click(QAbstractButton* button) {
    if (!button || !button->isVisible() || !button->isEnabled()) {
        return false;
    }
    m_lastClicked = button->text();
    QTest::mouseClick(button, Qt::LeftButton);
    pump(0);
    return true;
}
QList<QPushButton*> TillHands::buttonsOf(QWidget* root) {
    QList<QPushButton*> shown;
    if (!root) {
        return shown;
    }
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->isVisible() && button->isEnabled()) {
            shown << button;
        }
    }
    return shown;
}
QPushButton* TillHands::named(QWidget* root, const QString& name) {
    if (!root) {
        return nullptr;
    }
    for (QPushButton* button : root->findChildren<QPushButton*>(name)) {
        if (button->isVisible() && button->isEnabled()) {
            return button;
        }
    }
    return nullptr;
}

// Types a number on a dialog's own keypad (only its keys type there), then OK.
bool TillHands::typeOnKeypad(QWidget* dialog, const QString& value) {
    QPushButton* back = named(dialog, QStringLiteral("key_backspace"));
    for (int i = 0; i < 10 && back && back->isEnabled(); ++i) {
        click(back);
    }
    for (const QChar c : value) {
        QPushButton* key = nullptr;
        if (c == u'-') {
            key = named(dialog, QStringLiteral("key_sign"));
        } else if (c == u'.' || c == u',') {
            key = named(dialog, QStringLiteral("key_,"));
            if (!key) {
                key = named(dialog, QStringLiteral("key_."));
            }
        } else {
            key = named(dialog, QStringLiteral("key_") + c);
        }
        if (!key) {
            note("no keypad key " + text(QString(c)));
            continue;
        }
        click(key);
    }
    return click(named(dialog, QStringLiteral("okButton")));
}

// An entry of the sale screen's main menu, chosen as the cashier chooses it.
bool TillHands::menu(const QString& id) {
    PosScreen* screen = saleScreen();
    if (!screen || !screen->mainMenu()) {
        return false;
    }
    screen->mainMenu()->fill();
    for (QAction* action : screen->mainMenu()->menu()->actions()) {
        if (action->objectName() == id) {
            if (!action->isEnabled()) {
                note("menu " + text(id) + " disabled");
                return false;
            }
            action->trigger();
            pump(0);
            return true;
        }
    }
    note("no menu entry " + text(id));
    return false;
}

void TillHands::fastTerminal(PaymentScreen* payment) {
    TerminalTimings fast;
    fast.pollMs = 60;
    fast.approvedCloseMs = 60;
    fast.cancelCheckMs = 300;
    fast.windowMicros = 4'000'000;
    payment->setTerminalTimings(fast);
}

}  // namespace corvel::sim
