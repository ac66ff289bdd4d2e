#include "data/store/journal_salvage.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "data/store/sqlite_connection.h"
#include "data/store/table_remake.h"

namespace corvel {

namespace {

// A name beside the database no other file takes: the damaged file and its log are copied there as they are.
std::filesystem::path keptCopy(const std::filesystem::path& database, const char* what, const QDateTime& localTime) {
    const std::string stem = database.string() + "." + what + "-damaged-" +
                             localTime.toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    std::filesystem::path candidate(stem);
    for (int n = 2; std::filesystem::exists(candidate); ++n) {
        candidate = std::filesystem::path(stem + "-" + std::to_string(n));
    }
    return candidate;
}

std::optional<std::string> pendingCopy(SqliteConnection& c) {
    const SqlRows pending = c.query("SELECT value FROM kv WHERE key = ?", {std::string(JournalSalvage::kPendingKey)});
    return pending.empty() ? std::nullopt : pending.front().at(0).toText();
}

// The numbering damaged with the journal is made anew too: the carry raises it again above every number the kept copy
// holds, and could write no sale into the journal while it stood.
void remakeDamagedNumbering(SqliteConnection& c) {
    if (TableRemake::damaged(c, "sequences")) {
        TableRemake::remake(c, "sequences");
    }
}

// The sales of a kept copy carried into the journal made anew; a copy taken away since is told, never waited for.
RestoreCarryOver::Result carryFrom(SqliteConnection& c, const std::string& kept, const QString& identity) {
    remakeDamagedNumbering(c);
    if (std::filesystem::exists(std::filesystem::path(kept))) {
        return RestoreCarryOver::carry(QString::fromStdString(c.path()), QString::fromStdString(kept), identity);
    }
    RestoreCarryOver::Result gone;
    gone.numbersKnown = false;
    gone.problem = QStringLiteral("the kept file ") + QString::fromStdString(kept) + QStringLiteral(" is gone; ");
    return gone;
}

}  // namespace

QString JournalSalvage::keepCopy(SqliteConnection& c, const char* what, const QDateTime& localTime) {
    // The log emptied into the file when it can be; what stays in it is copied with it, and read with it.
    try {
        c.query("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const std::exception&) {
    }
    const std::filesystem::path database(c.path());
    const std::filesystem::path kept = keptCopy(database, what, localTime);
    std::error_code failed;
    std::filesystem::copy_file(database, kept, failed);
    const std::filesystem::path log(c.path() + "-wal");
    if (!failed && std::filesystem::exists(log)) {
        std::filesystem::copy_file(log, std::filesystem::path(kept.string() + "-wal"), failed);
    }
    if (failed) {
        throw std::runtime_error("the damaged file could not be copied aside: " + failed.message());
    }
    return QString::fromStdString(kept.string());
}

JournalSalvage::Result JournalSalvage::resume(SqliteConnection& c, const QString& identity) {
    Result result;
    const std::optional<std::string> kept = pendingCopy(c);
    if (!kept) {
        return result;
    }
    result.keptAs = QString::fromStdString(*kept);
    result.carried = carryFrom(c, *kept, identity);
    c.execute("DELETE FROM kv WHERE key = ?", {std::string(kPendingKey)});
    result.remade = true;
    return result;
}

JournalSalvage::Result JournalSalvage::run(SqliteConnection& c, const QString& identity, const QDateTime& localTime) {
    if (!TableRemake::damaged(c, "orders")) {
        return resume(c, identity);
    }
    Result result;
    // A salvage a kill interrupted left its sales in its own copy, not in this file: they are carried too.
    const std::optional<std::string> interrupted = pendingCopy(c);
    const std::filesystem::path kept(keepCopy(c, "journal", localTime).toStdString());
    result.keptAs = QString::fromStdString(kept.string());
    // Named before the table is emptied: a kill before the sales are back in it leaves the start the way to them.
    c.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)", {std::string(kPendingKey), kept.string()});
    TableRemake::remake(c, "orders");
    remakeDamagedNumbering(c);
    // The earlier copy first: the carts and held sales of the newer one are what the till had last.
    RestoreCarryOver::Result earlier;
    if (interrupted && *interrupted != kept.string()) {
        earlier = carryFrom(c, *interrupted, identity);
    }
    result.carried = RestoreCarryOver::carry(QString::fromStdString(c.path()), result.keptAs, identity);
    result.carried.carried += earlier.carried;
    result.carried.carriedFromPages += earlier.carriedFromPages;
    result.carried.unread += earlier.unread;
    result.carried.numbersKnown = result.carried.numbersKnown && earlier.numbersKnown;
    result.carried.problem += earlier.problem;
    c.execute("DELETE FROM kv WHERE key = ?", {std::string(kPendingKey)});
    result.remade = true;
    return result;
}

}  // namespace corvel
