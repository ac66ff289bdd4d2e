#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/app_exception.h"

namespace corvel {

// One step of a synchronisation as the synchronisation screen shows it: the phase ("bootstrap", "products",
// "images", "stock", "partners", "done" or "error"), the items handled so far and the items expected (0 when not
// counted), and the failure in phase "error".
class SyncProgress {
public:
    SyncProgress(QString phase, int64_t done, int64_t total, std::optional<AppException> error = std::nullopt)
        : m_phase(std::move(phase)), m_done(done), m_total(total), m_error(std::move(error)) {}

    const QString& phase() const { return m_phase; }
    int64_t done() const { return m_done; }
    int64_t total() const { return m_total; }
    const std::optional<AppException>& error() const { return m_error; }

    bool operator==(const SyncProgress& other) const;
    // "phase done/total", and the error code in phase "error"; for logs and test messages.
    QString toString() const;

private:
    QString m_phase;
    int64_t m_done;
    int64_t m_total;
    std::optional<AppException> m_error;
};

using SyncProgressCallback = std::function<void(const SyncProgress&)>;

}  // namespace corvel
