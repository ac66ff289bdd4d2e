/*
 * Decides who may validate a guarded action and runs the attempts, with no widget involved. The
 * constructor fixes the managers and the password hash, and form() follows from these two.
 * validate() then checks the secret through the functions in Checks, which may suspend; m_busy
 * keeps a second attempt out meanwhile, and m_closed makes a late answer count for nothing.
 */
#include "ui/screens/common/manager_validation.h"

#include <qcoro/qcorofuture.h>

#include <QtConcurrent/QtConcurrentRun>

#include "core/logger.h"
#include "core/pin_cache.h"
#include "data/models/pos_bootstrap.h"

namespace corvel {

ManagerValidation::ManagerValidation(Perm perm, const PosBootstrap* boot, const PermissionTable& table, Checks checks,
                                     Logger& logger)
    : m_perm(perm),
      m_managers(managersFor(perm, boot, table)),
      m_passwordHash(settingsPassword(boot)),
      m_checks(std::move(checks)),
      m_logger(logger) {
    // With a single manager there is nothing to pick, so the PIN can be typed straight away.
    if (m_managers.size() == 1) {
        m_chosen = 0;
    }
}

std::vector<EmployeeInfo> ManagerValidation::managersFor(Perm perm, const PosBootstrap* boot,
                                                         const PermissionTable& table) {
    std::vector<EmployeeInfo> managers;
    // allows(perm, true) asks about a manager: if even a manager may not do the action, there is
    // nobody to offer.
    if (boot == nullptr || !boot->config().hrEnabled() || !table.allows(perm, true)) {
        return managers;
    }
    for (const EmployeeInfo& employee : boot->employees()) {
        if (employee.role() == QLatin1String("manager")) {
            managers.push_back(employee);
        }
    }
    return managers;
}

std::optional<QString> ManagerValidation::settingsPassword(const PosBootstrap* boot) {
    if (boot == nullptr) {
        return std::nullopt;
    }
    const QString hash = boot->config().settingsPasswordHash();
    return hash.isEmpty() ? std::nullopt : std::optional<QString>(hash);
}

QCoro::Task<bool> ManagerValidation::verifyPasswordInBackground(QString text, QString hash, Logger& logger) {
    // The worker gets its own copies of both texts. An exception becomes -1, which keeps a hash
    // that cannot be read (-1) apart from a wrong password (0) until the log line below; the
    // caller gets false for both.
    QFuture<int> check = QtConcurrent::run([text, hash]() -> int {
        try {
            return PinCache::verify(text, hash) ? 1 : 0;
        } catch (...) {
            return -1;
        }
    });
    const int verdict = co_await check;
    if (verdict < 0) {
        logger.warning(QStringLiteral("Settings password hash unreadable"));
    }
    co_return verdict == 1;
}

// Managers come before the settings password: the password form appears only when no manager can
// be offered.
ManagerValidation::Form ManagerValidation::form() const {
    if (!m_managers.empty()) {
        return Form::pin;
    }
    return m_passwordHash ? Form::password : Form::none;
}

bool ManagerValidation::canPress() const {
    if (m_busy || form() == Form::none) {
        return false;
    }
    return form() != Form::pin || m_chosen.has_value();
}

QCoro::Task<bool> ManagerValidation::validate(std::shared_ptr<ManagerValidation> self) {
    if (self->m_busy || self->m_closed) {
        co_return false;
    }
    // Set before the first co_await, so an Enter pressed during the check finds the model busy and
    // returns false.
    self->m_busy = true;
    self->m_error.reset();
    // Copied because setText() can change m_text while the check is waiting.
    const QString typed = self->m_text;
    std::optional<EmployeeInfo> manager;
    // The index comes from outside and is checked against the list: with two managers, -1 or 2
    // leaves manager empty.
    if (self->m_chosen && *self->m_chosen >= 0 && *self->m_chosen < static_cast<int>(self->m_managers.size())) {
        manager = self->m_managers[static_cast<size_t>(*self->m_chosen)];
    }
    bool passed = false;
    std::optional<PinRefusal> failure;
    if (!manager) {
        if (self->m_passwordHash) {
            const QString hash = *self->m_passwordHash;
            passed = co_await self->m_checks.verifyPassword(typed, hash);
            if (!passed) {
                failure = PinRefusal(PinCache::readable(hash) ? QStringLiteral("settings.password_wrong")
                                                              : QStringLiteral("settings.password_unreadable"));
            }
        }
    } else {
        try {
            const EmployeeInfo chosen = *manager;
            const std::optional<PinRefusal> refusal = co_await self->m_checks.verifyPin(chosen, typed);
            passed = !refusal.has_value();
            failure = refusal;
        } catch (const AppException& error) {
            failure = PinRefusal(error);
        } catch (const std::exception& error) {
            failure =
                PinRefusal(AppException(QString::fromLatin1(ErrorCode::serverError), QString::fromUtf8(error.what())));
        }
    }
    // The dialog went away during the check: even a right secret then validates nothing and is not
    // logged.
    if (self->m_closed) {
        co_return false;
    }
    // m_busy stays set after a success, so the same model cannot validate a second time.
    if (passed) {
        QString validator = QStringLiteral("settings password");
        if (manager) {
            const auto name = manager->data().find("name");
            validator = name != manager->data().end() && name->is_string()
                            ? QString::fromStdString(name->get<std::string>())
                            : QString();
        }
        self->m_logger.info(QStringLiteral("Action \"%1\" validated by %2")
                                .arg(QString::fromUtf8(PermInfo::key(self->m_perm)), validator));
        co_return true;
    }
    // A refusal frees the model for another try and empties the secret, which has to be typed
    // again in full.
    self->m_busy = false;
    self->m_text.clear();
    self->m_error = failure;
    co_return false;
}

}  // namespace corvel
