#pragma once

#include <QByteArray>
#include <QString>

namespace corvel {

// Files that only their owner may read or write (mode 0600). Every failure raises FileSystemError.
class PrivateFile {
public:
    // Writes `path` + ".tmp", flushes it to disk and renames it over `path`, so a crash leaves either the old file
    // or the new one, never a mix.
    static void writeAtomically(const QString& path, const QByteArray& bytes);
    // Creates `path` with the bytes unless it exists already; returns false when another writer got there first.
    static bool createExclusive(const QString& path, const QByteArray& bytes);
    static QByteArray readAll(const QString& path);
    // Renames `from` to `to`, replacing `to`.
    static void replace(const QString& from, const QString& to);
    // Takes away any access of the group and of others.
    static void restrictToOwner(const QString& path);
};

}  // namespace corvel
