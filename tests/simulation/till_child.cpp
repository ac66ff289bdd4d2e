#include "till_child.h"

#include <qcoro/qcorotimer.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <unistd.h>

#include "app/corvel_app.h"
#include "app/corvel_application.h"
#include "app/pos_startup.h"
#include "commit_kill.h"
#include "core/app_exception.h"
#include "core/json.h"
#include "core/secret_store.h"
#include "data/orders/order_service.h"
#include "fake_odoo_fixture.h"
#include "l10n/s.h"
#include "network_watch.h"
#include "printing/fake_printer_backend.h"
#include "sim_random.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/app_state.h"
#include "state/pos_controller.h"
#include "support/run_task.h"
#include "till_hands.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/controls/toast_host.h"
#include "ui/screens/backoffice/backoffice_context.h"
#include "ui/screens/backoffice/orders_screen.h"
#include "ui/screens/payment/payment_screen.h"
#include "ui/screens/payment/receipt_screen.h"
#include "ui/screens/payment/terminal_dialog.h"
#include "ui/screens/payment/terminal_flow.h"
#include "ui/screens/pos/held_orders_dialog.h"
#include "ui/screens/pos/main_menu.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/screens/pos/product_grid.h"
#include "ui/screens/pos/rewards_dialog.h"
#include "ui/screens/settings/database_tab_model.h"

namespace corvel::sim {

namespace {

struct Args {
    QString support;
    QString documents;
    QString name = QStringLiteral("A");
    double timeoutScale = 0.05;
    int64_t employee = 1;
    QString pin = QStringLiteral("1234");
    uint64_t answer = 0;
    QString machine;  // the machine's id; the system's when empty
};

Args readArgs(int argc, char** argv) {
    Args args;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string key = argv[i];
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (key == "--support") {
            args.support = value;
        } else if (key == "--documents") {
            args.documents = value;
        } else if (key == "--name") {
            args.name = value;
        } else if (key == "--timeout-scale") {
            args.timeoutScale = value.toDouble();
        } else if (key == "--employee") {
            args.employee = value.toLongLong();
        } else if (key == "--pin") {
            args.pin = value;
        } else if (key == "--answer") {
            args.answer = value.toULongLong();
        } else if (key == "--machine") {
            args.machine = value;
        } else {
            continue;
        }
        ++i;
    }
    return args;
}

// The protocol's own descriptor: what the till prints goes to standard error instead.
class Out {
public:
    Out() {
        m_fd = ::dup(STDOUT_FILENO);
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    void send(const Json& event) const {
        const std::string line = event.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
        size_t written = 0;
        while (written < line.size()) {
            const ssize_t n = ::write(m_fd, line.data() + written, line.size() - written);
            if (n <= 0) {
                std::_Exit(2);
            }
            written += static_cast<size_t>(n);
        }
    }

private:
    int m_fd = -1;
};

std::string text(const QString& value) {
    return value.toStdString();
}

// A product a cashier sells without a dialog: priced, neither weighed nor a combo nor an open price.
bool plainProduct(const Product& product) {
    const Json& d = product.data();
    return d.value("to_weight", false) != true && d.value("is_combo", false) != true &&
           d.value("lst_price", Json(0)).is_number() && d.value("lst_price", 0.0) > 0.5 && product.id() > 3;
}

// The shop's receipt printer: what it printed goes on a spool file beside the till's folder, one job's name a line,
// written once the printer took the job. The file outlives a killed till, whose print queue dies with it: a receipt
// on the spool was printed, one in the queue only was not. The day may make it refuse or hang for an operation.
class SpoolPrinter final : public PrinterBackend {
public:
    enum class Mood { prints, refuses, hangs };

    explicit SpoolPrinter(QString spool) : m_spool(std::move(spool)) {
        m_inner.printers = {PrinterInfo{QStringLiteral("Tickets"), true, true}};
    }
    void setMood(Mood mood) {
        m_mood = mood;
        if (mood != Mood::hangs && !m_inner.releaseHung.isSettled()) {
            m_inner.releaseHung.settleNow();
        }
    }
    QCoro::Task<QList<PrinterInfo>> listPrinters() override { co_return co_await m_inner.listPrinters(); }
    QCoro::Task<bool> printPdf(QString printer, QByteArray pdf, PageFormat format, QString jobName) override {
        if (m_mood == Mood::refuses) {
            co_return false;
        }
        arm();
        const bool printed = co_await m_inner.printPdf(printer, pdf, format, jobName);
        co_return printed && spooled(jobName);
    }
    QCoro::Task<PageRaster> rasterize(QByteArray pdf, double dotsPerInch) override {
        co_return co_await m_inner.rasterize(pdf, dotsPerInch);
    }
    QCoro::Task<bool> printRaw(QString printer, QByteArray bytes, QString documentName) override {
        if (m_mood == Mood::refuses) {
            co_return false;
        }
        arm();
        const bool printed = co_await m_inner.printRaw(printer, bytes, documentName);
        co_return printed && spooled(documentName);
    }

private:
    void arm() {
        m_inner.answers.clear();
        if (m_mood == Mood::hangs) {
            m_inner.answers[QStringLiteral("Tickets")] = {test::FakePrinterBackend::Answer::hang};
        }
    }
    bool spooled(const QString& jobName) const {
        QDir().mkpath(QFileInfo(m_spool).path());
        QFile file(m_spool);
        if (!file.open(QIODevice::Append | QIODevice::Text)) {
            return false;
        }
        file.write(jobName.toUtf8() + '\n');
        return file.flush();
    }

    QString m_spool;
    test::FakePrinterBackend m_inner;
    Mood m_mood = Mood::prints;
};

// The till's process: its start, the operations it is sent, and what it reports of its screens.
class Till : private TillHands {
public:
    explicit Till(Args args) : m_args(std::move(args)) {}

    int run() {
        CommitKill::install();
        if (!start()) {
            return 0;
        }
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.empty()) {
                continue;
            }
            const Json op = Json::parse(line, nullptr, false);
            if (!op.is_object()) {
                continue;
            }
            if (op.value("op", "") == "quit") {
                break;
            }
            m_lastClicked.clear();
            Json done = perform(op);
            if (m_ended) {
                // The cashier's own "Quitter maintenant" (a damaged file's restart offer) is a quit asked for.
                done["asked"] = !m_lastClicked.isEmpty() &&
                                m_lastClicked == S::of(nullptr).t(QStringLiteral("db.quit_now"));
                done["last_key"] = text(m_lastClicked);
                m_out.send({{"ev", "exit"}, {"report", done}});
                std::_Exit(0);
            }
            m_out.send({{"ev", "done"}, {"report", std::move(done)}});
        }
        std::_Exit(0);
    }

private:
    // ---- the start, as the program makes it

    bool start() {
        StartupOptions options;
        options.supportPath = m_args.support;
        options.documentsPath = m_args.documents;
        options.caFile = test::FakeOdoo::caFile();
        options.printerBackend = [this] {
            auto backend = std::make_unique<SpoolPrinter>(spoolPath(m_args.documents));
            m_printer = backend.get();
            return backend;
        };
        options.rpcTimeoutScale = m_args.timeoutScale;
        if (!m_args.machine.isEmpty()) {
            options.machineId = m_args.machine;
        }
        // The server's longest request time scaled as the till's time-outs are: past the longest answer a day holds
        // (a time-out and five minutes, scaled), so a check that finds no sale means the server will never record it.
        options.serverRequestLimit = QString::number(static_cast<int>(std::ceil(420 * m_args.timeoutScale)) + 1);
        Random answer(m_args.answer);
        bool prepared = false;
        for (int attempt = 0; attempt < 4 && !prepared; ++attempt) {
            m_printer = nullptr;
            m_startup = std::make_unique<PosStartup>(options);
            std::exception_ptr failure;
            try {
                runSync(m_startup->prepare());
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure) {
                prepared = true;
                break;
            }
            const std::optional<DatabaseStartFailure> database = m_startup->databaseFailure();
            Json failed = {{"error", text(errorText(failure))}, {"offered", false}};
            if (!database) {
                m_out.send({{"ev", "start_failed"}, {"report", failed}});
                return false;
            }
            failed["offered"] = database->newestBackup().has_value();
            failed["can_go_on"] = database->canGoOn();
            // The cashier's answer to the start's box, as runPointOfSale takes it.
            const int choice = answer.pick(100);
            bool restored = false;
            if (database->newestBackup() && choice < 75) {
                try {
                    runSync(database->stageNewestBackup());
                    restored = true;
                } catch (const std::exception& error) {
                    failed["refused"] = error.what();
                }
            }
            failed["answer"] = restored ? "restore" : (database->canGoOn() ? "go_on" : "quit");
            m_startLog.push_back(failed);
            if (!restored && !database->canGoOn()) {
                m_out.send({{"ev", "start_failed"}, {"report", failed}});
                return false;
            }
            options.defaultSettingsOnDamage = !restored;
            m_startup.reset();
        }
        if (!prepared) {
            m_out.send({{"ev", "start_failed"}, {"report", {{"start", m_startLog}}}});
            return false;
        }
        rememberServer();
        m_startup->showInterface();
        m_startup->window()->resize(1366, 800);
        waitUntil([this] { return startSettled(); }, 30000);
        // The phase settles on the cashier's page, the session's or the connection's.
        waitUntil(
            [this] {
                const AppPhase phase = state().phase();
                return phase == AppPhase::cashier || phase == AppPhase::session || phase == AppPhase::pos ||
                       phase == AppPhase::locked;
            },
            5000);
        settle(3000);
        signIn();
        settle(8000);
        Json report = describe();
        report["start"] = m_startLog;
        report["notice"] = text(m_startup->startNotice().value_or(QString()));
        m_out.send({{"ev", "ready"}, {"report", report}});
        return true;
    }

    template <typename T>
    T runSync(QCoro::Task<T> task) {
        return test::runTask(std::move(task));
    }

    // The server's address and login, as a cashier who ticked "remember" leaves them: written once, at the first
    // start of this workstation.
    void rememberServer() {
        SecretStore& secrets = m_startup->services().secretStore();
        const std::optional<QString> url = runSync(secrets.read(QString::fromLatin1(AppController::keyUrl)));
        if (url && !url->isEmpty()) {
            return;
        }
        const std::pair<const char*, QString> values[] = {
            {AppController::keyUrl, QStringLiteral("https://localhost")},
            {AppController::keyDb, QString::fromLatin1(test::FakeOdoo::db)},
            {AppController::keyLogin, QString::fromLatin1(test::FakeOdoo::login)},
            {AppController::keyAuthMethod, QStringLiteral("password")},
            {AppController::keyRememberSecret, QStringLiteral("1")},
            {AppController::keySecret, QString::fromLatin1(test::FakeOdoo::password)},
        };
        for (const auto& [key, value] : values) {
            runSync(secrets.write(QString::fromLatin1(key), value));
        }
    }

    bool startSettled() {
        const AppPhase phase = state().phase();
        return phase != AppPhase::starting && phase != AppPhase::syncing && controller().runningTasks() == 0;
    }

    // The cashier at the till: the PIN at the cashier's page, the session opened when none is.
    void signIn() {
        if (state().phase() == AppPhase::cashier || state().phase() == AppPhase::locked) {
            const AppState::BootPtr boot = state().boot();
            if (!boot) {
                note("no point of sale to sign in to");
                return;
            }
            bool found = false;
            for (const EmployeeInfo& employee : boot->employees()) {
                if (employee.id() == m_args.employee) {
                    found = true;
                    const auto refused = runSync(controller().employeeLogin(employee, m_args.pin));
                    if (refused) {
                        note("sign-in refused: " + (std::holds_alternative<QString>(*refused)
                                                        ? text(std::get<QString>(*refused))
                                                        : text(std::get<AppException>(*refused).code())));
                    }
                }
            }
            if (!found) {
                note("no employee " + std::to_string(m_args.employee));
            }
        }
        settle(4000);
    }

    std::vector<Product> plainProducts() {
        std::vector<Product> found;
        if (const auto& catalog = state().catalog()) {
            for (const Product& product : catalog->products()) {
                if (plainProduct(product)) {
                    found.push_back(product);
                }
            }
        }
        return found;
    }

    // The cart's mark: every cart the simulation fills carries its own note, so that a sale's cart is known again
    // wherever it goes (the journal, the server, the sale screen after a restart).
    void markCart(const std::string& tag) {
        if (!onSale() && state().phase() != AppPhase::pos) {
            return;
        }
        const Cart& cart = pos().state().cart();
        if (cart.lines.empty() || !cart.note.isEmpty()) {
            return;
        }
        pos()._cart().note = QString::fromStdString(tag + "." + std::to_string(++m_marks));
        pos()._recompute();
    }

    // ---- operations

    Json perform(const Json& op) {
        m_seen.clear();
        m_lastToast.clear();
        // Messages of earlier operations are gone: the new ones show at once, not behind them.
        if (nav()) {
            nav()->toasts().hide();
        }
        m_notes = Json::array();
        const std::string kind = op.value("op", "");
        const uint64_t seed = op.value("seed", uint64_t{0});
        m_tag = op.value("tag", std::string("x"));
        m_resendThenCheck = op.value("resend_then_check", false);
        m_resumeAgain = op.value("resume_again", false);
        Random r(seed);
        if (m_printer) {
            const std::string printer = op.value("printer", std::string());
            m_printer->setMood(printer == "refuse"  ? SpoolPrinter::Mood::refuses
                               : printer == "hang" ? SpoolPrinter::Mood::hangs
                                                   : SpoolPrinter::Mood::prints);
        }
        if (op.contains("kill")) {
            const Json& kill = op["kill"];
            CommitKill::arm(
                kill.value("table", "orders"), kill.value("nth", 1),
                kill.value("when", "before") == "after" ? CommitKill::When::after : CommitKill::When::before);
        }
        Json extra = Json::object();
        try {
            extra = act(kind, r, op);
        } catch (const std::exception& error) {
            note(std::string("harness: ") + error.what());
        }
        if (!m_ended) {
            const int settleMs = op.value("settle_ms", 12000);
            if (!settle(settleMs)) {
                // What follows was read while the till still worked: said, so that a day that fails on it is
                // known as read too early.
                note("harness: still at work after " + std::to_string(settleMs) + " ms: " + m_stillBusy);
            }
        }
        // A point the operation never reached: no commit of its table came (a scan writes no journal row).
        const bool killUnreached = op.contains("kill") && CommitKill::armedStill();
        CommitKill::disarm();
        if (!m_ended) {
            markCart(m_tag);
        }
        const Json recallLost = m_ended ? Json::array() : recalledWithout();
        Json report = m_ended ? Json::object() : describe();
        report["op"] = kind;
        if (!recallLost.empty()) {
            report["recalled_without_card"] = recallLost;
        }
        if (killUnreached) {
            report["kill_unreached"] = true;
        }
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            report[it.key()] = it.value();
        }
        return report;
    }

    Json act(const std::string& kind, Random& r, const Json& op) {
        if (kind == "wait") {
            pump(op.value("ms", 1000));
            return {};
        }
        if (kind == "beat") {
            runSync(controller().beat());
            return {};
        }
        if (kind == "backup") {
            return backup();
        }
        if (kind == "stage_restore") {
            return stageRestore(QString::fromStdString(op.value("file", "")), op.value("cancel", false));
        }
        if (kind == "wipe_cancel") {
            return wipe(r, true);
        }
        if (kind == "wipe") {
            return wipe(r, op.value("cancel", true));
        }
        if (kind == "escape") {
            return escape(r, op.value("steps", 14));
        }
        if (kind == "report") {
            return {};
        }
        if (kind == "office_gap") {
            return officeGap();
        }
        if (kind == "finish_held") {
            return finishHeld(r);
        }
        // What the cashier does depends on the screen in front of them.
        if (state().phase() == AppPhase::cashier || state().phase() == AppPhase::locked) {
            signIn();
            return {{"did", "sign_in"}};
        }
        if (state().phase() == AppPhase::session) {
            return openSession(r);
        }
        if (!topIsDialog() && (state().phase() == AppPhase::connect || state().phase() == AppPhase::selectConfig)) {
            return reconnect();
        }
        if (topIsDialog() || !onSale()) {
            if (kind == "escape_key") {
                key(Qt::Key_Escape);
                return {{"did", "escape_key"}};
            }
            return local(r);
        }
        return onSaleScreen(kind, r, op);
    }

    // ---- the sale screen

    Json onSaleScreen(const std::string& kind, Random& r, const Json& op) {
        const std::vector<Product> products = plainProducts();
        if (kind == "refund") {
            return refund(r);
        }
        if (kind == "close_session") {
            return closeSession(r);
        }
        if (kind == "cash_move") {
            return cashMove(r, op.value("again", 0));
        }
        if (kind == "customer_new") {
            return customerNew(r, op.value("again", 0));
        }
        if (kind == "invoice") {
            return invoice(r);
        }
        if (kind == "settings") {
            return settingsVisit(r);
        }
        if (kind == "reward_return") {
            return rewardOnReturn(r, products);
        }
        if (kind == "card_hold") {
            return cardHold(r, products);
        }
        if (kind == "sync" || kind == "menu_sync") {
            menu(QStringLiteral("sync"));
            return {{"did", "sync"}};
        }
        // A sale needs something to sell: the cashier rings up a few articles first.
        const bool selling = kind == "f9" || kind == "pay" || kind == "card" || kind == "sale_order" || kind == "change";
        if (selling && pos().state().cart().lines.empty() && !products.empty()) {
            for (int i = 0, n = 1 + r.pick(3); i < n; ++i) {
                emit saleScreen()->grid()->productChosen(r.of(products));
            }
            markCart(m_tag);
        }
        const Cart& cart = pos().state().cart();
        if (kind == "scan" && !products.empty()) {
            const Product& product = r.of(products);
            const QString barcode = QString::fromStdString(product.data().value("barcode", Json("")).is_string()
                                                               ? product.data().value("barcode", std::string())
                                                               : std::string());
            if (barcode.isEmpty()) {
                emit saleScreen()->grid()->productChosen(product);
                return {{"did", "add"}, {"product", product.id()}};
            }
            // A scanner: the digits a few milliseconds apart, then Enter.
            typeText(barcode, 8);
            key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), 8);
            return {{"did", "scan"}, {"product", product.id()}};
        }
        if (kind == "add" && !products.empty()) {
            const Product& product = r.of(products);
            emit saleScreen()->grid()->productChosen(product);
            return {{"did", "add"}, {"product", product.id()}};
        }
        if ((kind == "qty" || kind == "price" || kind == "discount") && !cart.lines.empty()) {
            const CartLine& line = cart.lines[r.below(cart.lines.size())];
            pos().selectLine(line.uuid);
            key(kind == "qty" ? Qt::Key_F8 : (kind == "price" ? Qt::Key_F7 : Qt::Key_F6));
            settle(3000);
            QString value;
            if (kind == "qty") {
                const int choice = r.pick(10);
                value = choice == 0 ? QStringLiteral("0")
                                    : (choice == 1 ? QStringLiteral("-1") : QString::number(1 + r.pick(4)));
            } else if (kind == "price") {
                value = QString::number(1 + r.pick(200)) + QStringLiteral(".") + QString::number(r.pick(100));
            } else {
                value = QString::number(r.pick(40));
            }
            Json did = {{"did", kind}, {"value", text(value)}};
            if (topIsDialog()) {
                did["typed"] = typeOnKeypad(topContent(), value);
                settle(3000);
                if (topIsDialog()) {
                    // A manager's validation or a refusal: answered like any dialog.
                    did["then"] = local(r);
                }
            }
            return did;
        }
        if (kind == "delete" && !cart.lines.empty()) {
            const CartLine& line = cart.lines[r.below(cart.lines.size())];
            pos().selectLine(line.uuid);
            key(Qt::Key_Delete);
            return {{"did", "delete"}};
        }
        if (kind == "clear") {
            key(Qt::Key_Delete, Qt::ControlModifier);
            settle(3000);
            Json did = {{"did", "clear"}};
            if (topIsDialog()) {
                did["then"] = answerDialog(r, r.chance(80));
            }
            return did;
        }
        if (kind == "hold") {
            key(Qt::Key_F4);
            return {{"did", "hold"}};
        }
        if (kind == "recall") {
            key(Qt::Key_F5);
            settle(3000);
            Json did = {{"did", "recall"}};
            if (topIsDialog()) {
                did["then"] = heldDialog(r);
            }
            return did;
        }
        if (kind == "customer") {
            key(Qt::Key_F2);
            settle(5000);
            Json did = {{"did", "customer"}};
            if (topIsDialog()) {
                did["then"] = customerDialog(r);
            }
            return did;
        }
        if (kind == "reward") {
            key(Qt::Key_L, Qt::ControlModifier);
            settle(3000);
            Json did = {{"did", "reward"}};
            if (topIsDialog()) {
                did["then"] = local(r);
            }
            return did;
        }
        if (kind == "f9") {
            key(Qt::Key_F9);
            return {{"did", "f9"}};
        }
        if (kind == "card") {
            // The card at the terminal, from the payment screen (F11 pays by the first method that is not cash).
            if (r.chance(20)) {
                key(Qt::Key_F11);
                return {{"did", "f11"}};
            }
            key(Qt::Key_F12);
            settle(4000);
            Json did = {{"did", "card"}};
            if (PaymentScreen* payment = topAs<PaymentScreen>()) {
                did["then"] = payByCard(payment, r);
            }
            return did;
        }
        if (kind == "pay") {
            key(Qt::Key_F12);
            settle(4000);
            Json did = {{"did", "pay"}};
            if (PaymentScreen* payment = topAs<PaymentScreen>()) {
                did["then"] = composePayment(payment, r);
            }
            return did;
        }
        if (kind == "change") {
            key(Qt::Key_F12);
            settle(4000);
            Json did = {{"did", "change"}};
            if (PaymentScreen* payment = topAs<PaymentScreen>()) {
                did["then"] = payCashOver(payment, r);
            }
            return did;
        }
        if (kind == "sale_order") {
            key(Qt::Key_B, Qt::ControlModifier);
            settle(4000);
            Json did = {{"did", "sale_order"}};
            for (int i = 0; i < 3 && topIsDialog(); ++i) {
                did["then"].push_back(answerDialog(r, r.chance(75)));
                settle(4000);
            }
            return did;
        }
        // Nothing to do with this cart: the cashier adds a product.
        if (!products.empty()) {
            const Product& product = r.of(products);
            emit saleScreen()->grid()->productChosen(product);
            return {{"did", "add"}, {"product", product.id()}};
        }
        return {{"did", "nothing"}};
    }

    // A return from the orders screen: an order the server holds, some of its articles (or all, or the rest), the
    // refund's method, and what the screen says of it.
    Json refund(Random& r) {
        if (!menu(QStringLiteral("orders"))) {
            return {{"did", "no_orders_screen"}};
        }
        settle(6000);
        auto* orders = topAs<OrdersScreen>();
        if (!orders) {
            return {{"did", "orders_not_shown"}, {"screen", text(screenName())}};
        }
        QPointer<OrdersScreen> screen = orders;
        if (auto* tabs = orders->findChild<QTabWidget*>(QStringLiteral("ordersTabs"))) {
            tabs->setCurrentIndex(tabs->count() - 1);
        }
        waitUntil([&] { return !screen || !screen->loading(); }, 8000);
        settle(3000);
        if (!screen) {
            return {{"did", "orders_gone"}};
        }
        QList<QPushButton*> rows;
        for (QPushButton* row : screen->findChildren<QPushButton*>(QStringLiteral("serverOrder"))) {
            if (row->isVisible()) {
                rows << row;
            }
        }
        Json did = {{"did", "refund"}};
        if (rows.isEmpty()) {
            key(Qt::Key_Escape);
            did["then"] = "no order";
            return did;
        }
        click(rows[r.pick(std::min<int>(rows.size(), 8))]);
        settle(5000);
        if (!topIsDialog()) {
            did["then"] = "no sheet";
            leaveToSale();
            return did;
        }
        QPushButton* returns = named(topContent(), QStringLiteral("option_return"));
        if (!returns) {
            answerDialog(r, false);
            did["then"] = "not returnable";
            leaveToSale();
            return did;
        }
        click(returns);
        settle(5000);
        QWidget* dialog = topContent();
        if (!dialog || dialog->objectName() != QLatin1String("returnDialog")) {
            did["then"] = "no return dialog: " + text(screenName());
            if (topIsDialog()) {
                answerDialog(r, r.chance(70));
            }
            leaveToSale();
            return did;
        }
        const int how = r.pick(10);
        if (how < 5) {
            click(named(dialog, QStringLiteral("returnAll")));
            did["lines"] = "all";
        } else {
            QList<QPushButton*> plus = dialog->findChildren<QPushButton*>(QStringLiteral("plus"));
            int steps = 1 + r.pick(3);
            for (int i = 0; i < steps && !plus.isEmpty(); ++i) {
                click(plus[r.pick(plus.size())]);
            }
            did["lines"] = "part";
        }
        if (auto* methods = dialog->findChild<QComboBox*>(QStringLiteral("refundMethod"))) {
            if (methods->count() > 1 && r.chance(40)) {
                methods->setCurrentIndex(r.pick(methods->count()));
            }
        }
        m_seen.clear();
        if (!click(named(dialog, QStringLiteral("confirmButton")))) {
            answerDialog(r, false);
            did["then"] = "nothing to return";
            leaveToSale();
            return did;
        }
        // The refund, and the reload after it, are the orders page's work, which the sale screen's back-office
        // context counts: the till is calm once the server answered and the page told it.
        if (!settle(45000)) {
            note("harness: the refund still under way after 45 s");
        }
        // What the screen said of the refund.
        const S texts = S::of(window());
        // A text of the table as a pattern: its placeholders stand for anything.
        const auto pattern = [&texts](const char* key) {
            QString raw = texts.t(QString::fromLatin1(key));
            QString escaped = QRegularExpression::escape(raw);
            escaped.replace(QRegularExpression(QStringLiteral(R"(\\\{\w+\\\})")), QStringLiteral(".*"));
            return QRegularExpression(QStringLiteral("^") + escaped + QStringLiteral("$"),
                                      QRegularExpression::DotMatchesEverythingOption);
        };
        const std::pair<const char*, const char*> told[] = {{"orders.return_done", "done"},
                                                            {"orders.refund_done_unread", "done"},
                                                            {"orders.refund_earlier_done", "done"},
                                                            {"orders.refund_maybe", "maybe"}};
        const std::vector<std::string> seenNow = toldSoFar();
        std::string shown = seenNow.empty() ? "nothing" : "failed:";
        for (const std::string& seen : seenNow) {
            const QString text = QString::fromStdString(seen);
            for (const auto& [key, outcome] : told) {
                if (pattern(key).match(text).hasMatch()) {
                    shown = outcome;
                    break;
                }
            }
            if (shown == "done" || shown == "maybe") {
                break;
            }
            shown += " " + seen;
        }
        did["shown"] = shown;
        did["seen"] = seenNow;
        if (topIsDialog()) {
            did["and"] = answerDialog(r, true);
        }
        leaveToSale();
        return did;
    }

    // An order the server holds, opened from the orders screen: its sheet of choices on top, or none (said in did).
    bool openServerOrder(Random& r, Json& did, const std::string& wanted = {}) {
        if (!menu(QStringLiteral("orders"))) {
            did["then"] = "no orders screen";
            return false;
        }
        settle(6000);
        auto* orders = topAs<OrdersScreen>();
        if (!orders) {
            did["then"] = "orders not shown: " + text(screenName());
            return false;
        }
        QPointer<OrdersScreen> screen = orders;
        if (auto* tabs = orders->findChild<QTabWidget*>(QStringLiteral("ordersTabs"))) {
            tabs->setCurrentIndex(tabs->count() - 1);
        }
        waitUntil([&] { return !screen || !screen->loading(); }, 8000);
        settle(3000);
        if (!screen) {
            did["then"] = "orders gone";
            return false;
        }
        QList<QPushButton*> rows;
        for (QPushButton* row : screen->findChildren<QPushButton*>(QStringLiteral("serverOrder"))) {
            if (row->isVisible()) {
                rows << row;
            }
        }
        if (rows.isEmpty()) {
            did["then"] = "no order";
            leaveToSale();
            return false;
        }
        QPushButton* row = nullptr;
        if (wanted.empty()) {
            row = rows[r.pick(std::min<int>(rows.size(), 8))];
        } else {
            const auto same =
                std::find_if(rows.begin(), rows.end(), [&](QPushButton* shown) { return orderTitle(shown) == wanted; });
            if (same == rows.end()) {
                did["then"] = "order " + wanted + " not listed";
                leaveToSale();
                return false;
            }
            row = *same;
        }
        did["order"] = orderTitle(row);
        click(row);
        settle(5000);
        if (!topIsDialog()) {
            did["then"] = "no sheet";
            leaveToSale();
            return false;
        }
        return true;
    }

    // An order's row on the orders screen is known by its title, the first words it shows.
    static std::string orderTitle(QPushButton* row) {
        for (QLabel* label : row->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                return text(label->text());
            }
        }
        return {};
    }

    // What the messages shown since the cashier's last key say, by the keys of the texts told: the outcome of the
    // first that matches, else "failed: <what was shown>" ("nothing" when nothing was).
    std::string toldOutcome(const std::vector<std::pair<const char*, const char*>>& told) {
        const std::vector<std::string> seenNow = toldSoFar();
        std::string shown = seenNow.empty() ? "nothing" : "failed:";
        for (const std::string& seen : seenNow) {
            for (const auto& [key, outcome] : told) {
                if (saysText(key, seen)) {
                    return outcome;
                }
            }
            shown += " " + seen;
        }
        return shown;
    }

    // Whether a message shown is the text of this key (its placeholders standing for anything).
    bool saysText(const char* key, const std::string& seen) {
        const S texts = S::of(window());
        QString escaped = QRegularExpression::escape(texts.t(QString::fromLatin1(key)));
        escaped.replace(QRegularExpression(QStringLiteral(R"(\\\{\w+\\\})")), QStringLiteral(".*"));
        const QRegularExpression pattern(QStringLiteral("^") + escaped + QStringLiteral("$"),
                                         QRegularExpression::DotMatchesEverythingOption);
        return pattern.match(QString::fromStdString(seen).trimmed()).hasMatch();
    }

    // A sale invoiced from the orders screen (its customer chosen when it has none), and what the screen told.
    Json invoice(Random& r) {
        Json did = {{"did", "invoice"}};
        if (!openServerOrder(r, did)) {
            return did;
        }
        // Mostly the invoice; now and then the sale reset to draft, or reset and resumed on the sale screen.
        QPushButton* invoiceKey = named(topContent(), QStringLiteral("option_invoice"));
        QPushButton* draftKey = named(topContent(), QStringLiteral("option_draft"));
        QPushButton* resumeKey = named(topContent(), QStringLiteral("option_resume"));
        const int choice = r.pick(10);
        QPushButton* chosen = choice < 6 ? invoiceKey : (choice < 8 ? draftKey : resumeKey);
        if (m_resumeAgain && (resumeKey || draftKey)) {
            chosen = resumeKey ? resumeKey : draftKey;
        }
        if (!chosen) {
            chosen = invoiceKey ? invoiceKey : (draftKey ? draftKey : resumeKey);
        }
        if (!chosen) {
            answerDialog(r, false);
            did["then"] = "not invoiceable";
            leaveToSale();
            return did;
        }
        did["did"] = chosen == invoiceKey ? "invoice" : (chosen == draftKey ? "reset_draft" : "resume");
        m_seen.clear();
        click(chosen);
        settle(5000);
        for (int i = 0; i < 2 && topIsDialog(); ++i) {
            // The customer to invoice, the reset's confirmation, or a manager's validation.
            QWidget* dialog = topContent();
            // A correction to be resumed again is confirmed, by the cashier who means to make it.
            did["then"].push_back(dialog->findChild<QListWidget*>() ? customerDialog(r)
                                                                    : answerDialog(r, r.chance(85) || m_resumeAgain));
            settle(5000);
        }
        if (!settle(45000)) {
            note("harness: the order's action still under way after 45 s");
        }
        did["shown"] = chosen == invoiceKey
                           ? toldOutcome({{"orders.invoiced", "done"}, {"orders.invoice_maybe", "maybe"}})
                           : toldOutcome({{"orders.reset_draft_done", "done"}, {"orders.reset_maybe", "maybe"}});
        did["seen"] = toldSoFar();
        leaveToSale();
        if (m_resumeAgain && chosen != invoiceKey && did["shown"] == "done" && did.contains("order")) {
            did["again"] = resumeAgain(r, did["order"].get<std::string>());
        }
        return did;
    }

    // The correction just opened, resumed again from its order's sheet: the copy on screen is the one, never a second.
    Json resumeAgain(Random& r, const std::string& title) {
        Json did = {{"did", "resume"}};
        if (!openServerOrder(r, did, title)) {
            return did;
        }
        QPushButton* resumeKey = named(topContent(), QStringLiteral("option_resume"));
        if (!resumeKey) {
            answerDialog(r, false);
            did["then"] = "no resume offered";
            leaveToSale();
            return did;
        }
        m_seen.clear();
        click(resumeKey);
        settle(5000);
        for (int i = 0; i < 2 && topIsDialog(); ++i) {
            did["then"].push_back(answerDialog(r, true));
            settle(5000);
        }
        if (!settle(45000)) {
            note("harness: the resume still under way after 45 s");
        }
        did["shown"] = toldOutcome({{"pos.msg_correction_open", "already open"}, {"orders.reset_draft_done", "done"}});
        leaveToSale();
        return did;
    }

    // Cash put in or taken out of the drawer from the menu, and what the dialog told: done (its message), or its
    // error with the dialog left open. Told it failed or may have been made, the cashier confirms again as many
    // times as asked (the dialog's key sends it again, or asks about the move in doubt), then cancels.
    Json cashMove(Random& r, int again) {
        Json did = {{"did", "cash_move"}};
        if (!menu(QStringLiteral("cash"))) {
            did["then"] = "no cash menu";
            return did;
        }
        settle(4000);
        QWidget* dialog = topContent();
        if (!dialog || dialog->objectName() != QLatin1String("cashMoveDialog")) {
            did["then"] = "no cash dialog: " + text(screenName());
            if (topIsDialog()) {
                answerDialog(r, true);
            }
            return did;
        }
        const bool out = r.chance(40);
        if (out) {
            click(named(dialog, QStringLiteral("directionOut")));
        }
        const QString amount = QString::number(1 + r.pick(60)) + QStringLiteral(",") + QString::number(r.pick(10)) +
                               QString::number(r.pick(2) * 5);
        if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("amount"))) {
            field->setText(amount);
        }
        if (auto* reason = dialog->findChild<QLineEdit*>(QStringLiteral("reason"))) {
            reason->setText(QStringLiteral("Simulation ") + QString::fromStdString(m_tag));
        }
        did["direction"] = out ? "out" : "in";
        did["amount"] = text(amount);
        QPointer<QWidget> shown = dialog;
        std::string told;
        for (int attempt = 0; attempt <= again; ++attempt) {
            if (attempt > 0 && !state().online()) {
                // The lost answer took the till offline: the cashier tries again once the heartbeat found the server.
                runSync(controller().beat());
            }
            QPushButton* confirm = shown ? named(shown, QStringLiteral("confirmButton")) : nullptr;
            if (!shown || shown != topContent() || !confirm || !confirm->isEnabled()) {
                break;
            }
            m_seen.clear();
            click(confirm);
            if (!settle(40000)) {
                note("harness: the cash move still under way after 40 s");
            }
            // A move shown in doubt and then found on the server is told as an earlier one: the one this operation
            // sent, or one an earlier operation left in doubt (asked about first, nothing of this one sent).
            told = toldOutcome({{"cash.done", "done"}, {"cash.earlier_done", "earlier"}});
            if (shown && shown == topContent()) {
                if (auto* error = shown->findChild<QWidget*>(QStringLiteral("cashError"));
                    error && error->isVisible()) {
                    std::string words;
                    for (QLabel* label : error->findChildren<QLabel*>()) {
                        words += text(label->text()) + " ";
                    }
                    if (auto* self = qobject_cast<QLabel*>(error)) {
                        words += text(self->text());
                    }
                    // A lost answer leaves the move in doubt, told as such: the till settles it by asking.
                    const bool inDoubt = saysText("cash.maybe", words) || saysText("cash.still_running", words);
                    told = inDoubt ? "maybe" : "failed: " + words;
                }
            }
            did["tries"].push_back(told);
        }
        if (shown && shown == topContent()) {
            click(named(shown, QStringLiteral("cancelButton")));
            settle(3000);
        }
        did["told"] = told;
        return did;
    }

    // A customer created from the customer dialog (F2, "new customer"), named after the operation so that the server's
    // record of it is known. Told the creation failed or may have been made, the cashier saves again as many times as
    // asked, then cancels.
    Json customerNew(Random& r, int again) {
        Json did = {{"did", "customer_new"}};
        key(Qt::Key_F2);
        settle(5000);
        QWidget* dialog = topContent();
        if (!topIsDialog() || !dialog || dialog->objectName() != QLatin1String("customerDialog")) {
            did["then"] = "no customer dialog: " + text(screenName());
            if (topIsDialog()) {
                answerDialog(r, false);
            }
            return did;
        }
        QPointer<QWidget> customers = dialog;
        click(named(dialog, QStringLiteral("createCustomer")));
        settle(5000);
        QWidget* form = topContent();
        if (form && form->objectName() != QLatin1String("newCustomerForm") && topIsDialog() && form != customers) {
            // A manager's validation first.
            did["validation"] = answerDialog(r, true);
            settle(5000);
            form = topContent();
        }
        if (!form || form->objectName() != QLatin1String("newCustomerForm")) {
            did["then"] = "no customer form: " + text(screenName());
            for (int i = 0; i < 3 && topIsDialog(); ++i) {
                answerDialog(r, false);
                settle(2000);
            }
            return did;
        }
        const QString name = QStringLiteral("Simulation ") + QString::fromStdString(m_tag);
        if (auto* field = form->findChild<QLineEdit*>(QStringLiteral("nameField"))) {
            field->setText(name);
        }
        did["name"] = text(name);
        QPointer<QWidget> shown = form;
        std::string told;
        for (int attempt = 0; attempt <= again; ++attempt) {
            if (attempt > 0 && !state().online()) {
                // The lost answer took the till offline: the cashier tries again once the heartbeat found the server.
                runSync(controller().beat());
            }
            QPushButton* save = shown ? named(shown, QStringLiteral("saveButton")) : nullptr;
            if (!shown || shown != topContent() || !save || !save->isEnabled()) {
                break;
            }
            m_seen.clear();
            click(save);
            if (!settle(40000)) {
                note("harness: the customer's creation still under way after 40 s");
            }
            if (!shown || shown != topContent()) {
                told = "done";
            } else {
                bool inDoubt = false;
                std::string words;
                for (QLabel* label : shown->findChildren<QLabel*>()) {
                    if (label->isVisible() && !label->text().isEmpty()) {
                        inDoubt = inDoubt || saysText("cust.maybe", text(label->text()));
                        words += text(label->text()) + " ";
                    }
                }
                told = inDoubt ? "maybe" : "failed: " + words;
            }
            did["tries"].push_back(told);
        }
        did["told"] = told;
        // The form left open is cancelled, and the customer dialog with it unless the creation chose the customer.
        for (int i = 0; i < 3 && topIsDialog(); ++i) {
            QWidget* top = topContent();
            if (QPushButton* cancel = named(top, QStringLiteral("cancelButton"))) {
                click(cancel);
            } else {
                key(Qt::Key_Escape);
            }
            settle(3000);
        }
        return did;
    }

    // The settings opened from the menu, a tab or two looked at, and left for the sale screen.
    Json settingsVisit(Random& r) {
        Json did = {{"did", "settings"}};
        if (!menu(QStringLiteral("settings"))) {
            did["then"] = "no settings menu";
            return did;
        }
        // The page comes up once the menu's work has run (over the sale screen, which keeps its input).
        const auto away = [this] { return !onSale() || screenName() != QLatin1String("sale"); };
        waitUntil(away, 5000);
        settle(5000);
        did["trail"].push_back(text(screenName()));
        if (auto* tabs = window()->findChild<QTabBar*>(QStringLiteral("settingsTabs")); tabs && tabs->isVisible()) {
            for (int i = 0, n = 1 + r.pick(3); i < n && tabs->count() > 0; ++i) {
                tabs->setCurrentIndex(r.pick(tabs->count()));
                settle(3000);
            }
            did["tab"] = text(tabs->tabText(tabs->currentIndex()));
        }
        for (int i = 0; i < 4 && away(); ++i) {
            if (topIsDialog()) {
                answerDialog(r, false);
            } else if (QPushButton* back = named(topContent(), QStringLiteral("back")); back && i % 2 == 0) {
                click(back);
            } else {
                key(Qt::Key_Escape);
            }
            settle(4000);
            did["trail"].push_back(text(screenName()));
        }
        did["left"] = !away();
        if (away()) {
            did["still"] = text(screenName());
        }
        return did;
    }

    // A sale that takes goods back, for a customer with points: articles rung up, one of them turned into a return
    // (the keypad's "/"), a reward picked with Ctrl+L, which must be refused with its reason and leave the total as
    // it was; then the sale goes through without it (F9).
    Json rewardOnReturn(Random& r, const std::vector<Product>& products) {
        Json did = {{"did", "reward_return"}};
        if (products.empty()) {
            did["then"] = "nothing to sell";
            return did;
        }
        for (int i = 0, n = 2 + r.pick(2); i < n; ++i) {
            emit saleScreen()->grid()->productChosen(r.of(products));
        }
        settle(3000);
        const Cart& cart = pos().state().cart();
        if (cart.lines.empty()) {
            did["then"] = "no lines";
            return did;
        }
        pos().selectLine(cart.lines[r.below(cart.lines.size())].uuid);
        key(Qt::Key_Slash, Qt::KeypadModifier, QStringLiteral("/"));
        settle(3000);
        if (topIsDialog()) {
            // A manager's validation for the return.
            did["validation"] = answerDialog(r, true);
            settle(3000);
        }
        bool returns = false;
        for (const CartLine& line : pos().state().cart().lines) {
            returns = returns || line.qty < 0;
        }
        did["returns"] = returns;
        // The fake server's customers with points enough for a reward (see its data set).
        if (!pos().state().cart().partner) {
            for (const Partner& partner : state().partners()) {
                if ((partner.id() * 37) % 400 >= 300) {
                    pos().setPartner(partner);
                    break;
                }
            }
        }
        markCart(m_tag);
        settle(5000);
        const double before = pos().state().totals().total;
        const std::shared_ptr<const PosMessage> noticeBefore = pos().state().message();
        m_seen.clear();
        key(Qt::Key_L, Qt::ControlModifier);
        settle(3000);
        bool picked = false;
        if (topIsDialog() && topContent()->objectName() == QLatin1String("rewardsDialog")) {
            if (QPushButton* reward = named(topContent(), QStringLiteral("reward1"))) {
                picked = click(reward);
            } else {
                answerDialog(r, false);
            }
            settle(5000);
        } else if (topIsDialog()) {
            answerDialog(r, false);
        }
        did["picked"] = picked;
        did["total_before"] = before;
        did["total_after"] = pos().state().totals().total;
        did["reward_lines"] = pos().state().cart().rewardRequests.size();
        did["told"] = toldOutcome({{"loyalty.err.REWARD_ON_RETURN", "refused"}});
        // The refusal may repeat the notice still on screen (the reward asked before the return was withdrawn with
        // it): the bar's text does not change, though the till told it again.
        const std::shared_ptr<const PosMessage> notice = pos().state().message();
        if (did["told"] == "nothing" && notice && notice != noticeBefore &&
            notice->key == QStringLiteral("loyalty.err.REWARD_ON_RETURN")) {
            did["told"] = "refused";
        }
        if (onSale()) {
            key(Qt::Key_F9);
            did["then"] = "f9";
        }
        return did;
    }

    // Cash over the due: the cash method added, a banknote above the due (or the due and some cents) typed, and
    // the sale validated; the change is given back.
    Json payCashOver(PaymentScreen* payment, Random& r) {
        QPointer<PaymentScreen> screen = payment;
        fastTerminal(payment);
        waitUntil([&] { return !screen || !screen->busy(); }, 8000);
        if (!screen) {
            return {{"did", "payment_gone"}};
        }
        const std::vector<PaymentMethodInfo>& offered = screen->entry().offered();
        int cash = -1;
        for (size_t i = 0; i < offered.size() && i < 8; ++i) {
            if (offered[i].isCash() && cash < 0) {
                cash = static_cast<int>(i);
            }
        }
        if (cash < 0) {
            return {{"steps", {"no cash method"}}};
        }
        const double due = pos().state().totals().total;
        key(Qt::Key_F1 + cash);
        QString given;
        const int how = r.pick(10);
        if (how < 6) {
            static const int notes[] = {5, 10, 20, 50, 100, 200};
            int note = notes[r.pick(6)];
            while (note < due) {
                note *= 2;
            }
            given = QString::number(note);
        } else {
            const int cents = static_cast<int>(std::ceil(due * 100)) + 1 + r.pick(300);
            given = QString::number(cents / 100) + QStringLiteral(",") + QString::number(cents % 100 / 10) +
                    QString::number(cents % 10);
        }
        for (int i = 0; i < 8; ++i) {
            key(Qt::Key_Backspace);
        }
        typeText(given);
        Json steps = {"cash", "given " + text(given), "due " + std::to_string(due)};
        if (screen) {
            key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            steps.push_back("validate");
            settle(6000);
        }
        return {{"steps", steps}};
    }

    // Back to the sale screen from the back office.
    void leaveToSale() {
        for (int i = 0; i < 4 && !onSale(); ++i) {
            if (topIsDialog()) {
                key(Qt::Key_Escape);
            } else if (qobject_cast<OrdersScreen*>(topContent()) || screenName().startsWith(QLatin1String("page:"))) {
                key(Qt::Key_Escape);
            } else {
                break;
            }
            settle(3000);
        }
    }

    // The session closed from the menu: the counted cash (as expected, or a figure), the confirmation.
    Json closeSession(Random& r) {
        if (!menu(QStringLiteral("close"))) {
            return {{"did", "close_unavailable"}};
        }
        // Before its dialog the close sends the unsent sales and reads the session's figures, awaited by a flow no
        // count holds: what the cashier waits for is a dialog (the closing one, a refusal, a manager's validation)
        // or a message.
        waitUntil([this] { return topIsDialog() || !onSale() || !toldSoFar().empty(); }, 20000);
        settle(8000);
        QWidget* dialog = topContent();
        Json did = {{"did", "close_session"}};
        for (int i = 0; i < 2 && topIsDialog() && dialog && dialog->objectName() != QLatin1String("closingDialog");
             ++i) {
            // A manager's validation or a question first.
            did["before"].push_back(answerDialog(r, true));
            settle(6000);
            dialog = topContent();
        }
        if (!dialog || dialog->objectName() != QLatin1String("closingDialog")) {
            did["then"] = "no closing dialog: " + text(screenName());
            return did;
        }
        // The sales the close names as refused by the server: in the drawer, in none of the server's figures.
        did["closing_session"] = state().session() ? Json(state().session()->id()) : Json(nullptr);
        int listed = 0;
        for (QWidget* row : dialog->findChildren<QWidget*>(QStringLiteral("refusedSale"))) {
            listed += row->isVisibleTo(dialog) ? 1 : 0;
        }
        did["refused_listed"] = listed;
        if (auto* counted = dialog->findChild<QLineEdit*>(QStringLiteral("countedCash")); counted && r.chance(30)) {
            counted->setText(QString::number(r.pick(900)));
        }
        m_seen.clear();
        click(named(dialog, QStringLiteral("closeButton")));
        settle(5000);
        if (topIsDialog() && topContent() != dialog) {
            did["confirm"] = answerDialog(r, r.chance(90));
        }
        // The close runs while the closing dialog stays on top with its keys disabled: the till is calm once the
        // server answered (the session page, or the dialog's banner).
        // (The caps keep the whole operation within the world's wait for its report.)
        if (!settle(40000)) {
            note("harness: the close still under way after 40 s");
        }
        // The closing dialog tells a close Odoo did not confirm as "maybe" in its banner: true either way until the
        // till has asked the server.
        if (QWidget* still = topContent(); still && still->objectName() == QLatin1String("closingDialog")) {
            const QString maybe = S::of(window()).t(QStringLiteral("close.maybe"));
            for (QLabel* label : still->findChildren<QLabel*>()) {
                if (label->isVisible() && label->text() == maybe) {
                    did["told"] = "maybe";
                }
            }
        }
        if (topIsDialog()) {
            did["after"] = answerDialog(r, false);
            settle(4000);
        }
        did["shown"] = toldSoFar();
        did["phase"] = text(appPhaseText(state().phase()));
        return did;
    }

    // ---- the other screens: what a cashier would press there

    Json local(Random& r) {
        const QString screen = screenName();
        if (PaymentScreen* payment = topAs<PaymentScreen>()) {
            return paymentLocal(payment, r);
        }
        if (ReceiptScreen* receipt = topAs<ReceiptScreen>()) {
            return receiptLocal(receipt, r);
        }
        if (screen == QLatin1String("terminal")) {
            return terminalLocal(r);
        }
        if (qobject_cast<HeldOrdersDialog*>(topContent())) {
            return heldDialog(r);
        }
        if (topIsDialog()) {
            return answerDialog(r, r.chance(60));
        }
        if (screen == QLatin1String("orders") || screen.startsWith(QLatin1String("page:"))) {
            key(Qt::Key_Escape);
            return {{"did", "back"}, {"from", text(screen)}};
        }
        return {{"did", "nothing"}, {"screen", text(screen)}};
    }

    // A dialog's buttons: yes (confirm, ok, save) or no (cancel, close).
    Json answerDialog(Random& r, bool yes) {
        QWidget* dialog = topContent();
        const QList<QPushButton*> buttons = buttonsOf(dialog);
        if (buttons.isEmpty()) {
            key(Qt::Key_Escape);
            return {{"did", "dialog_escape"}};
        }
        static const QStringList yesNames = {QStringLiteral("confirmButton"), QStringLiteral("okButton"),
                                             QStringLiteral("saveButton"), QStringLiteral("waitButton")};
        static const QStringList noNames = {QStringLiteral("cancelButton"), QStringLiteral("closeButton")};
        // The closing dialog's own "Fermer" closes the session: no is its cancel only.
        static const QStringList closingNo = {QStringLiteral("cancelButton")};
        const QStringList& wanted =
            yes ? yesNames : (dialog->objectName() == QLatin1String("closingDialog") ? closingNo : noNames);
        for (const QString& name : wanted) {
            if (QPushButton* button = named(dialog, name)) {
                const std::string label = text(button->text());
                click(button);
                return {{"did", "dialog"}, {"button", text(name)}, {"label", label}};
            }
        }
        QPushButton* button = buttons[r.pick(buttons.size())];
        const std::string label = text(button->text());
        const std::string name = text(button->objectName());
        click(button);
        return {{"did", "dialog"}, {"button", name}, {"label", label}};
    }

    Json heldDialog(Random& r) {
        QWidget* dialog = topContent();
        QList<QWidget*> rows;
        for (QWidget* row : dialog->findChildren<QWidget*>()) {
            if (row->objectName().startsWith(QLatin1String("heldRow")) && row->isVisible()) {
                rows << row;
            }
        }
        if (rows.isEmpty() || r.chance(10)) {
            return answerDialog(r, false);
        }
        QWidget* row = rows[r.pick(rows.size())];
        if (r.chance(20)) {
            if (QPushButton* remove = named(row, QStringLiteral("heldDelete"))) {
                click(remove);
                settle(3000);
                Json did = {{"did", "held_delete"}};
                if (topIsDialog() && !qobject_cast<HeldOrdersDialog*>(topContent())) {
                    did["then"] = answerDialog(r, r.chance(70));
                }
                return did;
            }
        }
        noteRecall(row->objectName());
        QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(row->width() / 3, row->height() / 2));
        pump(0);
        return {{"did", "held_recall"}};
    }

    Json customerDialog(Random& r) {
        QWidget* dialog = topContent();
        if (r.chance(15)) {
            return answerDialog(r, false);
        }
        if (auto* list = dialog->findChild<QListWidget*>()) {
            // The search the dialog started answers first: the list it fills is the one the cashier picks from.
            QPointer<QWidget> shown = dialog;
            waitUntil(
                [&] {
                    if (!shown) {
                        return true;
                    }
                    const QWidget* searching = shown->findChild<QWidget*>(QStringLiteral("searchBusy"));
                    const QWidget* none = shown->findChild<QWidget*>(QStringLiteral("noCustomer"));
                    return !(searching && searching->isVisible()) && (list->count() > 0 || (none && none->isVisible()));
                },
                20000);
            if (!shown) {
                return {{"did", "customer_gone"}};
            }
            if (list->count() > 0) {
                QListWidgetItem* item = list->item(r.pick(std::min(list->count(), 12)));
                list->scrollToItem(item);
                const QRect where = list->visualItemRect(item);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, where.center());
                pump(0);
                if (topContent() == dialog) {
                    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, where.center());
                    pump(0);
                }
                return {{"did", "customer_pick"}};
            }
        }
        return answerDialog(r, false);
    }

    // The payment lines a cashier puts together: one method, or a card and the rest in cash or by transfer.
    Json composePayment(PaymentScreen* payment, Random& r) {
        QPointer<PaymentScreen> screen = payment;
        fastTerminal(payment);
        waitUntil([&] { return !screen || !screen->busy(); }, 8000);
        if (!screen) {
            return {{"did", "payment_gone"}};
        }
        const std::vector<PaymentMethodInfo>& offered = screen->entry().offered();
        Json did = Json::array();
        const int plan = r.pick(10);
        // F1 .. F8 add the methods in their order.
        const auto addAt = [&](int index) {
            if (index < static_cast<int>(offered.size())) {
                key(Qt::Key_F1 + index);
                did.push_back("method " + std::to_string(offered[static_cast<size_t>(index)].id()));
            }
        };
        const auto indexOf = [&](int64_t methodId) {
            for (size_t i = 0; i < offered.size(); ++i) {
                if (offered[i].id() == methodId) {
                    return static_cast<int>(i);
                }
            }
            return 0;
        };
        const bool hasCustomer = pos().state().cart().partner.has_value();
        if (screen->entry().lines().empty() || r.chance(30)) {
            if (plan < 3) {
                addAt(indexOf(1));  // cash
            } else if (plan < 6) {
                addAt(indexOf(3));  // card
            } else if (plan < 7) {
                addAt(indexOf(2));  // transfer
            } else if (plan < 8 && hasCustomer) {
                addAt(indexOf(4));  // the customer's account
            } else {
                // Split: part by card, the rest in cash.
                addAt(indexOf(3));
                const double due = pos().state().totals().total;
                if (due > 2) {
                    const QString part = QString::number(static_cast<int>(due / 2));
                    for (int i = 0; i < 8; ++i) {
                        key(Qt::Key_Backspace);
                    }
                    typeText(part);
                    did.push_back("amount " + text(part));
                }
                addAt(indexOf(r.chance(70) ? 1 : 2));
            }
        }
        if (screen && r.chance(85)) {
            key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            did.push_back("validate");
            settle(6000);
        }
        return {{"steps", did}};
    }

    // The terminal silent: the cashier gives up waiting for it, goes back to the sale and holds it (F4) with its card
    // payment, to serve the next customer. The terminal is asked about the held payment once the server answers.
    Json cardHold(Random& r, const std::vector<Product>& products) {
        Json did = {{"did", "card_hold"}};
        if (pos().state().cart().lines.empty() && !products.empty()) {
            for (int i = 0, n = 1 + r.pick(3); i < n; ++i) {
                emit saleScreen()->grid()->productChosen(r.of(products));
            }
            markCart(m_tag);
        }
        key(Qt::Key_F12);
        settle(4000);
        PaymentScreen* payment = topAs<PaymentScreen>();
        if (!payment) {
            did["then"] = "no payment screen";
            return did;
        }
        did["steps"] = payByCard(payment, r).value("steps", Json::array());
        const auto flowNow = [this] { return window()->findChild<TerminalFlow*>(); };
        waitUntil(
            [&] {
                const TerminalFlow* flow = flowNow();
                return !flow || !flow->active();
            },
            20000);
        const TerminalFlow* flow = flowNow();
        if (!flow || flow->phase() != TerminalFlow::Phase::noAnswer) {
            did["then"] = flow ? "the terminal answered" : "no terminal";
            return did;
        }
        QWidget* content = topContent();
        auto* dialog = qobject_cast<TerminalDialog*>(content);
        if (!dialog && content) {
            dialog = content->findChild<TerminalDialog*>();
        }
        if (!dialog || !click(dialog->giveUpButton())) {
            did["then"] = "no give-up key";
            return did;
        }
        settle(4000);
        if (topAs<PaymentScreen>()) {
            key(Qt::Key_Escape);
            settle(3000);
        }
        if (!onSale()) {
            did["then"] = "not back on the sale";
            return did;
        }
        for (const PaymentLine& line : pos().state().cart().terminalPayments) {
            did["card_refs"].push_back(text(line.terminalRef.value_or(QString())));
        }
        key(Qt::Key_F4);
        settle(3000);
        did["then"] = "held";
        return did;
    }

    Json payByCard(PaymentScreen* payment, Random& r) {
        QPointer<PaymentScreen> screen = payment;
        fastTerminal(payment);
        waitUntil([&] { return !screen || !screen->busy(); }, 8000);
        if (!screen) {
            return {{"did", "payment_gone"}};
        }
        const std::vector<PaymentMethodInfo>& offered = screen->entry().offered();
        for (size_t i = 0; i < offered.size() && i < 8; ++i) {
            if (offered[i].isTerminal()) {
                key(Qt::Key_F1 + static_cast<int>(i));
                key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                settle(6000);
                return {{"steps", {"card", "validate"}}};
            }
        }
        return {{"steps", {"no card method"}}};
    }

    // On the payment screen the cashier means to be paid: mostly the payment is made whole and validated; now and
    // then a line goes, another method is added, or the cashier goes back to the cart.
    Json paymentLocal(PaymentScreen* payment, Random& r) {
        QPointer<PaymentScreen> screen = payment;
        fastTerminal(payment);
        waitUntil([&] { return !screen || !screen->busy(); }, 8000);
        if (!screen) {
            return {{"did", "payment_gone"}};
        }
        const int choice = r.pick(100);
        if (choice < 12) {
            key(Qt::Key_Delete);
            return {{"did", "payment_delete"}};
        }
        if (choice < 20) {
            key(Qt::Key_Escape);
            return {{"did", "payment_back"}};
        }
        if (choice < 30 || screen->entry().lines().empty()) {
            return composePayment(payment, r);
        }
        Json steps = Json::array();
        if (!screen->entry().check().ok()) {
            // The rest in cash.
            const std::vector<PaymentMethodInfo>& offered = screen->entry().offered();
            for (size_t i = 0; i < offered.size() && i < 8; ++i) {
                if (offered[i].isCash()) {
                    key(Qt::Key_F1 + static_cast<int>(i));
                    steps.push_back("cash for the rest");
                    break;
                }
            }
        }
        if (screen) {
            key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            steps.push_back("validate");
            settle(6000);
        }
        return {{"did", "payment_finish"}, {"steps", steps}};
    }

    Json receiptLocal(ReceiptScreen* receipt, Random& r) {
        const int choice = r.pick(10);
        if (receipt->flow().state() == SaleState::unconfirmed) {
            QPointer<ReceiptScreen> screen = receipt;
            if ((choice < 5 || m_resendThenCheck) && click(receipt->retryButton())) {
                // A send again that did not settle the sale either: the cashier often asks the server at once, while
                // that send may still run there. A send that times out keeps the screen's keys disabled past any
                // fixed pause, so the check waits for the send's end, as the cashier waits for the keys.
                waitUntil([&] { return !screen || !screen->flow().busy(); }, 20000);
                settle(3000);
                const bool checks = m_resendThenCheck || r.chance(50);
                if (!screen || screen != topAs<ReceiptScreen>() || screen->flow().state() != SaleState::unconfirmed ||
                    !checks) {
                    return {{"did", "receipt_retry"}};
                }
                Json did = checkCancel(screen, r, m_resendThenCheck);
                did["after"] = "receipt_retry";
                return did;
            }
            if (Json did = checkCancel(screen, r); !did.is_null()) {
                return did;
            }
            return {{"did", "receipt_wait"}};
        }
        if (choice < 2) {
            if (QPushButton* print = named(receipt, QStringLiteral("print_thermal"))) {
                click(print);
                return {{"did", "receipt_print"}};
            }
        }
        click(receipt->newSaleButton());
        return {{"did", "receipt_new_sale"}};
    }

    // "Vérifier dans Odoo et annuler", and the dialogs it brings; null when the button cannot be pressed.
    Json checkCancel(ReceiptScreen* receipt, Random& r, bool sure = false) {
        if (!click(receipt->checkCancelButton())) {
            return nullptr;
        }
        settle(3000);
        Json did = {{"did", "receipt_check_cancel"}};
        if (topIsDialog()) {
            did["then"] = answerDialog(r, sure || r.chance(80));
            settle(6000);
            if (topIsDialog()) {
                did["and"] = answerDialog(r, true);
            }
        }
        return did;
    }

    // The terminal's dialog: while it waits for the card the cashier waits a little or cancels; once it ended, its
    // button closes it.
    Json terminalLocal(Random& r) {
        QWidget* content = topContent();
        auto* dialog = qobject_cast<TerminalDialog*>(content);
        if (!dialog) {
            dialog = content->findChild<TerminalDialog*>();
        }
        if (!dialog) {
            return answerDialog(r, true);
        }
        const TerminalFlow* flow = window()->findChild<TerminalFlow*>();
        const bool waiting = flow && flow->active();
        if (waiting && r.chance(45)) {
            pump(800);
            return {{"did", "terminal_wait"}};
        }
        const std::vector<QPushButton*> order =
            waiting
                ? std::vector<QPushButton*>{dialog->cancelButton(), dialog->giveUpButton(), dialog->checkAgainButton()}
                : std::vector<QPushButton*>{dialog->okButton(), dialog->checkAgainButton(), dialog->giveUpButton(),
                                            dialog->cancelButton()};
        for (QPushButton* button : order) {
            if (button && button->isVisible() && button->isEnabled()) {
                const std::string name = text(button->objectName().isEmpty() ? button->text() : button->objectName());
                click(button);
                return {{"did", "terminal_button"}, {"button", name}};
            }
        }
        pump(800);
        return {{"did", "terminal_wait"}};
    }

    // The connection page: the cashier signs in to the server again (its saved values may be gone with a damaged
    // file), then picks the point of sale.
    Json reconnect() {
        Json did = {{"did", "connect"}};
        try {
            if (state().phase() == AppPhase::connect) {
                runSync(controller().connect(
                    QStringLiteral("https://localhost"), QString::fromLatin1(test::FakeOdoo::db),
                    QString::fromLatin1(test::FakeOdoo::login), QString::fromLatin1(test::FakeOdoo::password),
                    QStringLiteral("password"), true));
            }
            settle(8000);
            if (state().phase() == AppPhase::selectConfig) {
                runSync(controller().selectConfig(1));
                did["config"] = 1;
            }
        } catch (const std::exception& error) {
            note(std::string("connect: ") + error.what());
        }
        settle(8000);
        signIn();
        return did;
    }

    Json openSession(Random& r) {
        try {
            runSync(controller().openSession(QString(), static_cast<double>(r.pick(500))));
        } catch (const std::exception& error) {
            note(std::string("open session: ") + error.what());
        }
        settle(6000);
        signIn();
        return {{"did", "open_session"}};
    }

    // ---- the cashier who wants the next customer: an empty sale screen within a few steps

    Json escape(Random& r, int steps) {
        Json trail = Json::array();
        for (int i = 0; i < steps; ++i) {
            settle(8000);
            if (m_ended) {
                return {{"escaped", false}, {"trail", trail}};
            }
            const AppPhase phase = state().phase();
            if (phase == AppPhase::cashier || phase == AppPhase::locked) {
                if (!state().online()) {
                    // A cashier refused offline tries again a while later: the heartbeat has asked the server by
                    // then, which these quick steps would otherwise never leave it time to do.
                    runSync(controller().beat());
                }
                signIn();
                trail.push_back("sign_in");
                continue;
            }
            if (phase == AppPhase::session) {
                if (!state().online()) {
                    // As at the cashier's page: opened offline, the session is refused until the heartbeat has
                    // asked the server, which time passing would let it do.
                    runSync(controller().beat());
                }
                openSession(r);
                trail.push_back("open_session");
                continue;
            }
            if (!topIsDialog() && (phase == AppPhase::connect || phase == AppPhase::selectConfig)) {
                reconnect();
                trail.push_back("connect");
                continue;
            }
            if (onSale() && pos().state().cart().isEmpty() && pos().state().cart().lines.empty()) {
                return {{"escaped", true}, {"trail", trail}};
            }
            const QString screen = screenName();
            trail.push_back(text(screen));
            if (ReceiptScreen* receipt = topAs<ReceiptScreen>()) {
                if (receipt->newSaleButton()->isEnabled()) {
                    click(receipt->newSaleButton());
                } else if (i % 3 == 2) {
                    click(receipt->checkCancelButton());
                    settle(3000);
                    if (topIsDialog()) {
                        answerDialog(r, true);
                    }
                } else {
                    click(receipt->retryButton());
                }
                continue;
            }
            if (screen == QLatin1String("terminal")) {
                QWidget* content = topContent();
                auto* dialog = qobject_cast<TerminalDialog*>(content);
                if (!dialog) {
                    dialog = content->findChild<TerminalDialog*>();
                }
                if (dialog &&
                    !(click(dialog->okButton()) || click(dialog->cancelButton()) || click(dialog->giveUpButton()))) {
                    pump(500);
                }
                continue;
            }
            if (PaymentScreen* payment = topAs<PaymentScreen>()) {
                if (!state().online()) {
                    // A card payment whose fate only the server can tell keeps its sale on this screen until the
                    // heartbeat has found the server again, which these quick steps would never leave it time to do.
                    runSync(controller().beat());
                }
                if (approvedCard() > pos().state().totals().total + 0.005) {
                    // More approved at the terminal than the sale comes to: back to the sale for its goods.
                    key(Qt::Key_Escape);
                    continue;
                }
                escapePayment(payment);
                continue;
            }
            if (topIsDialog()) {
                answerDialog(r, qobject_cast<HeldOrdersDialog*>(topContent()) == nullptr && i % 2 == 1);
                continue;
            }
            if (onSale()) {
                const Cart& cart = pos().state().cart();
                if (cart.holdsCardPayment()) {
                    // A card payment the till took back without its sale (lost with a damaged page) pays for the
                    // goods the customer takes: the cashier rings them up to its amount.
                    const std::vector<Product> products = plainProducts();
                    for (size_t n = 0; n < 40 && !products.empty() &&
                                       approvedCard() > pos().state().totals().total + 0.005;
                         ++n) {
                        emit saleScreen()->grid()->productChosen(products[n % products.size()]);
                        pump(0);
                    }
                    // The card payment belongs to this sale: it ends on the payment screen.
                    key(Qt::Key_F12);
                    settle(4000);
                    if (PaymentScreen* payment = topAs<PaymentScreen>()) {
                        escapePayment(payment);
                    }
                } else {
                    key(Qt::Key_Delete, Qt::ControlModifier);
                    settle(3000);
                    if (topIsDialog()) {
                        answerDialog(r, true);
                    }
                }
                continue;
            }
            key(Qt::Key_Escape);
        }
        settle(8000);
        const bool escaped = onSale() && pos().state().cart().lines.empty() && pos().state().cart().isEmpty();
        return {{"escaped", escaped}, {"trail", trail}};
    }

    // The cashier's end of the day: every held sale that keeps a card payment recalled and paid (its card used, the
    // rest in cash), so that no approved card payment is left waiting with a sale nobody will sell.
    Json finishHeld(Random& r) {
        Json trail = Json::array();
        Json lost = Json::array();
        for (int round = 0; round < 4; ++round) {
            trail.push_back(escape(r, 10).value("escaped", false) ? "empty" : "not empty");
            if (m_ended || !onSale()) {
                break;
            }
            const std::vector<HeldOrder>& held = pos().state().held();
            int index = -1;
            for (size_t i = 0; i < held.size() && index < 0; ++i) {
                if (held[i].checkout()) {
                    index = static_cast<int>(i);
                }
            }
            if (index < 0) {
                break;
            }
            key(Qt::Key_F5);
            settle(3000);
            QWidget* row = qobject_cast<HeldOrdersDialog*>(topContent())
                               ? topContent()->findChild<QWidget*>(QStringLiteral("heldRow%1").arg(index))
                               : nullptr;
            if (!row) {
                trail.push_back("no held row " + std::to_string(index) + " on " + text(screenName()));
                if (topIsDialog()) {
                    key(Qt::Key_Escape);
                }
                break;
            }
            noteRecall(row->objectName());
            QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(row->width() / 3, row->height() / 2));
            pump(0);
            settle(6000);
            if (topIsDialog()) {
                answerDialog(r, true);
                settle(4000);
            }
            for (const Json& ref : recalledWithout()) {
                lost.push_back(ref);
            }
            trail.push_back("recalled, card " +
                            std::string(onSale() && pos().state().cart().holdsCardPayment() ? "kept" : "gone"));
            trail.push_back(escape(r, 12).value("escaped", false) ? "paid" : "not paid");
        }
        Json did = {{"did", "finish_held"}, {"trail", trail}};
        if (!lost.empty()) {
            did["recalled_without_card"] = lost;
        }
        return did;
    }

    // The payment screen left: a card payment the terminal approved is used, the rest taken in cash and the sale
    // validated; a card payment only sent is cancelled at the terminal (Delete); anything else goes back.
    void escapePayment(PaymentScreen* payment) {
        QPointer<PaymentScreen> screen = payment;
        fastTerminal(payment);
        waitUntil([&] { return !screen || !screen->busy(); }, 8000);
        if (!screen) {
            return;
        }
        bool approved = false;
        std::optional<QString> sent;
        for (const PaymentLine& line : screen->entry().lines()) {
            approved = approved || line.approved;
            if (line.terminalSent && !line.approved) {
                sent = line.uuid;
            }
        }
        if (sent) {
            screen->entry().select(*sent);
            key(Qt::Key_Delete);
            settle(6000);
            return;
        }
        if (approved) {
            for (const PaymentLine& line : std::vector<PaymentLine>(screen->entry().lines())) {
                if (screen && !line.heldByTerminal()) {
                    screen->entry().select(line.uuid);
                    key(Qt::Key_Delete);
                }
            }
            if (screen && !screen->entry().check().ok()) {
                const std::vector<PaymentMethodInfo>& offered = screen->entry().offered();
                for (size_t i = 0; i < offered.size() && i < 8; ++i) {
                    if (offered[i].isCash()) {
                        key(Qt::Key_F1 + static_cast<int>(i));
                        break;
                    }
                }
            }
            if (screen) {
                key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            }
            settle(6000);
            return;
        }
        key(Qt::Key_Escape);
    }

    // ---- the harness's own check

    // Back-office work that has nothing in flight for a while (a pause, as a loaded machine makes between two calls
    // or while a write waits for its thread) keeps the till busy until it ends; the same work waiting on a dialog is
    // the cashier's turn, and the till is calm with the dialog on top.
    Json officeGap() {
        QPointer<PosScreen> screen = saleScreen();
        if (!onSale() || !screen) {
            return {{"did", "not_on_sale"}, {"screen", text(screenName())}};
        }
        const auto paused = std::make_shared<bool>(false);
        screen->office().start(
            [](std::shared_ptr<bool> ended) -> QCoro::Task<void> {
                co_await QCoro::sleepFor(std::chrono::milliseconds(1500));
                *ended = true;
            }(paused),
            QStringLiteral("harness pause"));
        Json did = {{"did", "office_gap"}};
        const bool pauseCalm = settle(30000);
        did["pause_waited"] = pauseCalm && *paused;
        if (!screen) {
            return did;
        }
        const auto answered = std::make_shared<bool>(false);
        const QString title = S::of(window()).t(QStringLiteral("close.title"));
        screen->office().start(
            [](QPointer<PosScreen> over, QString heading, std::shared_ptr<bool> done) -> QCoro::Task<void> {
                if (over) {
                    co_await infoDialog(over, heading, heading);
                }
                *done = true;
            }(screen, title, answered),
            QStringLiteral("harness question"));
        const bool dialogCalm = settle(30000);
        did["dialog_calm"] = dialogCalm && topIsDialog() && !*answered;
        if (topIsDialog()) {
            click(named(topContent(), QStringLiteral("okButton")));
        }
        settle(30000);
        did["dialog_answered"] = *answered && onSale();
        return did;
    }

    // ---- the database page

    Json backup() {
        DatabaseTabModel tab(m_startup->store(), m_startup->services().clock(), m_startup->supportPath(),
                             m_args.documents);
        try {
            const DatabaseTabModel::Export exported = runSync(tab.exportBackup());
            if (!exported.file) {
                return {{"backup", nullptr}, {"error", text(exported.error)}};
            }
            return {{"backup", text(tab.ensureBackupDir() + QLatin1Char('/') + *exported.file)}};
        } catch (const std::exception& error) {
            return {{"backup", nullptr}, {"error", error.what()}};
        }
    }

    Json stageRestore(const QString& file, bool cancel) {
        DatabaseTabModel tab(m_startup->store(), m_startup->services().clock(), m_startup->supportPath(),
                             m_args.documents);
        try {
            runSync(tab.stageRestore(file));
            if (cancel) {
                // The cashier thinks better of it: the staged restore is cancelled from the database page.
                tab.cancelPending();
                return {{"staged", true}, {"cancelled", true}, {"pending", tab.hasPending()}};
            }
            return {{"staged", true}};
        } catch (const std::exception& error) {
            return {{"staged", false}, {"error", error.what()}};
        }
    }

    // The wipe asked from the database page; cancelled there when asked, so that nothing changes and the next start
    // keeps every sale; otherwise the next start applies whatever the page staged.
    Json wipe(Random& r, bool cancel) {
        DatabaseTabModel tab(m_startup->store(), m_startup->services().clock(), m_startup->supportPath(),
                             m_args.documents);
        Json did = {{"did", cancel ? "wipe_cancel" : "wipe"}};
        try {
            const DatabaseTabModel::Wiped wiped =
                runSync(tab.wipe(&controller(), [](const DatabaseTabModel::Export&) {}));
            did["staged"] = wiped.result == DatabaseTabModel::WipeResult::staged;
            did["unsent"] = wiped.unsent;
            if (wiped.result == DatabaseTabModel::WipeResult::refusedUnsent) {
                did["refused"] = "unsent";
            }
            if (!cancel) {
                return did;
            }
            // The cashier thinks better of it at once, or after a look at the other tabs.
            if (r.chance(50)) {
                pump(200);
            }
            tab.cancelPending();
            did["still_staged"] = tab.hasPending();
        } catch (const std::exception& error) {
            did["error"] = error.what();
        }
        return did;
    }

    // What the terminal approved for the sale on screen.
    double approvedCard() {
        double approved = 0;
        for (const PaymentLine& line : pos().state().cart().terminalPayments) {
            approved += line.approved ? line.amount : 0.0;
        }
        return approved;
    }

    // A held sale about to be recalled by its row ("heldRow<index>"): its id and the card payments it keeps.
    void noteRecall(const QString& rowName) {
        m_recalling.reset();
        bool ok = false;
        const int index = rowName.mid(QStringLiteral("heldRow").size()).toInt(&ok);
        const std::vector<HeldOrder>& held = pos().state().held();
        if (!ok || index < 0 || static_cast<size_t>(index) >= held.size()) {
            return;
        }
        Recalling recalling{held[static_cast<size_t>(index)].id(), {}};
        for (const PaymentLine& line : PosController::heldCardPayments(held[static_cast<size_t>(index)])) {
            if (line.terminalRef) {
                recalling.refs.push_back(*line.terminalRef);
            }
        }
        if (!recalling.refs.empty()) {
            m_recalling = std::move(recalling);
        }
    }

    // The card payments of the sale just recalled that the sale on screen does not hold, once it left the held list.
    Json recalledWithout() {
        Json lost = Json::array();
        if (!m_recalling) {
            return lost;
        }
        const Recalling recalling = *m_recalling;
        m_recalling.reset();
        for (const HeldOrder& held : pos().state().held()) {
            if (held.id() == recalling.id) {
                return lost;  // not recalled: still held
            }
        }
        for (const QString& ref : recalling.refs) {
            const std::vector<PaymentLine>& onCart = pos().state().cart().terminalPayments;
            if (std::none_of(onCart.begin(), onCart.end(),
                             [&ref](const PaymentLine& line) { return line.terminalRef == ref; })) {
                lost.push_back(text(ref));
            }
        }
        return lost;
    }

    // ---- what the till shows

    Json describe() {
        Json report = Json::object();
        if (!m_startup || !window()) {
            report["screen"] = "none";
            return report;
        }
        const AppState& s = state();
        report["phase"] = text(appPhaseText(s.phase()));
        report["online"] = s.online();
        report["pending"] = s.pendingCount();
        report["session"] = s.session() ? Json(s.session()->id()) : Json(nullptr);
        report["session_open"] = s.session() && s.session()->isOpen();
        report["login"] = s.loginNumber() ? Json(*s.loginNumber()) : Json(nullptr);
        report["screen"] = text(screenName());
        report["on_sale"] = onSale();
        Json routes = Json::array();
        if (nav()) {
            for (QWidget* child : nav()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (Route* route = nav()->routeOf(child); route && route->content() && child->isVisible()) {
                    routes.push_back(text(route->content()->objectName()));
                }
            }
        }
        report["routes"] = routes;
        if (topIsDialog()) {
            // What the dialog on top says, and the keys it offers.
            QWidget* dialog = topContent();
            Json shownDialog = {{"name", text(dialog->objectName())}};
            if (auto* title = dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))) {
                shownDialog["title"] = text(title->text());
            }
            if (auto* message = dialog->findChild<QLabel*>(QStringLiteral("dialogMessage"))) {
                shownDialog["message"] = text(message->text());
            }
            for (QPushButton* button : buttonsOf(dialog)) {
                if (!button->objectName().startsWith(QLatin1String("key_"))) {
                    shownDialog["buttons"].push_back(text(button->objectName() + QLatin1Char('=') + button->text()));
                }
            }
            report["dialog"] = shownDialog;
        }
        if (ReceiptScreen* receipt = topAs<ReceiptScreen>()) {
            const ReceiptFlow& flow = receipt->flow();
            report["receipt"] = {{"state", text(toString(flow.state()))},
                                 {"uuid", text(flow.outcome().order.uuid)},
                                 {"reference", text(flow.outcome().order.reference)},
                                 {"title", text(receipt->titleText())},
                                 {"new_sale", receipt->newSaleButton()->isEnabled()}};
        }
        const PosState& p = pos().state();
        const Cart& cart = p.cart();
        Json lines = Json::array();
        for (const CartLine& line : cart.lines) {
            lines.push_back({{"product", line.product.id()}, {"qty", line.qty}});
        }
        Json terminal = Json::array();
        for (const PaymentLine& line : cart.terminalPayments) {
            terminal.push_back({{"ref", text(line.terminalRef.value_or(QString()))},
                                {"approved", line.approved},
                                {"sent", line.terminalSent}});
        }
        report["cart"] = {{"lines", lines},
                          {"mark", text(cart.note)},
                          {"total", p.totals().total},
                          {"terminal", terminal},
                          {"sale_uuid", cart.saleUuid ? Json(text(*cart.saleUuid)) : Json(nullptr)},
                          {"edit_uuid", cart.editUuid ? Json(text(*cart.editUuid)) : Json(nullptr)},
                          {"sale_order_uuid", cart.saleOrderUuid ? Json(text(*cart.saleOrderUuid)) : Json(nullptr)}};
        report["held"] = p.held().size();
        Json corrections = Json::array();
        for (const HeldOrder& held : p.held()) {
            if (held.editUuid()) {
                corrections.push_back(text(*held.editUuid()));
            }
        }
        report["held_corrections"] = corrections;
        int heldCards = 0;
        for (const HeldOrder& held : p.held()) {
            heldCards += held.checkout() ? 1 : 0;
        }
        report["held_cards"] = heldCards;
        if (const LastSale* last = p.lastSale()) {
            report["last_sale"] = {{"uuid", text(last->uuid)}};
        }
        // Every text in view, and the messages shown during the operation.
        Json shown = Json::array();
        std::set<std::string> unique;
        for (QLabel* label : window()->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty() && unique.insert(text(label->text())).second) {
                shown.push_back(text(label->text()));
            }
        }
        for (const std::string& seen : m_seen) {
            if (unique.insert(seen).second) {
                shown.push_back(seen);
            }
        }
        report["texts"] = shown;
        if (!m_notes.empty()) {
            report["notes"] = m_notes;
        }
        return report;
    }

    Args m_args;
    Out m_out;
    SpoolPrinter* m_printer = nullptr;  // owned by the program's services
    Json m_startLog = Json::array();
    std::string m_tag = "x";
    // The operation's send again meets an answer held past its time-out: the cashier presses it, then the check.
    bool m_resendThenCheck = false;
    // The operation's reset to draft or resume, once done, is followed by the same order's resume from its sheet.
    bool m_resumeAgain = false;
    int m_marks = 0;
    struct Recalling {
        QString id;
        std::vector<QString> refs;
    };
    std::optional<Recalling> m_recalling;
};

}  // namespace

QString spoolPath(const QString& documents) {
    return documents + QStringLiteral("/printed.log");
}

int runTillChild(int argc, char** argv) {
    NetworkWatch::install();
    qputenv("CORVEL_ALLOWED_DOMAIN", "localhost");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    CorvelApplication app(argc, argv);
    Till till(readArgs(argc, argv));
    return till.run();
}

}  // namespace corvel::sim
