#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/corvel_app.h"
#include "app/pos_startup.h"
#include "app/recording_window_operations.h"
#include "core/secret_store.h"
#include "fake_odoo_fixture.h"
#include "printing/fake_printer_backend.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/app_state.h"
#include "support/run_task.h"
#include "support/server/card_sale.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/settings/database_tab_model.h"

namespace corvel::test {

// A workstation's folders and its start, made again as a new process would, against the fake server. Its start is
// the real program's, so a test that uses it links the application (corvel_app).
class Workstation {
public:
    Workstation() { start(); }

    // defaultSettingsOnDamage: as the program's start made again once the cashier chose to go on past settings
    // that could not be read.
    void start(bool defaultSettingsOnDamage = false) {
        StartupOptions options;
        options.defaultSettingsOnDamage = defaultSettingsOnDamage;
        options.supportPath = m_support.path();
        options.documentsPath = m_documents.path();
        options.caFile = FakeOdoo::caFile();
        options.printerBackend = [] { return std::make_unique<FakePrinterBackend>(); };
        options.windowOperations = &m_window;
        options.machineId = m_machineId;
        m_startup = std::make_unique<PosStartup>(options);
        runTask(m_startup->prepare());
    }
    void restart() {
        stop();
        start();
    }
    // The process ends: its files stay.
    void stop() {
        settle();
        m_startup.reset();
    }

    // The machine the workstation runs on, from its next start; by default the system's.
    void runOn(QString machineId) { m_machineId = std::move(machineId); }

    // The original's support folder copied whole over this workstation's, as a copy of the folder onto another
    // machine or beside the original carries it; this workstation starts again on the copy. The original is
    // stopped, so its files are whole.
    void startOnCopyOf(const Workstation& original) {
        ASSERT_FALSE(original.m_startup) << "the original is stopped before its folder is copied";
        stop();
        ASSERT_TRUE(QDir(m_support.path()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(m_support.path()));
        copyFolder(original.m_support.path(), m_support.path());
        start();
    }

    AppController& controller() { return m_startup->context().appController(); }
    const AppState& state() { return controller().state(); }
    PosStartup& startup() { return *m_startup; }
    DatabaseTabModel tab() {
        return DatabaseTabModel(m_startup->store(), m_startup->services().clock(), m_startup->supportPath(),
                                m_documents.path());
    }

    // The fake server's address and login, kept as a cashier who ticked "remember" would have them.
    void remember(const FakeOdoo& odoo) {
        SecretStore& secrets = m_startup->services().secretStore();
        const std::pair<const char*, QString> values[] = {
            {AppController::keyUrl, odoo.baseUrl()},
            {AppController::keyDb, QString::fromLatin1(FakeOdoo::db)},
            {AppController::keyLogin, QString::fromLatin1(FakeOdoo::login)},
            {AppController::keyAuthMethod, QStringLiteral("password")},
            {AppController::keyRememberSecret, QStringLiteral("1")},
            {AppController::keySecret, QString::fromLatin1(FakeOdoo::password)},
        };
        for (const auto& [key, value] : values) {
            runTask(secrets.write(QString::fromLatin1(key), value));
        }
    }

    // Lets the work the controller started without waiting (the flush after opening) end.
    void settle() {
        QDeadlineTimer deadline(30000);
        QCoreApplication::processEvents();
        while (m_startup && controller().runningTasks() > 0 && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_EQ(controller().runningTasks(), 0);
    }

    // The automatic start: online when the server answers, else on the saved point of sale.
    void open() {
        runTask(controller().init());
        settle();
        runTask(controller().checkSession());
    }

    // One sale of two simple catalogue products paid by card.
    SaleOutcome sell() { return sellTwoProductsByCard(state(), m_startup->services().orderService()); }

    // A backup exported from the database page; its path.
    QString backup() {
        const DatabaseTabModel::Export exported = runTask(tab().exportBackup());
        EXPECT_TRUE(exported.file) << exported.error.toStdString();
        return tab().ensureBackupDir() + QLatin1Char('/') + exported.file.value_or(QString());
    }

    // The dialog on top of the window's routes, null when there is none; waits for one under load.
    QWidget* topDialog() {
        QDeadlineTimer deadline(30000);
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            Route* route = m_startup->window()->navigator().current();
            if (route && route->kind() == Route::Kind::Dialog) {
                return route->content();
            }
            if (deadline.hasExpired()) {
                return nullptr;
            }
        }
    }

    QString databasePath() const { return QDir(m_support.path()).filePath(QStringLiteral("corvel_pos.db")); }

private:
    static void copyFolder(const QString& from, const QString& to) {
        const QDir source(from);
        for (const QFileInfo& entry :
             source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QDir(to).filePath(entry.fileName());
            if (entry.isDir()) {
                ASSERT_TRUE(QDir().mkpath(target));
                copyFolder(entry.filePath(), target);
            } else {
                ASSERT_TRUE(QFile::copy(entry.filePath(), target)) << entry.filePath().toStdString();
            }
        }
    }

    std::optional<QString> m_machineId;
    QTemporaryDir m_support;
    QTemporaryDir m_documents;
    RecordingWindowOperations m_window;
    std::unique_ptr<PosStartup> m_startup;
};

// How many times each sale was submitted, over every run of the server.
inline std::map<std::string, int> submissions(const FakeOdoo& odoo) {
    std::map<std::string, int> counts;
    for (const auto& request : odoo.requestLogFile()) {
        if (request.value("label", std::string()) == "submit_order") {
            ++counts[request["args"][1]["uuid"].get<std::string>()];
        }
    }
    return counts;
}

}  // namespace corvel::test
