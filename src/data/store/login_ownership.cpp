/*
 * Tells which login numbers in a database file are this workstation's and which are another's, and
 * takes the file over when it names someone else. claim compares the owner entry with the given
 * identity; for a file that is not this workstation's, traces gathers login numbers from sales,
 * sequences and kv entries, writeOthers saves them as lists by session, and the saved login
 * numbers are deleted. The kv table is the state these methods share, so traces has to read its
 * entries before claim replaces them.
 */
#include "data/store/login_ownership.h"

#include <charconv>
#include <limits>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/json_text.h"
#include "data/store/receipt_reference.h"
#include "data/store/restore_carry_over.h"
#include "data/store/sqlite_connection.h"

namespace corvel {

namespace {

// The server keeps login numbers in 32-bit integers.
constexpr int64_t kMaxLogin = std::numeric_limits<int32_t>::max();

// The whole text must be the number: "12" gives 12, while "", " 12", "12a" and a value past 64
// bits give none. A minus sign is accepted, so callers check the range themselves.
std::optional<int64_t> wholeNumber(std::string_view text) {
    int64_t value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || stop != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool isLogin(int64_t login) {
    return login >= 1 && login <= kMaxLogin;
}

// The range is checked before the map is indexed, so a bad session or login leaves no empty set
// behind.
void note(LoginOwnership::Logins& logins, int64_t session, int64_t login) {
    if (session >= 1 && isLogin(login)) {
        logins[session].insert(login);
    }
}

// The session a key of that prefix belongs to.
std::optional<int64_t> sessionOfKey(std::string_view key, std::string_view prefix) {
    if (key.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    // The GLOB patterns in saved and others only ask for a digit first, so "login_number.5x" gets
    // this far and is refused here; "login_number.0" is refused just below.
    const std::optional<int64_t> session = wholeNumber(key.substr(prefix.size()));
    if (!session || *session < 1) {
        return std::nullopt;
    }
    return *session;
}

// Runs the reading; on a failure, says what could not be read.
template <typename Read>
bool readWhole(std::string& problem, const char* what, Read read) {
    try {
        read();
        return true;
    } catch (const std::exception& error) {
        // Failures add up in one text, so several parts can be named. What read had already stored
        // before it threw stays with the caller.
        problem += std::string(what) + ": " + error.what() + "; ";
        return false;
    }
}

// Text that is not a JSON array gives an empty set, and entries that are not whole numbers in
// range are skipped: [3, "4", 0, 8] gives 3 and 8.
std::set<int64_t> loginList(std::string_view text) {
    std::set<int64_t> logins;
    const std::optional<Json> value = JsonText::parse(text);
    if (value && value->is_array()) {
        for (const Json& entry : *value) {
            if (entry.is_number_integer() && isLogin(entry.get<int64_t>())) {
                logins.insert(entry.get<int64_t>());
            }
        }
    }
    return logins;
}

}  // namespace

std::string LoginOwnership::othersKey(int64_t session) {
    return kOthersPrefix + std::to_string(session);
}

std::optional<std::string> LoginOwnership::owner(SqliteConnection& c) {
    const SqlRows rows = c.query("SELECT value FROM kv WHERE key = ?", {std::string(kOwnerKey)});
    return rows.empty() ? std::nullopt : rows.front().at(0).toText();
}

std::map<int64_t, int64_t> LoginOwnership::saved(SqliteConnection& c) {
    std::map<int64_t, int64_t> logins;
    c.forEachStep("SELECT key, value FROM kv WHERE key GLOB 'login_number.[0-9]*'", {}, [&](const SqlStep& row) {
        const std::optional<std::string_view> key = row.text(0);
        const std::optional<std::string_view> value = row.text(1);
        if (!key || !value) {
            return;
        }
        const std::optional<int64_t> session = sessionOfKey(*key, kLoginPrefix);
        const std::optional<int64_t> login = wholeNumber(*value);
        if (session && login && isLogin(*login)) {
            logins.insert_or_assign(*session, *login);
        }
    });
    return logins;
}

LoginOwnership::Logins LoginOwnership::others(SqliteConnection& c) {
    Logins logins;
    c.forEachStep("SELECT key, value FROM kv WHERE key GLOB 'logins_of_others.[0-9]*'", {}, [&](const SqlStep& row) {
        const std::optional<std::string_view> key = row.text(0);
        const std::optional<std::string_view> value = row.text(1);
        const std::optional<int64_t> session = key ? sessionOfKey(*key, kOthersPrefix) : std::nullopt;
        if (session && value) {
            for (const int64_t login : loginList(*value)) {
                logins[*session].insert(login);
            }
        }
    });
    return logins;
}

// A list that does not parse looks the same as no list: both give an empty set.
std::set<int64_t> LoginOwnership::othersOf(SqliteConnection& c, int64_t session) {
    const SqlRows rows = c.query("SELECT value FROM kv WHERE key = ?", {othersKey(session)});
    const std::optional<std::string> text = rows.empty() ? std::nullopt : rows.front().at(0).toText();
    return text ? loginList(*text) : std::set<int64_t>();
}

LoginOwnership::Logins LoginOwnership::traces(SqliteConnection& c, std::string& problem) {
    Logins logins;
    // The journal's references from their index first (it reads no row), else from the rows.
    std::vector<std::pair<int64_t, int64_t>> unread;  // rowid, session of sales whose reference gives no numbers
    // Gathers into found and left, and hands them over only after the last row: when the index
    // fails halfway, the second reading starts from nothing and no sale is queued twice.
    const auto readReferences = [&](const char* sql) {
        Logins found;
        std::vector<std::pair<int64_t, int64_t>> left;
        c.forEachStep(sql, {}, [&](const SqlStep& row) {
            const std::optional<int64_t> session = row.integer(0);
            const std::optional<std::string_view> reference = row.text(1);
            const std::optional<ReceiptReference> read = reference ? ReceiptReference::read(*reference) : std::nullopt;
            if (read) {
                note(found, read->session, read->login);
            } else if (const std::optional<int64_t> rowid = row.integer(2); rowid && session) {
                left.emplace_back(*rowid, *session);
            }
        });
        for (const auto& [session, set] : found) {
            logins[session].insert(set.begin(), set.end());
        }
        unread = std::move(left);
    };
    // The second reading runs only when the first fails; NOT INDEXED then makes SQLite go through
    // the table itself instead of the index that did not read.
    const bool references =
        readWhole(
            problem, "journal index",
            [&] { readReferences("SELECT session_id, reference, rowid FROM orders INDEXED BY orders_session"); }) ||
        readWhole(problem, "journal references",
                  [&] { readReferences("SELECT session_id, reference, rowid FROM orders NOT INDEXED"); });
    if (references) {
        for (const auto& [rowid, session] : unread) {
            // One statement for each sale, so a payload that fails to read loses that sale's login
            // only. A payload that reads but holds no valid login adds nothing to problem.
            readWhole(problem, "journal payload", [&, rowid = rowid, session = session] {
                const SqlRows rows = c.query("SELECT payload FROM orders WHERE rowid = ?", {rowid});
                const std::optional<std::string> text = rows.empty() ? std::nullopt : rows.front().at(0).toText();
                const std::optional<Json> payload = text ? JsonText::parse(*text) : std::nullopt;
                if (payload && payload->is_object()) {
                    const auto login = payload->find("login_number");
                    if (login != payload->end() && login->is_number_integer()) {
                        note(logins, session, login->get<int64_t>());
                    }
                }
            });
        }
    }
    readWhole(problem, "sequences", [&] {
        c.forEachStep("SELECT session_id, login_number FROM sequences", {}, [&](const SqlStep& row) {
            const std::optional<int64_t> session = row.integer(0);
            const std::optional<int64_t> login = row.integer(1);
            if (session && login) {
                note(logins, *session, *login);
            }
        });
    });
    readWhole(problem, "login numbers", [&] {
        for (const auto& [session, login] : saved(c)) {
            note(logins, session, login);
        }
    });
    // The lists already in the file are taken in too, because writeOthers deletes them: without
    // this, a file that changes hands a second time would forget the logins listed the first time.
    readWhole(problem, "others' login numbers", [&] {
        for (const auto& [session, set] : others(c)) {
            logins[session].insert(set.begin(), set.end());
        }
    });
    return logins;
}

// Sessions missing from the given map lose their list. claim calls this inside its own
// transaction, so SqliteConnection::transaction has to accept nesting. A map of session 5 to {3,
// 8} is stored as [3,8] under "logins_of_others.5".
void LoginOwnership::writeOthers(SqliteConnection& c, const Logins& others) {
    c.transaction([&] {
        c.execute("DELETE FROM kv WHERE key GLOB 'logins_of_others.*'");
        for (const auto& [session, logins] : others) {
            if (logins.empty()) {
                continue;
            }
            Json list = Json::array();
            for (const int64_t login : logins) {
                list.push_back(login);
            }
            c.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)", {othersKey(session), list.dump()});
        }
    });
}

// A file already naming identity is left untouched. An unnamed one with unnamedIsOurs only gets
// the name; otherwise its logins are disowned first. Say another's file has "login_number.7" = 3
// and a sale whose reference gives session 7, login 4: afterwards "logins_of_others.7" lists 3 and
// 4, and "login_number.7" is gone.
LoginOwnership::Claim LoginOwnership::claim(SqliteConnection& c, const std::string& identity, bool unnamedIsOurs) {
    return c.transaction([&] {
        const std::optional<std::string> named = owner(c);
        if (named && *named == identity) {
            return Claim::ours;
        }
        Claim claim = Claim::named;
        if (named || !unnamedIsOurs) {
            std::string problem;
            // Must come before the two deletions that follow, which remove entries it reads.
            const Logins all = traces(c, problem);
            writeOthers(c, all);
            c.execute("DELETE FROM kv WHERE key GLOB 'login_number.*'");
            if (!problem.empty()) {
                // Another's login number may lie among what could not be read: no saved or journaled one is taken
                // for this workstation's until the server gives it one.
                c.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)",
                          {std::string(RestoreCarryOver::kUnvouchedKey), "another workstation's file: " + problem});
            }
            claim = Claim::disowned;
        }
        c.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)", {std::string(kOwnerKey), identity});
        return claim;
    });
}

}  // namespace corvel
