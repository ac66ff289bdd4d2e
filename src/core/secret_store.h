#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

namespace corvel {

// Where the saved connection is kept: text values by key. WindowsSecretStore is the application's; tests use an
// in-memory one.
class SecretStore {
public:
    // What went wrong reading the saved connection, for the cashier to hear once.
    enum class Trouble {
        none,
        // The file could not be read and was set aside: the saved connection is gone from this screen.
        setAside,
        // The file could not be read this time (a failure of the disk or of its key); it is tried again.
        unreadable,
    };

    virtual ~SecretStore() = default;
    // The trouble met since the last call, then none until another.
    virtual Trouble takeTrouble() { return Trouble::none; }
    // The text stored under the key, or none.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Stores the text; a failed save raises.
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removes the key; nothing happens when it is absent.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

}  // namespace corvel
