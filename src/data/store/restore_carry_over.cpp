#include "data/store/restore_carry_over.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/db_error.h"
#include "core/json_text.h"
#include "data/orders/order_payload.h"
#include "data/store/database_pages.h"
#include "data/store/journal_salvage.h"
#include "data/store/login_ownership.h"
#include "data/store/lost_owed.h"
#include "data/store/receipt_reference.h"
#include "data/store/sqlite_connection.h"

namespace corvel {

namespace {

// The server keeps login and sequence numbers in 32-bit integers.
constexpr int64_t kMaxNumber = std::numeric_limits<int32_t>::max();
constexpr const char* kColumns =
    "uuid, config_id, session_id, created_at, payload, status, total, reference, offline, attempts, "
    "last_error_code, last_error, result, synced_at, receipt";
constexpr size_t kColumnCount = 15;
constexpr size_t kUuid = 0;
constexpr size_t kConfig = 1;
constexpr size_t kSession = 2;
constexpr size_t kPayload = 4;
constexpr size_t kStatus = 5;
constexpr size_t kReference = 7;
constexpr size_t kSyncedAt = 13;
// Every column but the uuid, as a row the restored file holds takes them from another copy of it.
constexpr const char* kTakenColumns =
    "config_id = excluded.config_id, session_id = excluded.session_id, created_at = excluded.created_at, "
    "payload = excluded.payload, status = excluded.status, total = excluded.total, reference = excluded.reference, "
    "offline = excluded.offline, attempts = excluded.attempts, last_error_code = excluded.last_error_code, "
    "last_error = excluded.last_error, result = excluded.result, synced_at = excluded.synced_at, "
    "receipt = excluded.receipt";
// The keys under which the sale screen keeps its cart in progress, one for each point of sale.
constexpr const char* kCartKeys = "cart.current.*";

// How a family of the set-aside file's saved values takes the place of the backup's.
enum class Taking {
    // Its keys are marks removed once settled: the backup's family goes whole, and a mark the set-aside file
    // settled since never comes back.
    wholeFamily,
    // Each key it holds replaces the backup's; a key it lacks keeps the backup's, of which nothing newer is known.
    eachKey,
    // Taken only where the restored file holds none of the key.
    whereNone,
};

// The saved values a restore takes from the set-aside file rather than the backup, because the backup's older
// value would cost a sale, a payment, a refund, a receipt or a number, or keep a cashier out. Every other value (the
// settings, the synchronisation marks and the caches they describe) comes from the backup as it was.
struct KeptValues {
    const char* keys;  // a key, or a prefix and "*"
    Taking taking;
};
constexpr KeptValues kKept[] = {
    // A held sale may keep a card payment the terminal took that only the held list records; one of the backup's
    // recalled and sold since must not be sold again.
    {"held.*", Taking::eachKey},
    // A receipt owed since would never be printed, one printed since would be printed again.
    {"receipt.owed.*", Taking::wholeFamily},
    // A refund left in doubt since would be asked again without a word of the first, which the server may have made.
    {"refund.doubt.*", Taking::wholeFamily},
    // Deleted lines queued since would never be reported, and those the server acknowledged would go again.
    {"deleted_lines.*", Taking::eachKey},
    // A cashier's PIN or the connection's secret changed since: offline, the new one would be refused and the old
    // one taken; a cashier added since could not sign in.
    {"pin.*", Taking::eachKey},
    {"offline.auth", Taking::eachKey},
    // The point of sale as last read from the server, with its session: offline, the backup's would sell into a
    // session closed since, or find none where one was opened.
    {"boot.*", Taking::eachKey},
    // A salvage of the journal the set-aside file had yet to end keeps sales only its copy holds. The restored file's
    // own names the newest copy when a salvage carries its copies into the file it is remaking.
    {JournalSalvage::kPendingKey, Taking::whereNone},
    // What earlier damaged pages took stays told and counted while the copies that hold it are kept.
    {"damage.lost.*", Taking::eachKey},
    // Numbers the set-aside file could not vouch for stay unvouched; once it vouched for them, so does the carry.
    {RestoreCarryOver::kUnvouchedKey, Taking::wholeFamily},
};
constexpr size_t kKeptCount = std::size(kKept);

// Whether a saved value's key is of a family: its pattern is a key, or a prefix and "*".
bool inFamily(std::string_view keys, std::string_view key) {
    if (!keys.empty() && keys.back() == '*') {
        return key.substr(0, keys.size() - 1) == keys.substr(0, keys.size() - 1);
    }
    return key == keys;
}

using Sale = std::vector<SqlValue>;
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

void noteSale(Numbers& numbers, const Sale& sale) {
    const std::optional<std::string> reference = sale[kReference].toText();
    if (!reference || !noteReference(numbers, *reference)) {
        notePayload(numbers, sale[kSession].toInteger().value_or(0), sale[kPayload]);
    }
}

// Runs the reading; false (with why in problem) when SQLite could not read it to its end.
template <typename Read>
bool readWhole(QString& problem, const char* what, Read read) {
    try {
        read();
        return true;
    } catch (const std::exception& error) {
        problem +=
            QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromUtf8(error.what()) + QStringLiteral("; ");
        return false;
    }
}

using Kind = DatabasePages::Kind;

// A journal row as the orders table lays it out: the kinds its columns can hold.
bool isSaleShape(const std::vector<Kind>& columns) {
    if (columns.size() != kColumnCount) {
        return false;
    }
    const auto is = [&columns](size_t i, std::initializer_list<Kind> kinds) {
        return std::find(kinds.begin(), kinds.end(), columns[i]) != kinds.end();
    };
    // A REAL value without fraction is stored as an integer.
    return is(0, {Kind::text}) && is(1, {Kind::integer}) && is(2, {Kind::integer}) && is(3, {Kind::text}) &&
           is(4, {Kind::text}) && is(5, {Kind::text}) && is(6, {Kind::real, Kind::integer}) && is(7, {Kind::text}) &&
           is(8, {Kind::integer}) && is(9, {Kind::integer}) && is(10, {Kind::text, Kind::null}) &&
           is(11, {Kind::text, Kind::null}) && is(12, {Kind::text, Kind::null}) && is(13, {Kind::text, Kind::null}) &&
           is(14, {Kind::text, Kind::null});
}

bool isSequenceShape(const std::vector<Kind>& columns) {
    return columns.size() == 3 && columns[0] == Kind::integer && columns[1] == Kind::integer &&
           columns[2] == Kind::integer;
}

bool isValueShape(const std::vector<Kind>& columns) {
    return columns.size() == 2 && columns[0] == Kind::text && columns[1] == Kind::text;
}

// How far along a sale's state is: of two copies of one row, the one further along is the later.
int progress(const Sale& sale) {
    const std::optional<std::string> status = sale[kStatus].toText();
    if (!status) {
        return -1;
    }
    if (*status == "synced") {
        return 3;
    }
    if (*status == "cancelled") {
        return 2;
    }
    if (*status == "conflict") {
        return 1;
    }
    return 0;
}

// Everything read of the set-aside file.
struct SetAside {
    std::vector<Sale> sales;
    int64_t fromPages = 0;
    Numbers numbers;
    std::optional<std::string> owner;
    std::map<int64_t, int64_t> saved;  // the login numbers it saved, by session
    LoginOwnership::Logins others;     // the login numbers it lists as others'
    LoginOwnership::Logins traces;     // every login number it holds a trace of
    // The carts in progress it saved, by key, when its values could be read.
    std::optional<std::map<std::string, std::string>> carts;
    // The values of each family of kKept it saved, by key, when its values could be read.
    std::array<std::optional<std::map<std::string, std::string>>, kKeptCount> kept;
    bool numbersKnown = true;
    int64_t unread = 0;
    // Of the unread sales, those an index named.
    std::vector<LostOwed::Sale> lost;
    QString problem;
};

// Folds the log left beside the set-aside file into it, so that SQLite's reading of the file sees every committed
// row. False when a log stays (the file cannot be opened, or the log cannot be folded in).
bool foldLog(const QString& path) {
    const QFileInfo log(path + QStringLiteral("-wal"));
    if (!log.exists() || log.size() == 0) {
        return true;
    }
    try {
        SqliteConnection file(path.toStdString(), SqliteConnection::Mode::readWrite);
        file.query("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const std::exception&) {
    }
    const QFileInfo after(path + QStringLiteral("-wal"));
    const bool folded = !after.exists() || after.size() == 0;
    if (folded) {
        QFile::remove(path + QStringLiteral("-wal"));
    }
    // The index of the log belongs to no connection now; an unfolded log stays, read with the file's pages.
    QFile::remove(path + QStringLiteral("-shm"));
    return folded;
}

// What of the set-aside file SQLite reads through its trees and indexes. Sets rows (by rowid) and what the indexes
// say of each listed row; complete when every row of the table is listed.
struct TreeReading {
    bool opened = false;
    std::map<int64_t, Sale> rows;
    std::set<int64_t> listed;
    bool listedWhole = false;
    std::set<int64_t> unreadRows;
    std::map<int64_t, std::string> uuidOf;
    std::map<int64_t, std::string> statusOf;
    std::map<int64_t, int64_t> configOf;
    std::map<int64_t, std::string> referenceOf;
    bool valuesWhole = true;
    bool sequencesWhole = true;
};

TreeReading readTrees(const QString& path, SetAside& aside) {
    TreeReading tree;
    std::optional<SqliteConnection> file;
    try {
        file.emplace(path.toStdString(), SqliteConnection::Mode::readOnlyAsItIs);
        file->distrustSchema();
        tree.opened = true;
    } catch (const std::exception& error) {
        aside.problem += QStringLiteral("the set-aside database cannot be opened: ") + QString::fromUtf8(error.what()) +
                         QStringLiteral("; ");
        return tree;
    }
    SqliteConnection& c = *file;
    // Every receipt number the set-aside journal gave, from the index of references first: its pages are not the
    // rows', so it often outlives a damaged page of them.
    const auto readReferences = [&](const char* sql) {
        Numbers found;
        c.forEachStep(sql, {}, [&](const SqlStep& row) {
            if (const std::optional<std::string_view> reference = row.text(0)) {
                noteReference(found, *reference);
            }
        });
        for (const auto& [range, last] : found.highest) {
            aside.numbers.note(range.first, range.second, last);
        }
    };
    aside.numbersKnown = readWhole(aside.problem, "journal index",
                                   [&] { readReferences("SELECT reference FROM orders INDEXED BY orders_session"); }) ||
                         readWhole(aside.problem, "journal references",
                                   [&] { readReferences("SELECT reference FROM orders NOT INDEXED"); });
    tree.sequencesWhole = readWhole(aside.problem, "sequences", [&] {
        c.forEachStep("SELECT session_id, login_number, last_seq FROM sequences", {}, [&](const SqlStep& row) {
            const std::optional<int64_t> session = row.integer(0);
            const std::optional<int64_t> login = row.integer(1);
            const std::optional<int64_t> last = row.integer(2);
            if (session && login && last) {
                aside.numbers.note(*session, *login, *last);
            }
        });
    });
    tree.valuesWhole = readWhole(aside.problem, "login numbers", [&] {
        aside.owner = LoginOwnership::owner(c);
        aside.saved = LoginOwnership::saved(c);
        aside.others = LoginOwnership::others(c);
    });
    // The cart on screen when the file was set aside is newer than the backup's, and may hold a card payment the
    // terminal approved that no sale has recorded yet: it goes with the file, or the payment would be lost; so do the
    // values of kKept. Read through the table itself: its index of keys may outlive a damaged page of the values,
    // and would then call empty a family the file holds.
    std::map<std::string, std::string> saved;
    const bool savedRead = readWhole(aside.problem, "saved values", [&] {
        c.forEachStep("SELECT key, value FROM kv NOT INDEXED", {}, [&](const SqlStep& row) {
            const std::optional<std::string_view> key = row.text(0);
            const std::optional<std::string_view> value = row.text(1);
            if (key && value &&
                (inFamily(kCartKeys, *key) || std::any_of(std::begin(kKept), std::end(kKept), [&](const auto& kept) {
                     return inFamily(kept.keys, *key);
                 }))) {
                saved.emplace(*key, *value);
            }
        });
    });
    const auto family = [&](const char* keys) {
        std::map<std::string, std::string> found;
        for (const auto& [key, value] : saved) {
            if (inFamily(keys, key)) {
                found.emplace(key, value);
            }
        }
        return found;
    };
    if (savedRead) {
        aside.carts = family(kCartKeys);
        for (size_t i = 0; i < kKeptCount; ++i) {
            aside.kept[i] = family(kKept[i].keys);
        }
    }

    // The sales, one by one wherever the table and its indexes name them, so that a damaged page costs only the
    // sales on it.
    const auto collect = [&](const char* sql) {
        c.forEachStep(sql, {}, [&](const SqlStep& row) {
            if (const std::optional<int64_t> id = row.integer(0)) {
                tree.listed.insert(*id);
            }
        });
    };
    const bool wholeTable =
        readWhole(aside.problem, "journal rows", [&] { collect("SELECT rowid FROM orders NOT INDEXED"); });
    tree.listedWhole = wholeTable;
    // What the indexes hold of each row: which row is current, whatever older copies the pages hold, and the uuid,
    // reference, point of sale and state that name a sale whose row cannot be read. list: the rows they name are
    // the table's (it could not be listed itself). True when one of them listed every row.
    const auto readIndexes = [&](bool list) {
        tree.listedWhole = readWhole(aside.problem, "journal uuids", [&] {
            c.forEachStep("SELECT rowid, uuid FROM orders INDEXED BY sqlite_autoindex_orders_1", {},
                          [&](const SqlStep& row) {
                              const std::optional<int64_t> id = row.integer(0);
                              const std::optional<std::string_view> uuid = row.text(1);
                              if (id) {
                                  if (list) {
                                      tree.listed.insert(*id);
                                  }
                                  if (uuid) {
                                      tree.uuidOf[*id] = std::string(*uuid);
                                  }
                              }
                          });
        });
        // The references, the points of sale and the states the indexes hold name a sale whose row is lost.
        tree.listedWhole = readWhole(aside.problem, "journal index rows",
                                     [&] {
                                         c.forEachStep("SELECT rowid, reference FROM orders INDEXED BY orders_session",
                                                       {}, [&](const SqlStep& row) {
                                                           const std::optional<int64_t> id = row.integer(0);
                                                           const std::optional<std::string_view> reference =
                                                               row.text(1);
                                                           if (id) {
                                                               if (list) {
                                                                   tree.listed.insert(*id);
                                                               }
                                                               if (reference) {
                                                                   tree.referenceOf[*id] = std::string(*reference);
                                                               }
                                                           }
                                                       });
                                     }) ||
                           tree.listedWhole;
        tree.listedWhole =
            readWhole(aside.problem, "journal states",
                      [&] {
                          c.forEachStep("SELECT rowid, status, config_id FROM orders INDEXED BY orders_status", {},
                                        [&](const SqlStep& row) {
                                            const std::optional<int64_t> id = row.integer(0);
                                            const std::optional<std::string_view> status = row.text(1);
                                            const std::optional<int64_t> config = row.integer(2);
                                            if (id) {
                                                if (list) {
                                                    tree.listed.insert(*id);
                                                }
                                                if (status) {
                                                    tree.statusOf[*id] = std::string(*status);
                                                }
                                                if (config) {
                                                    tree.configOf[*id] = *config;
                                                }
                                            }
                                        });
                      }) ||
            tree.listedWhole;
        return tree.listedWhole;
    };
    if (!wholeTable) {
        readIndexes(true);
    }
    const std::string select = std::string("SELECT ") + kColumns + " FROM orders WHERE rowid = ?";
    for (const int64_t id : tree.listed) {
        try {
            const SqlRows rows = c.query(select, {id});
            if (rows.empty()) {
                continue;
            }
            Sale values;
            for (size_t i = 0; i < kColumnCount; ++i) {
                values.push_back(rows.front().at(i));
            }
            tree.rows.emplace(id, std::move(values));
        } catch (const std::exception& error) {
            if (tree.unreadRows.empty()) {
                aside.problem +=
                    QStringLiteral("journal row: ") + QString::fromUtf8(error.what()) + QStringLiteral("; ");
            }
            tree.unreadRows.insert(id);
        }
    }
    if (wholeTable && !tree.unreadRows.empty()) {
        const bool listed = tree.listedWhole;
        readIndexes(false);
        tree.listedWhole = listed;
    }
    return tree;
}

// The copies of rows the file's pages hold, and what else of the numbers and login numbers they give.
struct PageReading {
    std::map<int64_t, std::vector<Sale>> copies;  // rowid -> every copy found
};

PageReading readPages(const QString& path, SetAside& aside, const TreeReading& tree) {
    PageReading pages;
    const DatabasePages::Scan scan = DatabasePages::tableRows(path.toStdString(), [](const std::vector<Kind>& columns) {
        return isSaleShape(columns) || isSequenceShape(columns) || isValueShape(columns);
    });
    if (!scan.problem.empty()) {
        aside.problem += QStringLiteral("pages: ") + QString::fromStdString(scan.problem) + QStringLiteral("; ");
        return pages;
    }
    for (const DatabasePages::Row& row : scan.rows) {
        if (row.values.size() == kColumnCount) {
            // A number once given stays given, whichever copy holds it.
            noteSale(aside.numbers, row.values);
            pages.copies[row.rowid].push_back(row.values);
        } else if (row.values.size() == 3) {
            const std::optional<int64_t> session = row.values[0].toInteger();
            const std::optional<int64_t> login = row.values[1].toInteger();
            const std::optional<int64_t> last = row.values[2].toInteger();
            if (session && login && last) {
                aside.numbers.note(*session, *login, *last);
            }
        } else if (!tree.valuesWhole) {
            // The saved values SQLite could not read: the file's own login numbers, the highest of what its pages
            // hold, and its lists of others'.
            const std::string key = row.values[0].toText().value_or(std::string());
            const std::string value = row.values[1].toText().value_or(std::string());
            const std::string_view login = LoginOwnership::kLoginPrefix;
            const std::string_view others = LoginOwnership::kOthersPrefix;
            if (key.compare(0, login.size(), login) == 0) {
                const std::optional<int64_t> session = wholeNumber(std::string_view(key).substr(login.size()));
                const std::optional<int64_t> number = wholeNumber(value);
                if (session && number && *number >= 1 && *number <= kMaxNumber) {
                    aside.saved[*session] = std::max(aside.saved[*session], *number);
                }
            } else if (key.compare(0, others.size(), others) == 0) {
                const std::optional<int64_t> session = wholeNumber(std::string_view(key).substr(others.size()));
                const std::optional<Json> list = JsonText::parse(value);
                if (session && list && list->is_array()) {
                    for (const Json& entry : *list) {
                        if (entry.is_number_integer()) {
                            aside.others[*session].insert(entry.get<int64_t>());
                        }
                    }
                }
            }
        }
    }
    return pages;
}

// The one copy of a row the pages hold that the indexes agree with, the furthest along when several do.
std::optional<Sale> currentCopy(const std::vector<Sale>& copies, const TreeReading& tree, int64_t rowid) {
    const auto uuid = tree.uuidOf.find(rowid);
    const auto status = tree.statusOf.find(rowid);
    const Sale* best = nullptr;
    for (const Sale& copy : copies) {
        if (uuid != tree.uuidOf.end() && copy[kUuid].toText() != uuid->second) {
            continue;
        }
        if (status != tree.statusOf.end() && copy[kStatus].toText() != status->second) {
            continue;
        }
        if (!copy[kUuid].toText() || copy[kUuid].toText()->empty()) {
            continue;
        }
        if (!best || progress(copy) >= progress(*best)) {
            best = &copy;
        }
    }
    return best ? std::optional<Sale>(*best) : std::nullopt;
}

// The receipt numbers of the checkouts the saved carts and held sales kept reserved: given, but to no sale yet.
std::set<std::tuple<int64_t, int64_t, int64_t>> reservedNumbers(const SetAside& aside) {
    std::set<std::tuple<int64_t, int64_t, int64_t>> reserved;
    const auto noteCheckout = [&reserved](const Json& checkout) {
        const auto at = checkout.is_object() ? checkout.find("reserved") : checkout.end();
        if (at == checkout.end() || !at->is_object()) {
            return;
        }
        const Json& r = *at;
        if (r.value("session_id", Json()).is_number_integer() && r.value("login_number", Json()).is_number_integer() &&
            r.value("sequence", Json()).is_number_integer()) {
            reserved.insert(
                {r["session_id"].get<int64_t>(), r["login_number"].get<int64_t>(), r["sequence"].get<int64_t>()});
        }
    };
    const auto noteValue = [&](const std::string& text) {
        const std::optional<Json> value = JsonText::parse(text);
        if (!value) {
            return;
        }
        // A saved cart is one object; a held list, an array of them.
        const Json entries = value->is_array() ? *value : Json::array({*value});
        for (const Json& entry : entries) {
            if (entry.is_object() && entry.contains("checkout")) {
                noteCheckout(entry["checkout"]);
            }
        }
    };
    if (aside.carts) {
        for (const auto& [key, value] : *aside.carts) {
            noteValue(value);
        }
    }
    for (size_t i = 0; i < kKeptCount; ++i) {
        if (aside.kept[i] && std::string_view(kKept[i].keys) == "held.*") {
            for (const auto& [key, value] : *aside.kept[i]) {
                noteValue(value);
            }
        }
    }
    return reserved;
}

// When nothing listed the journal's rows (its table and every index damaged), the sales a lost page held are the
// numbers given and held by no sale: receipt numbers go up one by one for each session and login number, and the
// highest given is known from the sequences and every reference read. Each number between the lowest a sale still
// holds (those below may have been purged once the server held them) and the highest given that no sale read or
// restored holds, nor a saved checkout keeps reserved, is a sale lost, known by its reference.
void noteMissingNumbers(SetAside& aside, const std::set<std::string>& presentReferences) {
    // A gap this wide is no lost page: numbers known that far apart are not counted one by one.
    constexpr int64_t kWidestGap = 5000;
    std::map<Range, std::set<int64_t>> held;
    std::map<int64_t, int64_t> configOfSession;
    const auto hold = [&held](std::string_view reference) {
        if (const std::optional<ReceiptReference> read = ReceiptReference::read(reference)) {
            held[{read->session, read->login}].insert(read->sequence);
        }
    };
    for (const Sale& sale : aside.sales) {
        if (const std::optional<std::string> reference = sale[kReference].toText()) {
            hold(*reference);
        }
        const std::optional<int64_t> session = sale[kSession].toInteger();
        const std::optional<int64_t> config = sale[kConfig].toInteger();
        if (session && config) {
            configOfSession[*session] = *config;
        }
    }
    for (const LostOwed::Sale& lost : aside.lost) {
        hold(lost.reference);
    }
    for (const std::string& reference : presentReferences) {
        hold(reference);
    }
    const std::set<std::tuple<int64_t, int64_t, int64_t>> reserved = reservedNumbers(aside);
    for (const auto& [range, last] : aside.numbers.highest) {
        const auto numbers = held.find(range);
        if (numbers == held.end() || numbers->second.empty()) {
            continue;
        }
        const int64_t lowest = *numbers->second.begin();
        if (last - lowest > kWidestGap) {
            continue;
        }
        for (int64_t sequence = lowest + 1; sequence <= last; ++sequence) {
            if (numbers->second.count(sequence) || reserved.count({range.first, range.second, sequence})) {
                continue;
            }
            const auto config = configOfSession.find(range.first);
            const std::string reference =
                "Order " + OrderPayload::receiptRef(range.first, range.second, sequence).toStdString();
            aside.lost.push_back(
                {std::string(), reference, std::string(), config == configOfSession.end() ? 0 : config->second});
            ++aside.unread;
        }
    }
}

SetAside readSetAside(const QString& path, const std::set<std::string>& present,
                      const std::set<std::string>& presentReferences) {
    SetAside aside;
    // SQLite reads a file set aside as it is, without its log: the log goes into it first, else only the pages
    // (which read the log too) can be trusted.
    const bool logFolded = foldLog(path);
    TreeReading tree;
    if (logFolded) {
        tree = readTrees(path, aside);
    } else {
        aside.problem += QStringLiteral("the log beside the set-aside database could not be folded in; ");
    }
    if (!tree.opened) {
        aside.numbersKnown = false;
    }
    const bool everyRowRead =
        tree.opened && tree.listedWhole && tree.unreadRows.empty() && tree.rows.size() == tree.listed.size();
    PageReading pages;
    if (!everyRowRead || !tree.valuesWhole || !tree.sequencesWhole) {
        pages = readPages(path, aside, tree);
    }

    for (const auto& [rowid, sale] : tree.rows) {
        noteSale(aside.numbers, sale);
        aside.sales.push_back(sale);
    }
    std::set<int64_t> resolved;
    for (const auto& [rowid, sale] : tree.rows) {
        resolved.insert(rowid);
    }
    // The rows the trees could not give: from their pages, the copy the indexes agree with. When the indexes list
    // every row, a copy of a row they do not list was deleted or moved since, and is not carried.
    for (const auto& [rowid, copies] : pages.copies) {
        if (resolved.count(rowid) || (tree.listedWhole && !tree.listed.count(rowid))) {
            continue;
        }
        if (std::optional<Sale> sale = currentCopy(copies, tree, rowid)) {
            aside.sales.push_back(std::move(*sale));
            ++aside.fromPages;
            resolved.insert(rowid);
        }
    }
    for (const int64_t rowid : tree.listed) {
        if (resolved.count(rowid)) {
            continue;
        }
        const auto uuid = tree.uuidOf.find(rowid);
        if (uuid != tree.uuidOf.end() && present.count(uuid->second)) {
            continue;  // the restored journal holds that sale
        }
        ++aside.unread;
        const auto at = [rowid](const auto& map) {
            const auto found = map.find(rowid);
            return found == map.end() ? typename std::decay_t<decltype(map)>::mapped_type() : found->second;
        };
        LostOwed::Sale lost{at(tree.uuidOf), at(tree.referenceOf), at(tree.statusOf), at(tree.configOf)};
        if (!lost.uuid.empty() || !lost.reference.empty()) {
            aside.lost.push_back(std::move(lost));
        }
    }
    if (!tree.listedWhole) {
        noteMissingNumbers(aside, presentReferences);
    }
    if (!tree.listedWhole && aside.unread == 0) {
        // Sales may lie where nothing read reaches: the set-aside file may hold more than was carried.
        aside.unread = 1;
    }

    aside.traces = LoginOwnership::Logins();
    for (const auto& [range, last] : aside.numbers.highest) {
        aside.traces[range.first].insert(range.second);
    }
    for (const auto& [session, login] : aside.saved) {
        aside.traces[session].insert(login);
    }
    for (const auto& [session, logins] : aside.others) {
        aside.traces[session].insert(logins.begin(), logins.end());
    }
    return aside;
}

}  // namespace

RestoreCarryOver::Result RestoreCarryOver::carry(const QString& restoredPath, const QString& setAsidePath,
                                                 const QString& identity) {
    Result result;
    const std::string me = identity.toStdString();
    SqliteConnection restored(restoredPath.toStdString(), SqliteConnection::Mode::readWrite);
    std::set<std::string> present;
    std::set<std::string> presentReferences;
    // The restored file's copy of each sale: whether the server held it then, and when its row was last settled.
    std::map<std::string, std::pair<bool, std::string>> restoredCopies;
    restored.forEachStep("SELECT uuid, reference, status, synced_at FROM orders", {}, [&](const SqlStep& row) {
        if (const std::optional<std::string_view> uuid = row.text(0)) {
            present.emplace(*uuid);
            restoredCopies[std::string(*uuid)] = {row.text(2).value_or("") == "synced",
                                                  std::string(row.text(3).value_or(""))};
        }
        if (const std::optional<std::string_view> reference = row.text(1)) {
            presentReferences.emplace(*reference);
        }
    });
    const SetAside aside = readSetAside(setAsidePath, present, presentReferences);
    result.numbersKnown = aside.numbersKnown;
    result.unread = aside.unread;
    result.carriedFromPages = aside.fromPages;
    result.problem = aside.problem;

    std::vector<LostOwed::Sale> lost = aside.lost;
    restored.transaction([&] {
        // The restored file's own login numbers are this workstation's only when the file is its own; otherwise
        // every login number it holds is another's. Read before the carried sales join them.
        const std::optional<std::string> owner = LoginOwnership::owner(restored);
        result.fromOther = owner != me;
        LoginOwnership::Logins others = LoginOwnership::others(restored);
        if (result.fromOther) {
            std::string unreadTraces;
            for (const auto& [session, logins] : LoginOwnership::traces(restored, unreadTraces)) {
                others[session].insert(logins.begin(), logins.end());
            }
            restored.execute("DELETE FROM kv WHERE key GLOB 'login_number.*'");
            if (!unreadTraces.empty()) {
                result.numbersKnown = false;
                result.problem += QStringLiteral("the restored file's login numbers: ") +
                                  QString::fromStdString(unreadTraces) + QStringLiteral("; ");
            }
        }

        const std::string insert =
            std::string("INSERT INTO orders (") + kColumns +
            ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (uuid) DO NOTHING";
        // A sale the server confirmed since the backup (sent since, or a correction of it paid since, which settles
        // the same row again) is taken as the set-aside file holds it: the backup's copy would send it again, or
        // keep lines and payments the server no longer holds, and the drawer would count money never taken.
        const std::string confirmedSince = std::string("INSERT INTO orders (") + kColumns +
                                           ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                           "ON CONFLICT (uuid) DO UPDATE SET " +
                                           kTakenColumns;
        for (const Sale& sale : aside.sales) {
            const std::optional<std::string> uuid = sale[kUuid].toText();
            if (!uuid) {
                continue;
            }
            if (present.count(*uuid)) {
                const auto copy = restoredCopies.find(*uuid);
                const bool synced = sale[kStatus].toText() == std::optional<std::string>("synced");
                const std::string settled = sale[kSyncedAt].toText().value_or("");
                if (synced && copy != restoredCopies.end() && (!copy->second.first || settled > copy->second.second)) {
                    restored.execute(confirmedSince, sale);
                }
                continue;
            }
            try {
                result.carried += restored.execute(insert, sale);
            } catch (const DbError& error) {
                // A row the schema refuses (a missing value) stays in the set-aside file with the others unread.
                ++result.unread;
                lost.push_back({*uuid, sale[kReference].toText().value_or(std::string()),
                                sale[kStatus].toText().value_or(std::string()), sale[kConfig].toInteger().value_or(0)});
                result.problem += QStringLiteral("sale ") + QString::fromStdString(*uuid) + QStringLiteral(": ") +
                                  QString::fromUtf8(error.what()) + QStringLiteral("; ");
            }
        }
        for (const auto& [range, last] : aside.numbers.highest) {
            restored.execute(
                "INSERT INTO sequences (session_id, login_number, last_seq) VALUES (?, ?, ?) "
                "ON CONFLICT (session_id, login_number) DO UPDATE SET last_seq = CASE WHEN typeof(last_seq) = "
                "'integer' AND last_seq > excluded.last_seq THEN last_seq ELSE excluded.last_seq END",
                {range.first, range.second, last});
        }

        // The set-aside file was the live one: its login numbers are this workstation's, unless it names another.
        const bool asideOurs = !aside.owner || *aside.owner == me;
        if (asideOurs) {
            for (const auto& [session, login] : aside.saved) {
                const std::string key = LoginOwnership::kLoginPrefix + std::to_string(session);
                const SqlRows stored = restored.query("SELECT value FROM kv WHERE key = ?", {key});
                const std::optional<std::string> text = stored.empty() ? std::nullopt : stored.front().at(0).toText();
                const std::optional<int64_t> current = text ? wholeNumber(*text) : std::nullopt;
                if (!current || *current < login) {
                    restored.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)",
                                     {key, std::to_string(login)});
                }
            }
            for (const auto& [session, logins] : aside.others) {
                others[session].insert(logins.begin(), logins.end());
            }
        } else {
            for (const auto& [session, logins] : aside.traces) {
                others[session].insert(logins.begin(), logins.end());
            }
        }
        // A login number this workstation saved as its own is never another's.
        for (const auto& [session, login] : LoginOwnership::saved(restored)) {
            const auto listed = others.find(session);
            if (listed != others.end()) {
                listed->second.erase(login);
            }
        }
        LoginOwnership::writeOthers(restored, others);
        // A cart that names a sale is settled by the journal when it is loaded, the carried sales included. The
        // backup's own cart in progress is older than every sale since, and a cash sale leaves nothing on it that
        // the journal could know it by: it never comes back, even when the set-aside carts cannot be read.
        restored.execute("DELETE FROM kv WHERE key GLOB ?", {std::string(kCartKeys)});
        if (aside.carts) {
            for (const auto& [key, value] : *aside.carts) {
                restored.execute("INSERT INTO kv (key, value) VALUES (?, ?)", {key, value});
            }
            result.cartsCarried = static_cast<int64_t>(aside.carts->size());
        }
        // When the set-aside file's values cannot be read, the backup's stay: nothing newer is known of them.
        for (size_t i = 0; i < kKeptCount; ++i) {
            if (!aside.kept[i]) {
                continue;
            }
            if (kKept[i].taking == Taking::wholeFamily) {
                restored.execute("DELETE FROM kv WHERE key GLOB ?", {std::string(kKept[i].keys)});
            }
            const char* const write = kKept[i].taking == Taking::whereNone
                                          ? "INSERT OR IGNORE INTO kv (key, value) VALUES (?, ?)"
                                          : "INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)";
            for (const auto& [key, value] : *aside.kept[i]) {
                restored.execute(write, {key, value});
            }
        }
        restored.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)",
                         {std::string(LoginOwnership::kOwnerKey), me});
        // The sales left in the set-aside file are told and counted as owed for as long as it is kept.
        LostOwed::Mark mark;
        mark.kept = setAsidePath.toStdString();
        mark.sales = lost;
        mark.unnamedSales = std::max<int64_t>(0, result.unread - static_cast<int64_t>(lost.size()));
        LostOwed::write(restored, mark);
        if (!result.numbersKnown) {
            restored.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)",
                             {std::string(kUnvouchedKey), result.problem.toStdString()});
        }
    });
    return result;
}

}  // namespace corvel
