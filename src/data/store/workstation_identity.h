#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace corvel {

// This workstation's identity: a random uuid made at its first start and kept in its own file beside the database
// ("workstation.id"), never inside it. A restore replaces the database, never this file, so no backup can give a
// workstation another's identity; a new machine that restores a failed one's backup keeps its own. The database
// names the workstation whose login numbers it keeps (see LoginOwnership), so a backup knows whose it is.
//
// The file also names, hashed, the place it was made for: the machine's id, the folder's path and the folder's
// inode. A copy of the whole folder (on another machine, or beside the original) carries the file but not its place:
// started there, it is given an identity of its own, so that it never numbers sales under the original's login
// numbers. A folder moved on its machine is told the same way: one new login number is all it costs.
class WorkstationIdentity {
public:
    static constexpr const char* kFileName = "workstation.id";

    // What a copy of the folder cannot carry.
    struct Place {
        QString machine;
        QString folder;
        uint64_t inode = 0;
    };
    // The machine's own id (the system's machine id); empty when it has none.
    static QString systemMachineId();
    // The folder's place on the machine of that id.
    static Place placeOf(const QString& supportDir, const QString& machineId);

    enum class Origin {
        here,           // the file was made for this place, or before files named their place
        otherMachine,   // made on another machine: the folder was copied there
        otherFolder     // made on this machine for another folder: copied beside it, or moved
    };

    struct Made {
        QString id;
        bool created = false;
        // A file that held no identity was set aside under this name before a new one was made.
        QString setAside;
        // Where the identity found in the folder was made; not here: it was given up (previous) for a new one.
        Origin origin = Origin::here;
        QString previous;
        // The file of an earlier version, which named no place, now names this one.
        bool bound = false;
    };

    // The identity kept in the folder for this place, made (atomically, readable by its owner only) when there is
    // none or the one there was made for another place. Raises when it cannot be written.
    static Made ensure(const QString& supportDir, const Place& place);
    static Made ensure(const QString& supportDir);
    // The identity kept in the folder, wherever it was made; none when there is none that reads.
    static std::optional<QString> read(const QString& supportDir);
    // The folder's identity for a database path in it.
    static std::optional<QString> readBeside(const QString& databasePath);
    static bool isIdentity(const QString& text);
};

}  // namespace corvel
