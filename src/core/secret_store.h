#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

namespace corvel {

// Where the saved connection is kept: text values by key. WindowsSecretStore is the application's; tests use an
// in-memory one.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The text stored under the key, or none.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Stores the text; a failed save raises.
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removes the key; nothing happens when it is absent.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

}  // namespace corvel
