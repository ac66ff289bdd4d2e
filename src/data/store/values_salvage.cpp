#include "data/store/values_salvage.h"

#include <algorithm>
#include <map>
#include <optional>

#include "core/db_error.h"
#include "data/store/login_ownership.h"
#include "data/store/restore_carry_over.h"
#include "data/store/sqlite_connection.h"
#include "data/store/table_remake.h"

namespace corvel {

namespace {

bool isCorrupt(const DbError& error) {
    return error.primaryCode() == DbError::kCorrupt;
}

}  // namespace

ValuesSalvage::Result ValuesSalvage::run(SqliteConnection& c) {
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
    if (!whole) {
        // The key index names the rows past the damage; each is then read on its own, through whatever pages lead
        // to it.
        std::vector<std::string> keys;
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
    const std::string unvouched = RestoreCarryOver::kUnvouchedKey;
    const std::string others = LoginOwnership::kOthersPrefix;
    // A restore's mark that its numbers are not vouched for, lost or perhaps lost, is set again: numbering offline
    // under a login number nothing vouches for could give a number twice. So is a lost list of another
    // workstation's login numbers: without it, one of them could be taken for this workstation's.
    const bool marksLost = std::any_of(result.lost.begin(), result.lost.end(), [&](const std::string& key) {
        return key == unvouched || key.compare(0, others.size(), others) == 0;
    });
    result.unvouched = !kept.count(unvouched) && (!result.keysKnown || marksLost);
    TableRemake::remake(c, "kv");
    c.transaction([&] {
        for (const auto& [key, value] : kept) {
            c.execute("INSERT INTO kv (key, value) VALUES (?, ?)", {key, value});
        }
        if (result.unvouched) {
            c.execute("INSERT INTO kv (key, value) VALUES (?, ?)",
                      {unvouched, std::string("its record was on a damaged page")});
        }
    });
    result.remade = true;
    result.kept = static_cast<int>(kept.size());
    return result;
}

}  // namespace corvel
