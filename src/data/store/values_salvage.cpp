#include "data/store/values_salvage.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "core/db_error.h"
#include "data/store/database_pages.h"
#include "data/store/journal_salvage.h"
#include "data/store/login_ownership.h"
#include "data/store/lost_owed.h"
#include "data/store/restore_carry_over.h"
#include "data/store/sqlite_connection.h"
#include "data/store/table_remake.h"

namespace corvel {

namespace {

bool isCorrupt(const DbError& error) {
    return error.primaryCode() == DbError::kCorrupt;
}

// Every value whole on a page of the file, read past the tree that no longer leads to it. The write-ahead log is
// emptied into the file first: a page read from the file while a newer copy of it waits in the log would give a
// value that was since replaced. Keys with two values on the pages (a copy left behind) are none of them.
std::map<std::string, std::optional<std::string>> valuesOnPages(SqliteConnection& c) {
    std::map<std::string, std::optional<std::string>> found;
    const SqlRows checkpoint = c.query("PRAGMA wal_checkpoint(TRUNCATE)");
    if (checkpoint.empty() || checkpoint.front().at(0).toInteger() != std::optional<int64_t>(0)) {
        return found;
    }
    // The one table of two text columns. A torn page gives none of its values: one of them could be of a write
    // the page did not keep.
    using Kind = DatabasePages::Kind;
    const auto isValue = [](const std::vector<Kind>& columns) {
        return columns.size() == 2 && columns[0] == Kind::text && columns[1] == Kind::text;
    };
    for (DatabasePages::Row& row : DatabasePages::tableRows(c.path(), isValue, DatabasePages::TornPage::nothing).rows) {
        std::string key = *row.values[0].toText();
        std::string value = *row.values[1].toText();
        const auto [at, added] = found.emplace(std::move(key), value);
        if (!added && at->second != value) {
            at->second.reset();
        }
    }
    return found;
}

}  // namespace

ValuesSalvage::Result ValuesSalvage::run(SqliteConnection& c, const QDateTime& localTime) {
    Result result;
    if (!TableRemake::damaged(c, "kv")) {
        return result;
    }
    std::map<std::string, std::string> kept;
    // The table's own pages in order, up to the first that fails.
    bool whole = true;
    try {
        c.forEachRow("SELECT key, value FROM kv NOT INDEXED", {}, [&kept](SqlRow&& row) {
            const std::optional<std::string> key = row.at(0).toText();
            if (key) {
                kept[*key] = row.at(1).toText().value_or(std::string());
            }
        });
    } catch (const DbError& error) {
        if (!isCorrupt(error)) {
            throw;
        }
        whole = false;
    }
    std::vector<std::string> keys;
    if (!whole) {
        // The key index names the rows past the damage; each is then read on its own, through whatever pages lead
        // to it.
        try {
            c.forEachFirstText("SELECT key FROM kv INDEXED BY sqlite_autoindex_kv_1 ORDER BY key", {},
                               [&keys](std::optional<std::string_view> key) {
                                   if (key) {
                                       keys.emplace_back(*key);
                                   }
                               });
        } catch (const DbError& error) {
            if (!isCorrupt(error)) {
                throw;
            }
            result.keysKnown = false;
        }
        for (const std::string& key : keys) {
            if (kept.count(key)) {
                continue;
            }
            try {
                const SqlRows rows = c.query("SELECT value FROM kv WHERE key = ?", {key});
                if (!rows.empty()) {
                    kept[key] = rows.front().at(0).toText().value_or(std::string());
                }
            } catch (const DbError& error) {
                if (!isCorrupt(error)) {
                    throw;
                }
                result.lost.push_back(key);
            }
        }
    }
    if (!whole) {
        // What the tree no longer leads to may still lie whole on its page. A key the index no longer lists (when
        // it could be read) was deleted: its page is a leftover, not the table.
        const std::set<std::string> listed(keys.begin(), keys.end());
        for (auto& [key, value] : valuesOnPages(c)) {
            if (kept.count(key) || (result.keysKnown && !listed.count(key))) {
                continue;
            }
            const auto lost = std::find(result.lost.begin(), result.lost.end(), key);
            if (!value) {
                if (lost == result.lost.end()) {
                    result.lost.push_back(key);
                }
                continue;
            }
            kept[key] = std::move(*value);
            ++result.fromPages;
            if (lost != result.lost.end()) {
                result.lost.erase(lost);
            }
        }
    }
    const std::string unvouched = RestoreCarryOver::kUnvouchedKey;
    const std::string others = LoginOwnership::kOthersPrefix;
    // A restore's mark that its numbers are not vouched for, lost or perhaps lost, is set again: numbering offline
    // under a login number nothing vouches for could give a number twice. So is a lost list of another
    // workstation's login numbers: without it, one of them could be taken for this workstation's.
    const bool marksLost = std::any_of(result.lost.begin(), result.lost.end(), [&](const std::string& key) {
        return key == unvouched || key.compare(0, others.size(), others) == 0;
    });
    result.unvouched = !kept.count(unvouched) && (!result.keysKnown || marksLost);
    LostOwed::Mark mark;
    for (const std::string& key : result.lost) {
        if (LostOwed::owes(key)) {
            mark.values.push_back(key);
        }
    }
    mark.valuesUnknown = !result.keysKnown;
    if (!result.lost.empty() || !result.keysKnown) {
        // What was lost may still lie in the file for support to find: it is kept as it is before the table is
        // made anew.
        result.keptAs = JournalSalvage::keepCopy(c, "values", localTime);
        mark.kept = result.keptAs.toStdString();
    }
    result.debtsLost = !mark.empty();
    TableRemake::remake(c, "kv");
    c.transaction([&] {
        for (const auto& [key, value] : kept) {
            c.execute("INSERT INTO kv (key, value) VALUES (?, ?)", {key, value});
        }
        if (result.unvouched) {
            c.execute("INSERT INTO kv (key, value) VALUES (?, ?)",
                      {unvouched, std::string("its record was on a damaged page")});
        }
        LostOwed::write(c, mark);
    });
    result.remade = true;
    result.kept = static_cast<int>(kept.size());
    return result;
}

}  // namespace corvel
