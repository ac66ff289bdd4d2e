#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "core/app_exception.h"
#include "core/json.h"
#include "data/models/employee_info.h"
#include "data/models/partner.h"
#include "data/models/pos_bootstrap.h"
#include "data/models/session_info.h"
#include "data/models/stock_info.h"
#include "data/store/set_aside_rows.h"
#include "data/sync/sync_progress.h"
#include "domain/pos/catalog.h"
#include "state/app_phase.h"
#include "state/field_change.h"

namespace corvel {

// The failure a screen shows: usually an AppException, but any error may end up here.
using AppError = std::exception_ptr;

// Everything the application controller knows and every screen reads. Immutable: each change makes a new value
// through copyWith. Large parts (bootstrap, catalogue, customers, stock) are shared between copies.
class AppState {
public:
    using BootPtr = std::shared_ptr<const PosBootstrap>;

    // The arguments of copyWith. Plain fields: an empty optional (or a null pointer) keeps the current value, so
    // they cannot be cleared by a copy (a fresh state does that). FieldChange fields keep, set or clear.
    struct Changes {
        std::optional<AppPhase> phase = {};
        std::optional<bool> online = {};
        std::optional<bool> busy = {};
        std::optional<QString> serverUrl = {};
        std::optional<QString> database = {};
        std::optional<QString> login = {};
        std::optional<QString> authMethod = {};
        std::optional<bool> rememberSecret = {};
        std::optional<Json> serverInfo = {};
        std::optional<std::vector<Json>> configs = {};
        BootPtr boot = {};
        FieldChange<SessionInfo> session = {};
        FieldChange<int64_t> loginNumber = {};
        FieldChange<EmployeeInfo> employee = {};
        std::optional<Catalog> catalog = {};
        std::optional<QList<Partner>> partners = {};
        std::optional<StockTable> stock = {};
        FieldChange<SyncProgress> syncProgress = {};
        std::optional<QDateTime> lastSync = {};
        std::optional<int64_t> pendingCount = {};
        std::optional<int64_t> conflictCount = {};
        std::optional<std::vector<SetAsideRow>> setAside = {};
        FieldChange<AppError> error = {};
        FieldChange<QString> notice = {};
    };

    // The initial state: phase starting, authentication method "api_key", everything else empty.
    AppState() = default;

    AppState copyWith(const Changes& changes) const;

    AppPhase phase() const { return m_phase; }
    bool online() const { return m_online; }
    bool busy() const { return m_busy; }
    const QString& serverUrl() const { return m_serverUrl; }
    const QString& database() const { return m_database; }
    const QString& login() const { return m_login; }
    const QString& authMethod() const { return m_authMethod; }
    bool rememberSecret() const { return m_rememberSecret; }
    const std::optional<Json>& serverInfo() const { return m_serverInfo; }
    const std::vector<Json>& configs() const { return m_configs; }
    // Null when no point of sale is loaded.
    const BootPtr& boot() const { return m_boot; }
    const std::optional<SessionInfo>& session() const { return m_session; }
    const std::optional<int64_t>& loginNumber() const { return m_loginNumber; }
    const std::optional<EmployeeInfo>& employee() const { return m_employee; }
    const std::optional<Catalog>& catalog() const { return m_catalog; }
    const QList<Partner>& partners() const { return m_partners; }
    const StockTable& stock() const { return m_stock; }
    const std::optional<SyncProgress>& syncProgress() const { return m_syncProgress; }
    const std::optional<QDateTime>& lastSync() const { return m_lastSync; }
    int64_t pendingCount() const { return m_pendingCount; }
    int64_t conflictCount() const { return m_conflictCount; }
    // Stored rows of this point of sale that could not be read and that the cashier has not been told of yet.
    const std::vector<SetAsideRow>& setAside() const { return m_setAside; }
    const std::optional<AppError>& error() const { return m_error; }
    const std::optional<QString>& notice() const { return m_notice; }

    // The error as an AppException, none when there is no error or it is of another kind.
    std::optional<AppException> appError() const;
    // The configuration id of the loaded point of sale.
    std::optional<int64_t> configId() const;

    // Selling is possible: phase pos with an open session and a login number.
    bool canSell() const;
    // The logged-in employee's role decides; without one, the server user's point-of-sale manager flag.
    bool isManager() const;
    // The employee's name, else the server user's, else the login.
    QString cashierName() const;

private:
    AppPhase m_phase = AppPhase::starting;
    bool m_online = false;
    bool m_busy = false;
    QString m_serverUrl;
    QString m_database;
    QString m_login;
    QString m_authMethod = QStringLiteral("api_key");
    bool m_rememberSecret = false;
    std::optional<Json> m_serverInfo;
    std::vector<Json> m_configs;
    BootPtr m_boot;
    std::optional<SessionInfo> m_session;
    std::optional<int64_t> m_loginNumber;
    std::optional<EmployeeInfo> m_employee;
    std::optional<Catalog> m_catalog;
    QList<Partner> m_partners;
    StockTable m_stock;
    std::optional<SyncProgress> m_syncProgress;
    std::optional<QDateTime> m_lastSync;
    int64_t m_pendingCount = 0;
    int64_t m_conflictCount = 0;
    std::vector<SetAsideRow> m_setAside;
    std::optional<AppError> m_error;
    std::optional<QString> m_notice;
};

}  // namespace corvel
