/*
 * Derives each new application state from the current one and answers questions that depend on
 * several fields at once. copyWith copies the whole state and lays the requested changes over the
 * copy, so a holder of the old state sees no difference. The queries below it only read members,
 * and fall back from one source to the next when a part is absent.
 */
#include "state/app_state.h"

namespace corvel {

namespace {

template <typename T>
void take(T& field, const std::optional<T>& change) {
    if (change) {
        field = *change;
    }
}

}  // namespace

AppState AppState::copyWith(const Changes& changes) const {
    AppState next = *this;
    take(next.m_phase, changes.phase);
    take(next.m_online, changes.online);
    take(next.m_busy, changes.busy);
    take(next.m_serverUrl, changes.serverUrl);
    take(next.m_database, changes.database);
    take(next.m_login, changes.login);
    take(next.m_authMethod, changes.authMethod);
    take(next.m_rememberSecret, changes.rememberSecret);
    // The field is itself an optional, so take cannot deduce one T for both arguments; a plain
    // assignment keeps the same rule, empty means unchanged.
    if (changes.serverInfo) {
        next.m_serverInfo = changes.serverInfo;
    }
    take(next.m_configs, changes.configs);
    if (changes.boot) {
        next.m_boot = changes.boot;
    }
    next.m_session = changes.session.applyTo(m_session);
    next.m_loginNumber = changes.loginNumber.applyTo(m_loginNumber);
    next.m_employee = changes.employee.applyTo(m_employee);
    if (changes.catalog) {
        next.m_catalog = changes.catalog;
    }
    take(next.m_partners, changes.partners);
    take(next.m_stock, changes.stock);
    next.m_syncProgress = changes.syncProgress.applyTo(m_syncProgress);
    if (changes.lastSync) {
        next.m_lastSync = changes.lastSync;
    }
    take(next.m_pendingCount, changes.pendingCount);
    take(next.m_conflictCount, changes.conflictCount);
    take(next.m_setAside, changes.setAside);
    next.m_error = changes.error.applyTo(m_error);
    next.m_notice = changes.notice.applyTo(m_notice);
    return next;
}

std::optional<AppException> AppState::appError() const {
    // Both levels are tested because the optional may hold a null exception_ptr, and rethrowing a
    // null one is undefined behaviour.
    if (!m_error || !*m_error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(*m_error);
    } catch (const AppException& e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<int64_t> AppState::configId() const {
    if (!m_boot) {
        return std::nullopt;
    }
    return m_boot->config().id();
}

bool AppState::canSell() const {
    return m_phase == AppPhase::pos && m_session && m_session->isOpen() && m_loginNumber.has_value();
}

bool AppState::isManager() const {
    // A logged-in employee settles the answer alone: with another role the result is false, even
    // if the server user is a manager.
    if (m_employee) {
        return m_employee->role() == QStringLiteral("manager");
    }
    return m_boot && m_boot->user().isPosManager();
}

QString AppState::cashierName() const {
    if (m_employee) {
        return m_employee->name();
    }
    if (m_boot) {
        return m_boot->user().name();
    }
    return m_login;
}

}  // namespace corvel
