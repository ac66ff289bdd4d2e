#include "data/store/journal_salvage.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "data/store/sqlite_connection.h"
#include "data/store/table_remake.h"

namespace corvel {

namespace {

// A name beside the database no other file takes: the damaged file and its log are copied there as they are.
std::filesystem::path keptCopy(const std::filesystem::path& database, const QDateTime& localTime) {
    const std::string stem =
        database.string() + ".journal-damaged-" + localTime.toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    std::filesystem::path candidate(stem);
    for (int n = 2; std::filesystem::exists(candidate); ++n) {
        candidate = std::filesystem::path(stem + "-" + std::to_string(n));
    }
    return candidate;
}

}  // namespace

JournalSalvage::Result JournalSalvage::run(SqliteConnection& c, const QString& identity, const QDateTime& localTime) {
    Result result;
    if (!TableRemake::damaged(c, "orders")) {
        return result;
    }
    // The log emptied into the file when it can be; what stays in it is copied with it, and read with it.
    try {
        c.query("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const std::exception&) {
    }
    const std::filesystem::path database(c.path());
    const std::filesystem::path kept = keptCopy(database, localTime);
    std::error_code failed;
    std::filesystem::copy_file(database, kept, failed);
    const std::filesystem::path log(c.path() + "-wal");
    if (!failed && std::filesystem::exists(log)) {
        std::filesystem::copy_file(log, std::filesystem::path(kept.string() + "-wal"), failed);
    }
    if (failed) {
        // Without the copy, making the table anew would lose what only it holds.
        throw std::runtime_error("the damaged file could not be copied aside: " + failed.message());
    }
    result.keptAs = QString::fromStdString(kept.string());
    TableRemake::remake(c, "orders");
    result.carried = RestoreCarryOver::carry(QString::fromStdString(c.path()), result.keptAs, identity);
    result.remade = true;
    return result;
}

}  // namespace corvel
