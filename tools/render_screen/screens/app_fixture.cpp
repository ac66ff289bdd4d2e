/*
 * Builds the services an AppContext needs over a temporary folder, with printers and secrets held
 * in memory, and makes fixed sample data for the screens. The constructor creates each object
 * before the one that takes a reference to it; the destructor closes the printing first, then
 * drops the context before the services. The static functions need no instance: signedIn() puts
 * configs() and boot() into one AppState, which a screen then varies with copyWith().
 */
#include "app_fixture.h"

#include <qcoro/qcorotask.h>

#include <QMap>

#include "data/models/pos_bootstrap.h"
#include "data/store/sqlite_store.h"
#include "printing/printer_backend.h"
#include "state/app_controller.h"
#include "state/settings_controller.h"

namespace corvel {

namespace {

// Lists two fixed printers and reaches no device: both print calls answer false and rasterize()
// gives a default raster.
class FixturePrinters final : public PrinterBackend {
public:
    QCoro::Task<QList<PrinterInfo>> listPrinters() override {
        co_return QList<PrinterInfo>{{QStringLiteral("EPSON TM-T20III"), true, true},
                                     {QStringLiteral("Étiquettes Zebra"), false, false}};
    }
    QCoro::Task<bool> printPdf(QString, QByteArray, PageFormat, QString) override { co_return false; }
    QCoro::Task<PageRaster> rasterize(QByteArray, double) override { co_return PageRaster(); }
    QCoro::Task<bool> printRaw(QString, QByteArray, QString) override { co_return false; }
};

class FixtureSecrets final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        const auto found = m_values.find(key);
        // A missing key gives nullopt, so it stays distinct from a stored empty string. The
        // explicit optional gives both branches of the conditional a common type.
        co_return found == m_values.end() ? std::nullopt : std::optional<QString>(*found);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        m_values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        m_values.remove(key);
        co_return;
    }

private:
    QMap<QString, QString> m_values;
};

Json employee(int64_t id, const char* name, const char* role, bool pin) {
    return Json{{"id", id}, {"name", name}, {"role", role}, {"has_pin", pin}};
}

}  // namespace

AppFixture::AppFixture() {
    m_printers = std::make_unique<FixturePrinters>();
    m_printerService = std::make_unique<PrinterService>(*m_printers, m_logger, m_clock);
    m_secrets = std::make_unique<FixtureSecrets>();
    // Blocks until the database is open, because the next line dereferences the store. The clock
    // is passed by address and is declared before the store, so it outlives it.
    m_store = QCoro::waitFor(SqliteStore::open(m_dir.filePath(QStringLiteral("corvel_pos.db")), &m_clock));
    m_services = std::make_unique<AppServices>(m_dir.path(), m_logger, *m_printerService, *m_secrets, *m_store);
    m_context = std::make_unique<AppContext>();
    m_context->provideServices(*m_services);
    SqliteStore& store = *m_store;
    Logger& logger = m_logger;
    // The factory can run after the constructor has returned: the local references stand for the
    // members' own objects, so capturing them does not leave it with dead locals.
    m_context->provideSettings(
        [&store, &logger] { return std::make_unique<SettingsController>(store, AppSettings(), logger); });
}

AppFixture::~AppFixture() {
    // A print still waiting ends while the services it resumes into exist.
    m_printerService->close();
    // Disposed while the context and the services are still whole; the check keeps appController()
    // from being called when there is none.
    if (m_context->hasAppController()) {
        m_context->appController().dispose();
    }
    // The remaining members go in reverse order of declaration: the store closes before the
    // temporary folder, declared first, is removed.
    m_context.reset();
    m_services.reset();
}

std::shared_ptr<const PosBootstrap> AppFixture::boot() {
    Json raw = Json::object();
    raw["company"] = Json{{"id", 1}, {"name", "Atlas Market"}, {"tax_calculation_rounding_method", "round_per_line"}};
    raw["currency"] = Json{{"id", 110},           {"name", "MAD"},    {"symbol", "DH"},
                           {"position", "after"}, {"rounding", 0.01}, {"decimal_places", 2}};
    raw["config"] = Json{{"id", 1}, {"name", "Caisse principale"}, {"module_pos_hr", true}, {"cash_control", true}};
    raw["user"] = Json{{"id", 2}, {"name", "Administrateur"}, {"is_pos_manager", true}};
    // The rows differ on purpose: two managers, an Arabic name, an empty name, a name in lower
    // case and one employee without a PIN.
    raw["employees"] =
        Json::array({employee(1, "Yasmine Benali", "manager", true), employee(2, "karim El Idrissi", "cashier", true),
                     employee(3, "سعاد العلوي", "cashier", false), employee(4, "", "cashier", true),
                     employee(5, "Hugo Martin", "manager", true)});
    return std::make_shared<const PosBootstrap>(raw);
}

std::vector<Json> AppFixture::configs() {
    // The session is passed as Json because it is either an object with a state or, for the last
    // row, plain false.
    const auto config = [](int64_t id, const char* name, bool enabled, Json session, const char* user) {
        return Json{{"id", id},
                    {"name", name},
                    {"company_name", "Atlas Market"},
                    {"currency", "MAD"},
                    {"desktop_enabled", enabled},
                    {"session", session},
                    {"session_user", user}};
    };
    return {config(1, "Caisse principale", true, Json{{"state", "opened"}}, "Yasmine Benali"),
            config(2, "Caisse annexe", true, Json{{"state", "opening_control"}}, ""),
            config(3, "Terrasse", true, Json{{"state", "closing_control"}}, "Hugo Martin"),
            config(4, "Drive", false, false, "")};
}

AppState AppFixture::signedIn() {
    // No employee is set here: a screen that needs a cashier adds one with copyWith().
    return AppState().copyWith({.phase = AppPhase::session,
                                .online = true,
                                .serverUrl = QStringLiteral("https://odoo.corvel-pos.com"),
                                .database = QStringLiteral("atlas"),
                                .login = QStringLiteral("caisse@atlas.ma"),
                                .serverInfo = Json{{"user", {{"name", "Administrateur"}, {"has_email", false}}}},
                                .configs = configs(),
                                .boot = boot()});
}

}  // namespace corvel
