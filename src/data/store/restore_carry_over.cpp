#include "data/store/restore_carry_over.h"

#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db_error.h"
#include "core/json_text.h"
#include "data/store/receipt_reference.h"
#include "data/store/sqlite_connection.h"

namespace corvel {

namespace {

// The server keeps login and sequence numbers in 32-bit integers.
constexpr int64_t kMaxNumber = std::numeric_limits<int32_t>::max();
constexpr const char* kColumns =
    "uuid, config_id, session_id, created_at, payload, status, total, reference, offline, attempts, "
    "last_error_code, last_error, result, synced_at, receipt";

// Session and login number of a sale or a sequence row.
using Range = std::pair<int64_t, int64_t>;

struct Numbers {
    std::map<Range, int64_t> highest;

    void note(int64_t session, int64_t login, int64_t sequence) {
        if (session < 1 || login < 1 || login > kMaxNumber || sequence < 1 || sequence > kMaxNumber) {
            return;
        }
        int64_t& last = highest[{session, login}];
        last = std::max(last, sequence);
    }
};

std::optional<int64_t> wholeNumber(std::string_view text) {
    int64_t value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || stop != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The numbers of a sale's reference, when it gives them.
bool noteReference(Numbers& numbers, std::string_view reference) {
    const std::optional<ReceiptReference> read = ReceiptReference::read(reference);
    if (!read) {
        return false;
    }
    numbers.note(read->session, read->login, read->sequence);
    return true;
}

// The numbers a sale's payload carries, for a sale whose reference does not give them.
void notePayload(Numbers& numbers, int64_t session, const SqlValue& payload) {
    const std::optional<std::string> text = payload.toText();
    const std::optional<Json> value = text ? JsonText::parse(*text) : std::nullopt;
    if (!value || !value->is_object()) {
        return;
    }
    const auto login = value->find("login_number");
    const auto sequence = value->find("sequence_number");
    if (login != value->end() && sequence != value->end() && login->is_number_integer() &&
        sequence->is_number_integer()) {
        numbers.note(session, login->get<int64_t>(), sequence->get<int64_t>());
    }
}

// Runs the reading; false (with why in problem) when SQLite could not read it to its end.
template <typename Read>
bool readWhole(QString& problem, const char* what, Read read) {
    try {
        read();
        return true;
    } catch (const std::exception& error) {
        problem += QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromUtf8(error.what()) +
                   QStringLiteral("; ");
        return false;
    }
}

}  // namespace

RestoreCarryOver::Result RestoreCarryOver::carry(const QString& restoredPath, const QString& setAsidePath) {
    Result result;
    SqliteConnection restored(restoredPath.toStdString(), SqliteConnection::Mode::readWrite);
    std::set<std::string> present;
    restored.forEachStep("SELECT uuid FROM orders", {}, [&](const SqlStep& row) {
        if (const std::optional<std::string_view> uuid = row.text(0)) {
            present.emplace(*uuid);
        }
    });
    std::vector<std::vector<SqlValue>> sales;
    Numbers numbers;
    std::map<std::string, int64_t> logins;  // "login_number.<session>" -> the login number stored
    std::optional<SqliteConnection> aside;
    try {
        aside.emplace(setAsidePath.toStdString(), SqliteConnection::Mode::readOnlyAsItIs);
        aside->distrustSchema();
    } catch (const std::exception& error) {
        aside.reset();
        result.numbersKnown = false;
        result.problem = QStringLiteral("the set-aside database cannot be opened: ") + QString::fromUtf8(error.what());
    }
    if (aside) {
        SqliteConnection& c = *aside;
        // Every receipt number the set-aside journal gave, from the index of references first: its pages are not
        // the rows', so it often outlives a damaged page of them.
        const auto readReferences = [&](const char* sql) {
            Numbers found;
            c.forEachStep(sql, {}, [&](const SqlStep& row) {
                if (const std::optional<std::string_view> reference = row.text(0)) {
                    noteReference(found, *reference);
                }
            });
            for (const auto& [range, last] : found.highest) {
                numbers.note(range.first, range.second, last);
            }
        };
        result.numbersKnown =
            readWhole(result.problem, "journal index",
                      [&] { readReferences("SELECT reference FROM orders INDEXED BY orders_session"); }) ||
            readWhole(result.problem, "journal references",
                      [&] { readReferences("SELECT reference FROM orders NOT INDEXED"); });
        readWhole(result.problem, "sequences", [&] {
            c.forEachStep("SELECT session_id, login_number, last_seq FROM sequences", {}, [&](const SqlStep& row) {
                const std::optional<int64_t> session = row.integer(0);
                const std::optional<int64_t> login = row.integer(1);
                const std::optional<int64_t> last = row.integer(2);
                if (session && login && last) {
                    numbers.note(*session, *login, *last);
                }
            });
        });
        readWhole(result.problem, "login numbers", [&] {
            c.forEachStep("SELECT key, value FROM kv WHERE key GLOB 'login_number.[0-9]*'", {},
                          [&](const SqlStep& row) {
                              const std::optional<std::string_view> key = row.text(0);
                              const std::optional<std::string_view> value = row.text(1);
                              const std::optional<int64_t> login = value ? wholeNumber(*value) : std::nullopt;
                              if (key && login && *login >= 1 && *login <= kMaxNumber) {
                                  logins[std::string(*key)] = *login;
                              }
                          });
        });

        // The sales, one by one wherever the table and its indexes name them, so that a damaged page costs only
        // the sales on it.
        std::set<int64_t> rowIds;
        std::map<int64_t, std::string> uuidOf;  // from the index of uuids, for rows that cannot be read
        const auto collect = [&](const char* sql) {
            c.forEachStep(sql, {}, [&](const SqlStep& row) {
                if (const std::optional<int64_t> id = row.integer(0)) {
                    rowIds.insert(*id);
                }
            });
        };
        const bool wholeTable =
            readWhole(result.problem, "journal rows", [&] { collect("SELECT rowid FROM orders NOT INDEXED"); });
        bool listed = wholeTable;
        if (!wholeTable) {
            listed = readWhole(result.problem, "journal uuids", [&] {
                c.forEachStep("SELECT rowid, uuid FROM orders INDEXED BY sqlite_autoindex_orders_1", {},
                              [&](const SqlStep& row) {
                                  const std::optional<int64_t> id = row.integer(0);
                                  const std::optional<std::string_view> uuid = row.text(1);
                                  if (id) {
                                      rowIds.insert(*id);
                                      if (uuid) {
                                          uuidOf[*id] = std::string(*uuid);
                                      }
                                  }
                              });
            });
            listed = readWhole(result.problem, "journal index rows",
                               [&] { collect("SELECT rowid FROM orders INDEXED BY orders_session"); }) ||
                     listed;
        }
        const std::string select = std::string("SELECT ") + kColumns + " FROM orders WHERE rowid = ?";
        for (const int64_t id : rowIds) {
            try {
                const SqlRows rows = c.query(select, {id});
                if (rows.empty()) {
                    continue;
                }
                std::vector<SqlValue> values;
                for (size_t i = 0; i < 15; ++i) {
                    values.push_back(rows.front().at(i));
                }
                const std::optional<std::string> reference = values[7].toText();
                if (!reference || !noteReference(numbers, *reference)) {
                    notePayload(numbers, values[2].toInteger().value_or(0), values[4]);
                }
                sales.push_back(std::move(values));
            } catch (const std::exception& error) {
                const auto known = uuidOf.find(id);
                if (known != uuidOf.end() && present.count(known->second)) {
                    continue;  // the restored journal holds that sale
                }
                ++result.unread;
                if (result.unread == 1) {
                    result.problem += QStringLiteral("journal row: ") + QString::fromUtf8(error.what()) +
                                      QStringLiteral("; ");
                }
            }
        }
        if (!listed && result.unread == 0) {
            // Sales may lie beyond what could be listed: the set-aside file may hold more than was carried.
            result.unread = 1;
        }
        aside.reset();
    }

    restored.transaction([&] {
        const std::string insert = std::string("INSERT INTO orders (") + kColumns +
                                   ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (uuid) DO NOTHING";
        for (const std::vector<SqlValue>& sale : sales) {
            const std::optional<std::string> uuid = sale[0].toText();
            if (!uuid || present.count(*uuid)) {
                continue;
            }
            try {
                result.carried += restored.execute(insert, sale);
            } catch (const DbError& error) {
                // A row the schema refuses (a missing value) stays in the set-aside file with the others unread.
                ++result.unread;
                result.problem += QStringLiteral("sale ") + QString::fromStdString(*uuid) + QStringLiteral(": ") +
                                  QString::fromUtf8(error.what()) + QStringLiteral("; ");
            }
        }
        for (const auto& [range, last] : numbers.highest) {
            restored.execute(
                "INSERT INTO sequences (session_id, login_number, last_seq) VALUES (?, ?, ?) "
                "ON CONFLICT (session_id, login_number) DO UPDATE SET last_seq = CASE WHEN typeof(last_seq) = "
                "'integer' AND last_seq > excluded.last_seq THEN last_seq ELSE excluded.last_seq END",
                {range.first, range.second, last});
        }
        for (const auto& [key, login] : logins) {
            const SqlRows stored = restored.query("SELECT value FROM kv WHERE key = ?", {key});
            const std::optional<std::string> text = stored.empty() ? std::nullopt : stored.front().at(0).toText();
            const std::optional<int64_t> current = text ? wholeNumber(*text) : std::nullopt;
            if (!current || *current < login) {
                restored.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)", {key, std::to_string(login)});
            }
        }
        if (!result.numbersKnown) {
            restored.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)",
                             {std::string(kUnvouchedKey), result.problem.toStdString()});
        }
    });
    return result;
}

}  // namespace corvel
