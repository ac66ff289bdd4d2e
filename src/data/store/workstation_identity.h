#pragma once

#include <QString>
#include <optional>

namespace corvel {

// This workstation's identity: a random uuid made at its first start and kept in its own file beside the database
// ("workstation.id"), never inside it. A restore replaces the database, never this file, so no backup can give a
// workstation another's identity; a new machine that restores a failed one's backup keeps its own. The database
// names the workstation whose login numbers it keeps (see LoginOwnership), so a backup knows whose it is.
class WorkstationIdentity {
public:
    static constexpr const char* kFileName = "workstation.id";

    struct Made {
        QString id;
        bool created = false;
        // A file that held no identity was set aside under this name before a new one was made.
        QString setAside;
    };

    // The identity kept in the folder, made (atomically, readable by its owner only) when there is none. Raises
    // when it cannot be written.
    static Made ensure(const QString& supportDir);
    // The identity kept in the folder; none when there is none that reads.
    static std::optional<QString> read(const QString& supportDir);
    // The folder's identity for a database path in it.
    static std::optional<QString> readBeside(const QString& databasePath);
    static bool isIdentity(const QString& text);
};

}  // namespace corvel
