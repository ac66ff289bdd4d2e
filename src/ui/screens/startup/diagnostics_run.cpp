/*
 * Gathers the result rows of the diagnostics page and turns them into plain text. The run first
 * adds three information rows, then waits for the server, database and printer checks one after
 * another and appends their rows in that order. Each group catches what its own calls throw, so a
 * group that fails gives a failed row and the next one still runs. The log helpers go in opposite
 * directions: shownLog turns the log newest first and cuts it, and report turns that same list
 * back to oldest first.
 */
#include "ui/screens/startup/diagnostics_run.h"

#include <qcoro/qcorofuture.h>

#include <QElapsedTimer>
#include <QSysInfo>
#include <exception>

#include "core/app_logger.h"
#include "core/fmt.h"
#include "core/json.h"
#include "data/rpc/corvel_api.h"
#include "data/store/sqlite_store.h"
#include "printing/printer_service.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "ui/screens/common/product_info.h"

namespace corvel {

namespace {

// Rethrowing is the only way to look inside an exception_ptr. The pointer must not be null, as
// rethrowing a null one is undefined; databaseChecks tests it before the call.
QString plainText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A map that is not an object, a missing key and a null all give an empty string. Text comes back
// without quotes, and other values as their JSON: 17 gives "17" and [17, 0] gives "[17,0]".
QString textOf(const Json& map, const char* key) {
    if (!map.is_object()) {
        return {};
    }
    const auto found = map.find(key);
    if (found == map.end() || found->is_null()) {
        return {};
    }
    return found->is_string() ? QString::fromStdString(found->get<std::string>())
                              : QString::fromStdString(found->dump());
}

// Without an address there is one failed row and nothing is asked of the network. With an address
// but no module client there is a server row and an information row. With both there is a server
// row, a module row and sometimes a warning about the user's email. The context is held by
// reference across the waits, so it must outlive the task.
QCoro::Task<std::vector<DiagnosticCheck>> serverChecks(AppContext& context, S texts) {
    std::vector<DiagnosticCheck> checks;
    AppController& controller = context.appController();
    // A local copy, so the address and database in the rows belong to one moment even if the
    // controller's state changes during a wait.
    const AppState state = controller.state();
    const QString api = texts.t(QStringLiteral("diag.api"));
    if (state.serverUrl().isEmpty()) {
        checks.push_back({api, false, texts.t(QStringLiteral("diag.not_configured"))});
        co_return checks;
    }
    // Filled by the catch below. Rows added before the failure stay: if the server answers and the
    // module then throws, the result is a passed server row followed by a failed module row.
    std::exception_ptr failure;
    try {
        // Read again right after testConnection returns, so the milliseconds shown cover that call
        // alone and not the module's question that follows.
        QElapsedTimer stopwatch;
        stopwatch.start();
        const QString address = state.serverUrl();
        const Json version = co_await controller.testConnection(address);
        checks.push_back({texts.t(QStringLiteral("diag.server")), true,
                          state.serverUrl() + QStringLiteral(" · Odoo ") + textOf(version, "server_version") +
                              QStringLiteral(" · ") + QString::number(stopwatch.elapsed()) + QStringLiteral(" ms")});
        // The shared pointer is kept in this coroutine's frame, so the client lives through the
        // wait below even if the controller lets go of it meanwhile. Having no client is shown as
        // information, not as a failure.
        const std::shared_ptr<CorvelApi> module = controller.moduleClient();
        if (!module) {
            checks.push_back({api, std::nullopt, texts.t(QStringLiteral("diag.not_authenticated"))});
            co_return checks;
        }
        const Json info = co_await module->getServerInfo();
        // Calling value() on JSON that is not an object throws, hence the test. An odd answer then
        // still gives a passed row, with the version and the name left empty.
        const Json user = info.is_object() ? info.value("user", Json()) : Json();
        checks.push_back({api, true,
                          texts.t(QStringLiteral("settings.connector")) + QLatin1Char(' ') +
                              textOf(info, "api_version") + QStringLiteral(" · ") + textOf(user, "name") +
                              QStringLiteral(" · db ") + state.database()});
        // Only an explicit false adds the warning. A missing has_email reads as null, which is not
        // equal to false, so it adds nothing.
        if (user.is_object() && user.value("has_email", Json()) == Json(false)) {
            checks.push_back(
                {texts.t(QStringLiteral("diag.user_email")), false, texts.t(QStringLiteral("config.warn_no_email"))});
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        checks.push_back({api, false, texts.error(failure)});
    }
    co_return checks;
}

// Without a loaded point of sale this only proves that the store can be read. With one it gives
// three rows: the cached counts, the last synchronisation and the unsent sales.
QCoro::Task<std::vector<DiagnosticCheck>> databaseChecks(AppContext& context, S texts) {
    std::vector<DiagnosticCheck> checks;
    const AppState state = context.appController().state();
    SqliteStore& store = context.services().store();
    const QString database = texts.t(QStringLiteral("diag.database"));
    // The id is used only when the state also has its boot data; an id alone still leads to the
    // simple probe.
    const std::optional<int64_t> configId = state.boot() ? state.configId() : std::nullopt;
    std::exception_ptr failure;
    if (!configId) {
        try {
            const QString probe = QStringLiteral("probe");
            // The value read is dropped: the row passes as soon as the read ends without throwing.
            co_await store.getValue(probe);
            checks.push_back({database, true, texts.t(QStringLiteral("diag.database_ok"))});
        } catch (...) {
            failure = std::current_exception();
        }
    } else {
        try {
            // All four counts are read before the first row is added, so if one of them throws,
            // the result is a single failed database row and not a mix of passed and failed ones.
            const int64_t products = co_await store.countProducts(*configId);
            const int64_t partners = co_await store.countPartners(*configId);
            const QString pendingStatus = QStringLiteral("pending");
            const QString conflictStatus = QStringLiteral("conflict");
            const int64_t pending = co_await store.countOrders(*configId, pendingStatus);
            const int64_t conflicts = co_await store.countOrders(*configId, conflictStatus);
            checks.push_back({database, true,
                              texts.t(QStringLiteral("diag.database_detail"),
                                      {{QStringLiteral("products"), QVariant::fromValue(products)},
                                       {QStringLiteral("partners"), QVariant::fromValue(partners)}})});
            const QString sync = texts.t(QStringLiteral("diag.sync"));
            if (state.lastSync()) {
                checks.push_back(
                    {sync, true,
                     texts.t(QStringLiteral("sync.last"),
                             {{QStringLiteral("time"), Fmt::isolated(Fmt::dateTime(*state.lastSync()))}})});
            } else {
                checks.push_back({sync, false, texts.t(QStringLiteral("sync.never"))});
            }
            // Passes only when both counts are zero: 0 pending with 1 conflict is a failed row.
            checks.push_back({texts.t(QStringLiteral("diag.pending")), pending == 0 && conflicts == 0,
                              texts.t(QStringLiteral("diag.pending_detail"),
                                      {{QStringLiteral("pending"), QVariant::fromValue(pending)},
                                       {QStringLiteral("conflicts"), QVariant::fromValue(conflicts)}})});
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        checks.push_back({database, false, plainText(failure)});
    }
    co_return checks;
}

// A query that throws and a query that finds no printer end in the same single failed row.
// Otherwise there is one row per printer, failed when that printer is not available.
QCoro::Task<std::vector<DiagnosticCheck>> printerChecks(AppContext& context, S texts) {
    std::vector<DiagnosticCheck> checks;
    QList<PrinterInfo> printers;
    try {
        printers = co_await context.services().printerService().printers();
    } catch (...) {
        printers.clear();
    }
    if (printers.isEmpty()) {
        checks.push_back(
            {texts.t(QStringLiteral("diag.printers")), false, texts.t(QStringLiteral("print.no_printers"))});
        co_return checks;
    }
    for (const PrinterInfo& printer : printers) {
        // Both suffixes can apply: a default printer that is offline shows its name, the default
        // mark, then the offline mark.
        QString detail = printer.name;
        if (printer.isDefault) {
            detail += QStringLiteral(" (") + texts.t(QStringLiteral("print.default_printer")) + QLatin1Char(')');
        }
        if (!printer.isAvailable) {
            detail += QStringLiteral(" — ") + texts.t(QStringLiteral("print.offline"));
        }
        checks.push_back({texts.t(QStringLiteral("diag.printer")), printer.isAvailable, detail});
    }
    co_return checks;
}

}  // namespace

QCoro::Task<std::vector<DiagnosticCheck>> DiagnosticsRun::run(AppContext& context, S texts) {
    std::vector<DiagnosticCheck> checks;
    checks.push_back({texts.t(QStringLiteral("diag.app_version")), std::nullopt,
                      ProductInfo::title() + QLatin1Char(' ') + ProductInfo::fullVersion() + QStringLiteral(" · ") +
                          QSysInfo::prettyProductName()});
    checks.push_back({texts.t(QStringLiteral("support.label")), std::nullopt, ProductInfo::supportContact()});
    checks.push_back({texts.t(QStringLiteral("diag.data_dir")), std::nullopt, context.services().supportPath()});
    // Each check gives its own lines: none keeps a reference into this frame across its waits.
    const std::vector<DiagnosticCheck> server = co_await serverChecks(context, texts);
    const std::vector<DiagnosticCheck> database = co_await databaseChecks(context, texts);
    const std::vector<DiagnosticCheck> printers = co_await printerChecks(context, texts);
    // Pointers spare a copy of each vector; the three locals outlive the loop. The order here is
    // the order on the page and in the report.
    for (const std::vector<DiagnosticCheck>* part : {&server, &database, &printers}) {
        checks.insert(checks.end(), part->begin(), part->end());
    }
    co_return checks;
}

QList<LogEntry> DiagnosticsRun::shownLog(const QList<LogEntry>& recentOldestFirst) {
    QList<LogEntry> shown;
    // Walks back from the end until the limit is reached: of 200 entries it takes indexes 199 down
    // to 50. The index is signed, so an empty list starts at -1 and the loop does not run.
    for (qsizetype i = recentOldestFirst.size() - 1; i >= 0 && shown.size() < kMaxLogLines; --i) {
        shown.append(recentOldestFirst[i]);
    }
    return shown;
}

QString DiagnosticsRun::checkLine(const DiagnosticCheck& check) {
    // The first test asks whether there is a result at all, the second reads it. A check with
    // false, label "Printer" and detail "Till" gives "KO Printer: Till".
    const QString mark = !check.ok ? QStringLiteral("i") : *check.ok ? QStringLiteral("OK") : QStringLiteral("KO");
    return mark + QLatin1Char(' ') + check.label + QStringLiteral(": ") + check.detail;
}

// Expects the list as shownLog returns it, newest first. The empty line is added even when there
// is no log, so one check alone gives its line followed by a line break.
QString DiagnosticsRun::report(const std::vector<DiagnosticCheck>& checks, const QList<LogEntry>& shownNewestFirst) {
    QStringList lines;
    for (const DiagnosticCheck& check : checks) {
        lines.append(checkLine(check));
    }
    lines.append(QString());
    for (qsizetype i = shownNewestFirst.size() - 1; i >= 0; --i) {
        lines.append(shownNewestFirst[i].toString());
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace corvel
