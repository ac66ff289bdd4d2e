#include "data/store/sqlite_store.h"

#include <qcoro/qcorofuture.h>
#include <QFileInfo>
#include <QPromise>
#include <QStringList>
#include <QThreadPool>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>

#include "core/app_exception.h"
#include "core/db_error.h"
#include "core/format_error.h"
#include "core/json_text.h"
#include "core/private_files.h"
#include "data/rpc/server_answer.h"
#include "data/store/cache_repair.h"
#include "data/store/database_maintenance.h"
#include "data/store/login_ownership.h"
#include "data/store/lost_owed.h"
#include "data/store/parallel_json_decoder.h"
#include "data/store/receipt_reference.h"
#include "data/store/store_json.h"
#include "data/store/store_time.h"
#include "data/store/table_remake.h"

namespace corvel {

namespace {

std::optional<int64_t> integerId(const Json& record, const char* key) {
    if (!record.is_object()) {
        return std::nullopt;
    }
    const auto found = record.find(key);
    if (found == record.end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    return found->get<int64_t>();
}

// An id that is not a JSON integer binds NULL, which the NOT NULL key columns refuse: the whole page then fails.
SqlValue idValue(const Json& record) {
    return SqlValue(integerId(record, "id"));
}

// Cached catalogue rows can always be fetched again from the server, so their commits skip the flush of the log to
// disk (the costly part of writing a page). Journal, sequence and key/value commits keep the full flush, and since the
// log is written in order, that flush also makes every cache page written before it durable.
template <typename Body>
void cacheTransaction(SqliteConnection& c, Body&& body) {
    c.execute("PRAGMA synchronous=NORMAL");
    try {
        c.transaction(std::forward<Body>(body));
    } catch (...) {
        c.execute("PRAGMA synchronous=FULL");
        throw;
    }
    c.execute("PRAGMA synchronous=FULL");
}

// A sale's row is written by its uuid only: an upsert on the primary key, never INSERT OR REPLACE, which would
// delete whatever other row a unique constraint matched and turn one sale's write into the loss of another.
const std::string& saveOrderStatement() {
    static const std::string statement = [] {
        const QStringList columns = QString::fromLatin1(PendingOrder::columnList()).split(QStringLiteral(", "));
        QStringList marks;
        QStringList updates;
        for (const QString& column : columns) {
            marks << QStringLiteral("?");
            if (column != QStringLiteral("uuid")) {
                updates << column + QStringLiteral(" = excluded.") + column;
            }
        }
        return (QStringLiteral("INSERT INTO orders (") + columns.join(QStringLiteral(", ")) +
                QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
                QStringLiteral(") ON CONFLICT (uuid) DO UPDATE SET ") + updates.join(QStringLiteral(", ")))
            .toStdString();
    }();
    return statement;
}

// Finds the rows of a cached list whose JSON cannot be read and sets them aside with their ids. It reads the table
// again in pages, and only once a load has left a row out: a sound table costs nothing more.
void setAsideUnreadableJson(SqliteConnection& c, SetAsideRows& aside, SetAsideRow::Kind kind, int64_t configId,
                            const std::string& what, const std::function<void(const std::string&)>& read = {}) {
    constexpr int64_t page = 500;
    const std::string sql = std::string("SELECT id, data FROM ") + SetAsideRow::tableOf(kind) +
                            " WHERE config_id = ? AND id > ? ORDER BY id LIMIT " + std::to_string(page);
    int64_t after = std::numeric_limits<int64_t>::min();
    for (;;) {
        const SqlRows rows = c.query(sql, {configId, after});
        for (const SqlRow& row : rows) {
            after = row.at(0).toInteger().value_or(after);
            const std::string* text = row.at(1).textPtr();
            try {
                if (!text) {
                    throw FormatError(what + " holds a value that is not text");
                }
                if (read) {
                    read(*text);
                } else {
                    StoreJson::decode(*text, what);
                }
            } catch (const std::exception& error) {
                aside.add({kind, configId, QString::number(after), QString(), QString::fromUtf8(error.what())});
            }
        }
        if (static_cast<int64_t>(rows.size()) < page) {
            return;
        }
    }
}

// The sales that may still have to be sent: pending and conflict, and any status this program does not write,
// since nothing says such a sale reached the server.
constexpr const char* kUnsentStatuses = "(status IS NULL OR status NOT IN ('synced', 'cancelled'))";

// A sale's row that cannot be read, named by what it still gives: its uuid and reference are plain text.
SetAsideRow unreadableSale(const SqlRow& row, const std::exception& error) {
    return {SetAsideRow::Kind::sale, row["config_id"].toInteger().value_or(0),
            row["uuid"].toQString().value_or(QString()), row["reference"].toQString().value_or(QString()),
            QString::fromUtf8(error.what())};
}

// A row written again is sound: it is no longer set aside.
template <typename Items, typename KeyOf>
void releaseWritten(SetAsideRows& aside, SetAsideRow::Kind kind, int64_t configId, const Items& items, KeyOf keyOf) {
    if (!aside.holds(kind, configId)) {
        return;
    }
    std::set<QString> keys;
    for (const auto& item : items) {
        keys.insert(keyOf(item));
    }
    aside.release(kind, configId, keys);
}

QString jsonIdKey(const Json& record) {
    const auto id = integerId(record, "id");
    return id ? QString::number(*id) : QString();
}

// The highest receipt number a sale can carry: the server keeps sequence and login numbers in 32-bit integers
// (Odoo's Integer fields), so a larger one could never be recorded there.
constexpr int64_t kMaxSequence = std::numeric_limits<int32_t>::max();
// The last number given: the range ends below the largest such integer, which stays a mark of "past the end" rather
// than a sale's number. A login number used up asks the server for another; offline, selling waits for it.
constexpr int64_t kLastSequence = kMaxSequence - 1;

// How far a stored last number may run ahead of the last one a sale holds or may hold: numbers given to card
// payments that were then given up, or to sales whose journaling failed, are used by nothing. A stored number
// further ahead is told as damage. It never decides which number comes next: that is always above every number a
// sale holds or may still hold.
constexpr int64_t kUnusedNumbersAhead = 1000;

// A sale's login number and sequence number.
struct JournaledNumbers {
    int64_t login = 0;
    int64_t sequence = 0;
};

// From a sale's reference ("Order 00001-001-0042"), when it is one of that session's. Read in place: every sale of
// the session is read so for each number given.
std::optional<JournaledNumbers> referenceNumbers(std::string_view reference, int64_t sessionId) {
    const std::optional<ReceiptReference> read = ReceiptReference::read(reference);
    if (!read || read->session != sessionId) {
        return std::nullopt;
    }
    return JournaledNumbers{read->login, read->sequence};
}

// From the payload the server receives.
std::optional<JournaledNumbers> payloadNumbers(const std::string& payload) {
    const std::optional<Json> value = JsonText::parse(payload);
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    const auto login = integerId(*value, "login_number");
    const auto sequence = integerId(*value, "sequence_number");
    if (!login || !sequence) {
        return std::nullopt;
    }
    return JournaledNumbers{*login, *sequence};
}

// The numbers of every sale the journal holds for a session, each read from its reference, or from its payload
// when the reference does not give them (a sale order's, or a damaged one). Only the short references are read
// for every sale: this runs for each number given, and a day's payloads would be read again and again.
std::vector<JournaledNumbers> journaledNumbers(SqliteConnection& c, int64_t sessionId) {
    std::vector<JournaledNumbers> numbers;
    std::vector<int64_t> unread;
    c.forEachStep("SELECT rowid, reference FROM orders WHERE session_id = ?", {sessionId}, [&](const SqlStep& row) {
        const std::optional<std::string_view> reference = row.text(1);
        const std::optional<JournaledNumbers> read = reference ? referenceNumbers(*reference, sessionId) : std::nullopt;
        if (read) {
            numbers.push_back(*read);
        } else if (const std::optional<int64_t> rowId = row.integer(0)) {
            unread.push_back(*rowId);
        }
    });
    for (const int64_t rowId : unread) {
        const SqlRows rows = c.query("SELECT payload FROM orders WHERE rowid = ?", {rowId});
        const std::string* payload = rows.empty() ? nullptr : rows.front().at(0).textPtr();
        if (const std::optional<JournaledNumbers> read = payload ? payloadNumbers(*payload) : std::nullopt) {
            numbers.push_back(*read);
        }
    }
    return numbers;
}

// The highest sequence number the journal holds for that session and login. A number past any receipt's is no
// sale's number: it can hold no other one back.
int64_t highestJournaledSequence(SqliteConnection& c, int64_t sessionId, int64_t loginNumber) {
    int64_t highest = 0;
    for (const JournaledNumbers& numbers : journaledNumbers(c, sessionId)) {
        if (numbers.login == loginNumber && numbers.sequence <= kMaxSequence) {
            highest = std::max(highest, numbers.sequence);
        }
    }
    return highest;
}

// Each number a cart in progress holds for a card payment ("checkout" of the sale controller's
// "cart.current.<configuration id>"): it becomes that sale's number once paid, so no other sale may take it. A cart
// that cannot be read is never sold either, and gives none.
template <typename Found>
void forEachReservedSequence(SqliteConnection& c, Found found) {
    try {
        c.forEachStep(
            "SELECT CASE WHEN typeof(value) = 'text' THEN value END FROM kv WHERE key GLOB "
            "'cart.current.[0-9]*'",
            {}, [&](const SqlStep& row) {
                const std::optional<std::string_view> text = row.text(0);
                const std::optional<Json> cart = text ? JsonText::parse(*text) : std::nullopt;
                if (!cart || !cart->is_object()) {
                    return;
                }
                const auto checkout = cart->find("checkout");
                if (checkout == cart->end() || !checkout->is_object()) {
                    return;
                }
                const auto held = checkout->find("reserved");
                if (held == checkout->end() || !held->is_object()) {
                    return;
                }
                const std::optional<int64_t> session = integerId(*held, "session_id");
                const std::optional<int64_t> login = integerId(*held, "login_number");
                const std::optional<int64_t> sequence = integerId(*held, "sequence");
                if (session && login && sequence && *sequence <= kMaxSequence) {
                    found(JournaledNumbers{*login, *sequence}, *session);
                }
            });
    } catch (const DbError&) {
        // The values' pages are damaged: the journal alone vouches.
    }
}

// The number a cart in progress holds under that session and login; 0 when none does.
int64_t reservedSequence(SqliteConnection& c, int64_t sessionId, int64_t loginNumber) {
    int64_t reserved = 0;
    forEachReservedSequence(c, [&](const JournaledNumbers& numbers, int64_t session) {
        if (session == sessionId && numbers.login == loginNumber) {
            reserved = std::max(reserved, numbers.sequence);
        }
    });
    return reserved;
}

// The point of sale a session's sales were made at, else the one whose saved copy ("boot.<id>") holds that session;
// 0 when neither says.
int64_t sessionConfigId(SqliteConnection& c, int64_t sessionId) {
    const auto rows = c.query("SELECT config_id FROM orders WHERE session_id = ? LIMIT 1", {sessionId});
    if (!rows.empty()) {
        return rows.front().at(0).toInteger().value_or(0);
    }
    const auto saved = c.query(
        "SELECT substr(key, 6) FROM kv WHERE key GLOB 'boot.[0-9]*' AND CASE WHEN typeof(value) = 'text' THEN CASE "
        "WHEN json_valid(value) THEN json_extract(value, '$.session.id') END END = ? LIMIT 1",
        {sessionId});
    if (saved.empty()) {
        return 0;
    }
    bool read = false;
    const qlonglong configId = saved.front().at(0).toQString().value_or(QString()).toLongLong(&read);
    return read ? configId : 0;
}

// The sequences table made anew holds, for each session and login, the highest number a sale of the journal holds
// or a cart in progress keeps: what the next number given would go on from.
void refillSequences(SqliteConnection& c) {
    std::vector<int64_t> sessions;
    c.forEachStep("SELECT DISTINCT session_id FROM orders", {}, [&](const SqlStep& row) {
        if (const std::optional<int64_t> session = row.integer(0)) {
            sessions.push_back(*session);
        }
    });
    std::map<std::pair<int64_t, int64_t>, int64_t> highest;
    const auto note = [&](const JournaledNumbers& numbers, int64_t session) {
        if (numbers.login > 0 && numbers.login <= kMaxSequence && numbers.sequence > 0 &&
            numbers.sequence <= kMaxSequence) {
            int64_t& last = highest[{session, numbers.login}];
            last = std::max(last, numbers.sequence);
        }
    };
    for (const int64_t session : sessions) {
        for (const JournaledNumbers& numbers : journaledNumbers(c, session)) {
            note(numbers, session);
        }
    }
    forEachReservedSequence(c, note);
    c.transaction([&] {
        for (const auto& [range, last] : highest) {
            // Another workstation's numbers, carried in by a restore, are never this one's to go on from.
            if (!LoginOwnership::othersOf(c, range.first).count(range.second)) {
                c.execute("INSERT INTO sequences (session_id, login_number, last_seq) VALUES (?, ?, ?)",
                          {range.first, range.second, last});
            }
        }
    });
}

// Runs body(); when it meets a damaged page of the sequences table, makes the table anew and runs it once more.
// Every sale needs that table, and its rows are the one record the journal can give again: the next number is
// then the journal's highest plus one, as for a lost row.
void remakeSequences(SqliteConnection& c, SetAsideRows& aside, int64_t configId, const QString& damage) {
    TableRemake::remake(c, "sequences");
    aside.add({SetAsideRow::Kind::sequence, configId, QStringLiteral("sequences"), QString(),
               QStringLiteral("the table was damaged (") + damage +
                   QStringLiteral("): made anew, numbering goes on after the journal's highest")});
    // Written back at once: a table left empty would have every login of the journal without its row, which the
    // next number given would tell again as damage. What cannot be read for it leaves the table empty: the next
    // number still comes after the journal's, and says so.
    try {
        refillSequences(c);
    } catch (const DbError&) {
    }
}

template <typename Body>
auto onSequences(SqliteConnection& c, SetAsideRows& aside, int64_t sessionId, Body& body) {
    try {
        return body();
    } catch (const DbError& error) {
        if (error.primaryCode() != DbError::kCorrupt || c.inTransaction() || !TableRemake::damaged(c, "sequences")) {
            throw;
        }
        remakeSequences(c, aside, sessionConfigId(c, sessionId), QString::fromUtf8(error.what()));
    }
    return body();
}

int64_t countOf(SqliteConnection& c, const char* table) {
    const auto rows = c.query(std::string("SELECT COUNT(*) AS n FROM ") + table);
    return rows.empty() ? 0 : rows.front()["n"].toInteger().value_or(0);
}

// Indexes added to this schema version after files of it were made: new files get them with the schema, and
// older files when the store opens them.
struct LaterIndex {
    const char* name;
    const char* table;
    const char* columns;

    std::string statement(bool ifMissing) const {
        return std::string("CREATE INDEX ") + (ifMissing ? "IF NOT EXISTS " : "") + name + " ON " + table + " (" +
               columns + ")";
    }
};

// Every sale's number is checked against its session's journal: read from this index alone, never the rows.
constexpr LaterIndex kLaterIndexes[] = {{"orders_session", "orders", "session_id, reference"}};

// Where the table exists. These only make reads faster: a table that cannot be indexed (its pages damaged) is opened
// without, as before, and its reads meet the damage and say so.
void addLaterIndexes(SqliteConnection& c) {
    for (const LaterIndex& index : kLaterIndexes) {
        if (c.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {std::string(index.table)})
                .empty()) {
            continue;
        }
        try {
            c.execute(index.statement(true));
        } catch (const DbError&) {
            // Opened without it.
        }
    }
}

}  // namespace

const std::vector<std::string>& SqliteStore::schemaStatements() {
    static const std::vector<std::string> statements = {
        "CREATE TABLE kv (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "CREATE TABLE products (\n"
        "        config_id INTEGER NOT NULL, id INTEGER NOT NULL, data TEXT NOT NULL,\n"
        "        PRIMARY KEY (config_id, id))",
        "CREATE TABLE images (\n"
        "        config_id INTEGER NOT NULL, product_id INTEGER NOT NULL, stamp TEXT NOT NULL, data BLOB,\n"
        "        PRIMARY KEY (config_id, product_id))",
        "CREATE TABLE stock (\n"
        "        config_id INTEGER NOT NULL, product_id INTEGER NOT NULL, qty_available REAL, virtual_available REAL,\n"
        "        free_qty REAL, updated_at TEXT, PRIMARY KEY (config_id, product_id))",
        "CREATE TABLE partners (\n"
        "        config_id INTEGER NOT NULL, id INTEGER NOT NULL, data TEXT NOT NULL, updated_at TEXT,\n"
        "        PRIMARY KEY (config_id, id))",
        "CREATE TABLE orders (\n"
        "        uuid TEXT PRIMARY KEY, config_id INTEGER NOT NULL, session_id INTEGER NOT NULL,\n"
        "        created_at TEXT NOT NULL, payload TEXT NOT NULL, status TEXT NOT NULL, total REAL NOT NULL,\n"
        "        reference TEXT NOT NULL, offline INTEGER NOT NULL DEFAULT 0, attempts INTEGER NOT NULL DEFAULT 0,\n"
        "        last_error_code TEXT, last_error TEXT, result TEXT, synced_at TEXT, receipt TEXT)",
        "CREATE INDEX orders_status ON orders (config_id, status)",
        kLaterIndexes[0].statement(false),
        "CREATE TABLE templates (\n"
        "        config_id INTEGER NOT NULL, doc_type TEXT NOT NULL, data TEXT NOT NULL,\n"
        "        PRIMARY KEY (config_id, doc_type))",
        "CREATE TABLE sequences (\n"
        "        session_id INTEGER NOT NULL, login_number INTEGER NOT NULL, last_seq INTEGER NOT NULL,\n"
        "        PRIMARY KEY (session_id, login_number))",
    };
    return statements;
}

bool SqliteStore::isLaterIndex(const std::string& name) {
    return std::any_of(std::begin(kLaterIndexes), std::end(kLaterIndexes),
                       [&name](const LaterIndex& index) { return name == index.name; });
}

SqliteStore::SqliteStore(QString path, const Clock* clock)
    : m_path(std::move(path)), m_clock(clock ? clock : &m_systemClock), m_db(std::make_unique<SqlDatabase>()) {}

SqliteStore::~SqliteStore() = default;

void SqliteStore::prepare(SqliteConnection& c) {
    c.query("PRAGMA journal_mode=WAL");
    c.execute("PRAGMA foreign_keys=ON");
    // Every commit of a sale reaches the disk before the sale is reported as journaled.
    c.execute("PRAGMA synchronous=FULL");
    const int64_t version = c.userVersion();
    if (version == kSchemaVersion) {
        addLaterIndexes(c);
        return;
    }
    if (version != 0) {
        throw DbError("database schema version " + std::to_string(version) + " is not supported (expected " +
                      std::to_string(kSchemaVersion) + ")");
    }
    c.transaction([&] {
        for (const auto& statement : schemaStatements()) {
            c.execute(statement);
        }
        c.execute("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    });
}

QCoro::Task<std::unique_ptr<SqliteStore>> SqliteStore::open(QString path, const Clock* clock) {
    std::unique_ptr<SqliteStore> store(new SqliteStore(path, clock));
    // SQLite gives the log files the database's own mode: a file made for its owner keeps every copy private.
    const std::string file = path.toStdString();
    PrivateFiles::createFile(file);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        PrivateFiles::restrictFile(file + suffix);
    }
    // Made before the co_await: GCC 12 mishandles temporaries inside a co_await expression.
    QFuture<void> opened =
        store->m_db->open(path.toStdString(), SqliteConnection::Mode::readWriteCreate, &SqliteStore::prepare);
    co_await opened;
    co_return store;
}

// ---- Key/value

QFuture<std::optional<QString>> SqliteStore::getValue(QString key) {
    return m_db->post([key = std::move(key)](SqliteConnection& c) -> std::optional<QString> {
        const auto rows = c.query("SELECT value FROM kv WHERE key = ?", {key});
        if (rows.empty()) {
            return std::nullopt;
        }
        return rows.front().at(0).toQString().value_or(QString());
    });
}

QFuture<void> SqliteStore::setValue(QString key, QString value) {
    return m_db->post([key = std::move(key), value = std::move(value)](SqliteConnection& c) {
        c.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)", {key, value});
    });
}

QFuture<void> SqliteStore::setValues(std::vector<std::pair<QString, QString>> values) {
    return m_db->post([values = std::move(values)](SqliteConnection& c) {
        c.transaction([&] {
            for (const auto& [key, value] : values) {
                c.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)", {key, value});
            }
        });
    });
}

QFuture<void> SqliteStore::modifyValue(QString key, ValueEdit edit) {
    return m_db->post([key = key.toStdString(), edit = std::move(edit)](SqliteConnection& c) {
        c.transaction([&] {
            const auto rows = c.query("SELECT value FROM kv WHERE key = ?", {key});
            std::optional<std::string> current;
            if (!rows.empty()) {
                current = rows.front().at(0).toText().value_or(std::string());
            }
            const auto next = edit(current);
            if (next) {
                c.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)", {key, *next});
            }
        });
    });
}

QFuture<void> SqliteStore::removeValue(QString key) {
    return m_db->post(
        [key = std::move(key)](SqliteConnection& c) { c.execute("DELETE FROM kv WHERE key = ?", {key}); });
}

QFuture<QList<std::pair<QString, QString>>> SqliteStore::valuesWithPrefix(QString prefix) {
    return m_db->post([prefix = std::move(prefix)](SqliteConnection& c) {
        QList<std::pair<QString, QString>> values;
        // substr rather than LIKE: a prefix may hold the pattern's own characters.
        const auto rows = c.query("SELECT key, value FROM kv WHERE substr(key, 1, ?) = ? ORDER BY key",
                                  {static_cast<int64_t>(prefix.size()), prefix});
        for (const SqlRow& row : rows) {
            values.append({row.at(0).toQString().value_or(QString()), row.at(1).toQString().value_or(QString())});
        }
        return values;
    });
}

// ---- Catalogue cache

QFuture<void> SqliteStore::upsertProducts(int64_t configId, std::vector<Json> products, ProductRecords keep) {
    auto job = [configId, products = std::move(products), keep = std::move(keep),
                aside = m_setAside.get()](SqliteConnection& c) {
        std::vector<Product> records;
        records.reserve(keep ? products.size() : 0);
        cacheTransaction(c, [&] {
            for (const auto& product : products) {
                std::string text = StoreJson::encode(product);
                c.execute("INSERT OR REPLACE INTO products (config_id, id, data) VALUES (?, ?, ?)",
                          {configId, idValue(product), text});
                if (keep) {
                    records.push_back(Product::fromStoredText(std::move(text), "products.data"));
                }
            }
        });
        releaseWritten(*aside, SetAsideRow::Kind::product, configId, products, jsonIdKey);
        // Only once the page is stored: a page that failed to be stored has no record.
        if (keep) {
            keep->insert(keep->end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
        }
    };
    return m_db->post(onCacheTables(m_setAside.get(), configId, {"products"}, std::move(job)));
}

std::vector<SqliteStore::PreparedProduct> SqliteStore::prepareProducts(std::vector<Json> products, bool withRecords) {
    std::vector<PreparedProduct> prepared;
    prepared.reserve(products.size());
    for (auto& product : products) {
        PreparedProduct row{integerId(product, "id"), StoreJson::encode(product), std::nullopt};
        product = Json();
        if (withRecords) {
            row.record = Product::fromStoredText(row.text, "products.data");
        }
        prepared.push_back(std::move(row));
    }
    return prepared;
}

QFuture<void> SqliteStore::upsertPreparedProducts(int64_t configId, std::vector<PreparedProduct> products,
                                                  ProductRecords keep) {
    auto job = [configId, products = std::move(products), keep = std::move(keep),
                aside = m_setAside.get()](SqliteConnection& c) mutable {
        // Copied, not moved: a page that meets a damaged table is written again into the table made anew.
        cacheTransaction(c, [&] {
            for (const auto& product : products) {
                c.execute("INSERT OR REPLACE INTO products (config_id, id, data) VALUES (?, ?, ?)",
                          {configId, SqlValue(product.id), SqlValue(product.text)});
            }
        });
        releaseWritten(*aside, SetAsideRow::Kind::product, configId, products, [](const PreparedProduct& product) {
            return product.id ? QString::number(*product.id) : QString();
        });
        // Only once the page is stored: a page that failed to be stored has no record.
        if (keep) {
            for (auto& product : products) {
                if (product.record) {
                    keep->push_back(std::move(*product.record));
                }
            }
        }
    };
    return m_db->post(onCacheTables(m_setAside.get(), configId, {"products"}, std::move(job)));
}

QFuture<QList<Json>> SqliteStore::loadProducts(int64_t configId) {
    auto job = [configId, aside = m_setAside.get()](SqliteConnection& c) {
        std::vector<size_t> skipped;
        QList<Json> products = ParallelJsonDecoder::decodeFirstColumnAs<Json>(
            c, "SELECT data FROM products WHERE config_id = ?", {configId}, "products.data",
            [](Json&& value) { return std::move(value); }, &skipped);
        if (!skipped.empty()) {
            setAsideUnreadableJson(c, *aside, SetAsideRow::Kind::product, configId, "products.data");
        }
        return products;
    };
    return m_db->post(onCacheTables(m_setAside.get(), configId, {"products"}, std::move(job)));
}

QFuture<QList<Product>> SqliteStore::loadProductRecords(int64_t configId) {
    auto job = [configId, aside = m_setAside.get()](SqliteConnection& c) {
        std::vector<size_t> skipped;
        QList<Product> products = ParallelJsonDecoder::readFirstColumnAs<Product>(
            c, "SELECT data FROM products WHERE config_id = ?", {configId}, "products.data",
            [](BatchTexts texts, size_t rows) {
                return [batch = Product::Batch(std::move(texts), rows)](size_t from, size_t size) mutable {
                    return batch.read(from, size, "products.data");
                };
            },
            &skipped, ParallelJsonDecoder::KeptTexts{Product::Batch::recordBytes()});
        if (!skipped.empty()) {
            // The rows left out are found again with the reader that left them out.
            setAsideUnreadableJson(c, *aside, SetAsideRow::Kind::product, configId, "products.data",
                                   [](const std::string& text) { Product::fromStoredText(text, "products.data"); });
        }
        return products;
    };
    return m_db->post(onCacheTables(m_setAside.get(), configId, {"products"}, std::move(job)));
}

QFuture<int64_t> SqliteStore::deleteProductsNotIn(int64_t configId, std::set<int64_t> keep) {
    auto job = [configId, keep = std::move(keep), aside = m_setAside.get()](SqliteConnection& c) -> int64_t {
        std::vector<int64_t> gone;
        for (const auto& row : c.query("SELECT id FROM products WHERE config_id = ?", {configId})) {
            const auto id = row.at(0).toInteger();
            if (id && !keep.contains(*id)) {
                gone.push_back(*id);
            }
        }
        if (gone.empty()) {
            return 0;
        }
        cacheTransaction(c, [&] {
            for (const int64_t id : gone) {
                c.execute("DELETE FROM products WHERE config_id = ? AND id = ?", {configId, id});
                c.execute("DELETE FROM images WHERE config_id = ? AND product_id = ?", {configId, id});
                c.execute("DELETE FROM stock WHERE config_id = ? AND product_id = ?", {configId, id});
            }
        });
        // The server no longer sells them: a damaged copy of one is no longer anything to tell.
        const auto key = [](int64_t id) { return QString::number(id); };
        releaseWritten(*aside, SetAsideRow::Kind::product, configId, gone, key);
        releaseWritten(*aside, SetAsideRow::Kind::stock, configId, gone, key);
        return static_cast<int64_t>(gone.size());
    };
    return m_db->post(onCacheTables(m_setAside.get(), configId, {"products", "images", "stock"}, std::move(job)));
}

QFuture<QMap<int64_t, QString>> SqliteStore::imageStamps(int64_t configId) {
    auto job = [configId](SqliteConnection& c) {
        QMap<int64_t, QString> stamps;
        for (const auto& row : c.query("SELECT product_id, stamp FROM images WHERE config_id = ?", {configId})) {
            if (const auto id = row.at(0).toInteger()) {
                stamps.insert(*id, row.at(1).toQString().value_or(QString()));
            }
        }
        return stamps;
    };
    return m_db->post(onCacheTables(m_setAside.get(), configId, {"images"}, std::move(job)));
}

QFuture<QList<ProductImageState>> SqliteStore::productImageStates(int64_t configId) {
    auto job = [configId, aside = m_setAside.get()](SqliteConnection& c) {
        QList<ProductImageState> states;
        // SQLite's JSON functions fail the whole statement on one value they cannot parse: such a row is left
        // out here, its image neither fetched nor dropped, and set aside as the catalogue's reader would.
        const auto rows = c.query(
            "SELECT id, readable, "
            "CASE WHEN readable THEN json_type(data, '$.has_image') = 'true' END, "
            "CASE WHEN readable THEN CASE WHEN json_type(data, '$.image_stamp') = 'text' "
            "THEN json_extract(data, '$.image_stamp') END END "
            "FROM (SELECT id, data, CASE WHEN typeof(data) = 'text' THEN json_valid(data) ELSE 0 END AS readable "
            "FROM products WHERE config_id = ?) ORDER BY id",
            {configId});
        states.reserve(static_cast<qsizetype>(rows.size()));
        bool skipped = false;
        for (const auto& row : rows) {
            if (row.at(1).toInteger().value_or(0) != 1) {
                skipped = true;
                continue;
            }
            if (const auto id = row.at(0).toInteger()) {
                states.append(ProductImageState{*id, row.at(2).toInteger().value_or(0) == 1,
                                                row.at(3).toQString().value_or(QString())});
            }
        }
        if (skipped) {
            setAsideUnreadableJson(c, *aside, SetAsideRow::Kind::product, configId, "products.data",
                                   [](const std::string& text) { Product::fromStoredText(text, "products.data"); });
        }
        return states;
    };
    return m_db->post(onCacheTables(m_setAside.get(), configId, {"products"}, std::move(job)));
}

QFuture<std::optional<QByteArray>> SqliteStore::getImage(int64_t configId, int64_t productId) {
    auto job = [configId, productId](SqliteConnection& c) -> std::optional<QByteArray> {
        const auto rows =
            c.query("SELECT data FROM images WHERE config_id = ? AND product_id = ?", {configId, productId});
        if (rows.empty()) {
            return std::nullopt;
        }
        return rows.front().at(0).toBlob();
    };
    return m_db->post(onCacheTables(m_setAside.get(), configId, {"images"}, std::move(job)));
}

QFuture<void> SqliteStore::putImages(int64_t configId, std::vector<StoredImage> images) {
    auto job = [configId, images = std::move(images)](SqliteConnection& c) {
        cacheTransaction(c, [&] {
            for (const auto& image : images) {
                c.execute("INSERT OR REPLACE INTO images (config_id, product_id, stamp, data) VALUES (?, ?, ?, ?)",
                          {configId, image.productId, image.stamp, SqlValue(image.data)});
            }
        });
    };
    return m_db->post(onCacheTables(m_setAside.get(), configId, {"images"}, std::move(job)));
}

QFuture<void> SqliteStore::putStock(int64_t configId, std::vector<StockInfo> stock) {
    auto job = [configId, stock = std::move(stock), aside = m_setAside.get()](SqliteConnection& c) {
        cacheTransaction(c, [&] {
            for (const auto& s : stock) {
                c.execute(
                    "INSERT OR REPLACE INTO stock (config_id, product_id, qty_available, virtual_available, free_qty, "
                    "updated_at) VALUES (?, ?, ?, ?, ?, ?)",
                    {configId, s.productId(), s.qtyAvailable(), s.virtualAvailable(), s.freeQty(),
                     StoreTime::format(s.updatedAt())});
            }
        });
        releaseWritten(*aside, SetAsideRow::Kind::stock, configId, stock,
                       [](const StockInfo& s) { return QString::number(s.productId()); });
    };
    return m_db->post(onCacheTables(m_setAside.get(), configId, {"stock"}, std::move(job)));
}

QFuture<StockTable> SqliteStore::loadStock(int64_t configId) {
    auto job = [configId, aside = m_setAside.get()](SqliteConnection& c) {
        StockTable stock;
        // A pull stamps its rows a page at a time: a stamp like the row before's is not read again.
        std::string lastStamp;
        std::optional<QDateTime> lastTime;
        c.forEachStep(
            "SELECT product_id, qty_available, virtual_available, free_qty, updated_at FROM stock WHERE config_id = ?",
            {configId}, [&](const SqlStep& row) {
                const int64_t productId = row.integer(0).value_or(0);
                const std::optional<std::string_view> stamp = row.text(4);
                if (stamp && (!lastTime || *stamp != lastStamp)) {
                    lastStamp = *stamp;
                    lastTime = StoreTime::parse(lastStamp);
                }
                const std::optional<QDateTime> updatedAt = stamp ? lastTime : std::nullopt;
                if (!updatedAt) {
                    aside->add({SetAsideRow::Kind::stock, configId, QString::number(productId), QString(),
                                QStringLiteral("stock.updated_at is not a time")});
                    return;
                }
                // A quantity that holds something other than a number (text, bytes) is unknown, not 0: shown as 0
                // it would say the product is out. An empty one (NULL) is no quantity and counts as 0.
                const auto quantity = [&row](int column) {
                    return row.isNull(column) ? std::optional<double>(0.0) : row.real(column);
                };
                const std::optional<double> available = quantity(1);
                const std::optional<double> forecast = quantity(2);
                const std::optional<double> free = quantity(3);
                if (!available || !forecast || !free) {
                    aside->add({SetAsideRow::Kind::stock, configId, QString::number(productId), QString(),
                                QStringLiteral("a stock quantity is not a number")});
                    return;
                }
                // Kept before the server's answers were bounded, or damaged since: drawn, it would be hundreds of
                // digits; counted, it would let any quantity be sold.
                const auto bounded = [](double q) { return std::fabs(q) < ServerAnswer::kMaxFigure; };
                if (!bounded(*available) || !bounded(*forecast) || !bounded(*free)) {
                    aside->add({SetAsideRow::Kind::stock, configId, QString::number(productId), QString(),
                                QStringLiteral("a stock quantity is out of range")});
                    return;
                }
                stock.insert(productId, StockInfo{productId, *available, *forecast, *free, *updatedAt});
            });
        return stock;
    };
    return m_db->post(onCacheTables(m_setAside.get(), configId, {"stock"}, std::move(job)));
}

QFuture<void> SqliteStore::upsertPartners(int64_t configId, std::vector<Json> partners) {
    // One stamp for the whole call, taken when it is made.
    const std::string now = StoreTime::format(m_clock->nowUtc());
    auto job = [configId, now, partners = std::move(partners), aside = m_setAside.get()](SqliteConnection& c) {
        std::vector<SqlArgs> rows;
        rows.reserve(partners.size());
        for (const auto& partner : partners) {
            rows.push_back({configId, idValue(partner), StoreJson::encode(partner), now});
        }
        c.transaction([&] {
            for (const auto& row : rows) {
                c.execute("INSERT OR REPLACE INTO partners (config_id, id, data, updated_at) VALUES (?, ?, ?, ?)", row);
            }
        });
        releaseWritten(*aside, SetAsideRow::Kind::customer, configId, partners, jsonIdKey);
    };
    return m_db->post(onCacheTables(m_setAside.get(), configId, {"partners"}, std::move(job)));
}

QFuture<QList<Json>> SqliteStore::loadPartners(int64_t configId) {
    auto job = [configId, aside = m_setAside.get()](SqliteConnection& c) {
        std::vector<size_t> skipped;
        QList<Json> partners = ParallelJsonDecoder::decodeFirstColumnAs<Json>(
            c, "SELECT data FROM partners WHERE config_id = ?", {configId}, "partners.data",
            [](Json&& value) { return std::move(value); }, &skipped);
        if (!skipped.empty()) {
            setAsideUnreadableJson(c, *aside, SetAsideRow::Kind::customer, configId, "partners.data");
        }
        return partners;
    };
    return m_db->post(onCacheTables(m_setAside.get(), configId, {"partners"}, std::move(job)));
}

// ---- Templates

QFuture<std::optional<Json>> SqliteStore::getTemplate(int64_t configId, QString docType) {
    return m_db->post(
        [configId, docType = std::move(docType), aside = m_setAside.get()](SqliteConnection& c) -> std::optional<Json> {
            const auto rows =
                c.query("SELECT data FROM templates WHERE config_id = ? AND doc_type = ?", {configId, docType});
            if (rows.empty()) {
                return std::nullopt;
            }
            // A template that cannot be read would stop every document: they take the default layout instead, and the
            // row stays as it is until the template is saved again.
            try {
                const std::string* text = rows.front().at(0).textPtr();
                if (!text) {
                    throw FormatError("templates.data holds a value that is not text");
                }
                return StoreJson::decodeObject(*text, "templates.data");
            } catch (const std::exception& error) {
                aside->add(
                    {SetAsideRow::Kind::printTemplate, configId, docType, QString(), QString::fromUtf8(error.what())});
                return std::nullopt;
            }
        });
}

QFuture<void> SqliteStore::saveTemplate(int64_t configId, QString docType, Json data) {
    return m_db->post([configId, docType = std::move(docType), data = std::move(data),
                       aside = m_setAside.get()](SqliteConnection& c) {
        c.execute("INSERT OR REPLACE INTO templates (config_id, doc_type, data) VALUES (?, ?, ?)",
                  {configId, docType, StoreJson::encode(data)});
        aside->release(SetAsideRow::Kind::printTemplate, configId, {docType});
    });
}

QString SqliteStore::refillOwedKey(int64_t configId) {
    return QStringLiteral("sync.") + QString::number(configId) + QStringLiteral(".refill_owed");
}

QFuture<void> SqliteStore::settleRefill(int64_t configId, uint64_t emptiedBefore) {
    // Compared on the worker, where tables are emptied: no emptying can fall between the look and the delete.
    return m_db->post([configId, emptiedBefore, aside = m_setAside.get()](SqliteConnection& c) {
        if (aside->timesEmptied() == emptiedBefore) {
            c.execute("DELETE FROM kv WHERE key = ?", {refillOwedKey(configId)});
        }
    });
}

QFuture<std::vector<std::string>> SqliteStore::checkCacheTables(int64_t configId) {
    return m_db->post(
        [configId, aside = m_setAside.get()](SqliteConnection& c) { return CacheRepair::probe(c, *aside, configId); });
}

QFuture<void> SqliteStore::checkJournal(int64_t configId) {
    return m_db->post([configId, aside = m_setAside.get()](SqliteConnection& c) {
        c.query("SELECT max(rowid) FROM orders NOT INDEXED");
        // The journal read, the numbers can be given again from it: damaged numbering is made anew here and told,
        // rather than met by the first sale. The table holds a row or two for each session: reading it whole is cheap.
        if (TableRemake::damaged(c, "sequences")) {
            remakeSequences(c, *aside, configId, QStringLiteral("found at the start"));
        }
    });
}

// ---- Sequences

QFuture<int64_t> SqliteStore::nextSequence(int64_t sessionId, int64_t loginNumber) {
    return m_db->post([sessionId, loginNumber, aside = m_setAside.get()](SqliteConnection& c) {
        const auto number = [&] {
            return c.transaction([&] {
                // The stored number, the journal and the cart in progress are three records of the numbers given:
                // the next one is above every number a sale holds or may hold, so a row that was lost, written back
                // from an older copy or damaged never gives one twice. The stored number is used where it is ahead
                // of them by what given-up numbers explain; anything else is damage, told and set aside.
                const int64_t journaled = highestJournaledSequence(c, sessionId, loginNumber);
                const int64_t vouched = std::max(journaled, reservedSequence(c, sessionId, loginNumber));
                const auto rows = c.query("SELECT last_seq FROM sequences WHERE session_id = ? AND login_number = ?",
                                          {sessionId, loginNumber});
                QString problem;
                int64_t last = vouched;
                if (rows.empty()) {
                    if (vouched > 0) {
                        problem = journaled > 0 ? QStringLiteral("no last_seq while the journal holds numbers")
                                                : QStringLiteral("no last_seq while a cart holds a number");
                    }
                } else {
                    const std::optional<int64_t> stored = rows.front().at(0).toInteger();
                    if (!stored || *stored < 0) {
                        problem = QStringLiteral("last_seq is not a whole number");
                    } else if (*stored >= kMaxSequence) {
                        problem = QStringLiteral("last_seq ") + QString::number(*stored) +
                                  QStringLiteral(" is past any receipt number");
                    } else if (*stored < journaled) {
                        problem = QStringLiteral("last_seq ") + QString::number(*stored) +
                                  QStringLiteral(" is behind the journal");
                    } else if (*stored < vouched) {
                        problem = QStringLiteral("last_seq ") + QString::number(*stored) +
                                  QStringLiteral(" is behind the number the cart in progress holds");
                    } else if (*stored - vouched > kUnusedNumbersAhead) {
                        problem = QStringLiteral("last_seq ") + QString::number(*stored) +
                                  QStringLiteral(" is far beyond any number a sale holds");
                    } else {
                        last = *stored;
                    }
                }
                if (!problem.isEmpty()) {
                    aside->add({SetAsideRow::Kind::sequence, sessionConfigId(c, sessionId),
                                QString::number(sessionId) + QLatin1Char('-') + QString::number(loginNumber), QString(),
                                problem + QStringLiteral("; numbering goes on after ") + QString::number(last) +
                                    QStringLiteral(", the highest a sale holds")});
                }
                if (last >= kLastSequence) {
                    throw AppException(ErrorCode::receiptNumbersUsedUp,
                                       QStringLiteral("no receipt number is left after ") + QString::number(last) +
                                           QStringLiteral(" for session ") + QString::number(sessionId) +
                                           QStringLiteral(" and login ") + QString::number(loginNumber));
                }
                const int64_t next = last + 1;
                c.execute("INSERT OR REPLACE INTO sequences (session_id, login_number, last_seq) VALUES (?, ?, ?)",
                          {sessionId, loginNumber, next});
                return next;
            });
        };
        return onSequences(c, *aside, sessionId, number);
    });
}

QFuture<std::optional<int64_t>> SqliteStore::journaledLoginNumber(int64_t sessionId) {
    return m_db->post([sessionId, aside = m_setAside.get()](SqliteConnection& c) -> std::optional<int64_t> {
        // Another workstation's numbers, carried in by a restore, are never this one's to sell under.
        const std::set<int64_t> others = LoginOwnership::othersOf(c, sessionId);
        int64_t highest = 0;
        for (const JournaledNumbers& numbers : journaledNumbers(c, sessionId)) {
            if (numbers.login <= kMaxSequence && !others.count(numbers.login)) {
                highest = std::max(highest, numbers.login);
            }
        }
        const auto logins = [&] {
            return c.query("SELECT login_number FROM sequences WHERE session_id = ?", {sessionId});
        };
        for (const SqlRow& row : onSequences(c, *aside, sessionId, logins)) {
            const int64_t login = row.at(0).toInteger().value_or(0);
            if (login <= kMaxSequence && !others.count(login)) {
                highest = std::max(highest, login);
            }
        }
        return highest > 0 ? std::optional<int64_t>(highest) : std::nullopt;
    });
}

QFuture<std::set<int64_t>> SqliteStore::loginsOfOthers(int64_t sessionId) {
    return m_db->post([sessionId](SqliteConnection& c) { return LoginOwnership::othersOf(c, sessionId); });
}

QFuture<LoginOwnership::Claim> SqliteStore::claimWorkstation(QString identity, bool unnamedIsOurs) {
    return m_db->post([identity = identity.toStdString(), unnamedIsOurs](SqliteConnection& c) {
        return LoginOwnership::claim(c, identity, unnamedIsOurs);
    });
}

// ---- Journal

QFuture<void> SqliteStore::saveOrder(PendingOrder order) {
    return m_db->post(
        [order = std::move(order)](SqliteConnection& c) { c.execute(saveOrderStatement(), order.toRow()); });
}

QFuture<void> SqliteStore::saveOrderWith(PendingOrder order, std::vector<ValueWrite> values) {
    return m_db->post([order = std::move(order), values = std::move(values)](SqliteConnection& c) {
        c.transaction([&] {
            c.execute(saveOrderStatement(), order.toRow());
            for (const ValueWrite& write : values) {
                if (write.value) {
                    c.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)", {write.key, *write.value});
                } else {
                    c.execute("DELETE FROM kv WHERE key = ?", {write.key});
                }
            }
        });
    });
}

QFuture<std::optional<PendingOrder>> SqliteStore::getOrder(QString uuid) {
    return m_db->post([uuid = std::move(uuid)](SqliteConnection& c) -> std::optional<PendingOrder> {
        const auto rows =
            c.query(std::string("SELECT ") + PendingOrder::columnList() + " FROM orders WHERE uuid = ?", {uuid});
        if (rows.empty()) {
            return std::nullopt;
        }
        return PendingOrder::fromRow(rows.front());
    });
}

QFuture<QList<PendingOrder>> SqliteStore::ordersWithReference(int64_t sessionId, QString reference) {
    return m_db->post([sessionId, reference = std::move(reference)](SqliteConnection& c) {
        QList<PendingOrder> orders;
        const std::string sql = std::string("SELECT ") + PendingOrder::columnList() +
                                " FROM orders WHERE session_id = ? AND reference = ? ORDER BY rowid";
        for (const auto& row : c.query(sql, {sessionId, reference})) {
            orders.push_back(PendingOrder::fromRow(row));
        }
        return orders;
    });
}

QFuture<QList<PendingOrder>> SqliteStore::listOrders(int64_t configId, std::vector<QString> statuses, int64_t limit,
                                                     OrderAge order) {
    return m_db->post(
        [configId, statuses = std::move(statuses), limit, order, aside = m_setAside.get()](SqliteConnection& c) {
            std::string sql = std::string("SELECT ") + PendingOrder::columnList() + " FROM orders WHERE config_id = ?";
            SqlArgs args{configId};
            if (!statuses.empty()) {
                sql += " AND status IN (";
                for (size_t i = 0; i < statuses.size(); ++i) {
                    sql += i == 0 ? "?" : ",?";
                    args.emplace_back(statuses[i]);
                }
                sql += ")";
            }
            sql += order == OrderAge::oldestFirst ? " ORDER BY created_at ASC, rowid ASC LIMIT ?"
                                                  : " ORDER BY created_at DESC, rowid DESC LIMIT ?";
            args.emplace_back(limit);
            QList<PendingOrder> orders;
            for (const auto& row : c.query(sql, args)) {
                try {
                    orders.push_back(PendingOrder::fromRow(row));
                } catch (const std::exception& error) {
                    aside->add(unreadableSale(row, error));
                }
            }
            return orders;
        });
}

QFuture<void> SqliteStore::checkUnsent(int64_t configId) {
    return m_db->post([configId, aside = m_setAside.get()](SqliteConnection& c) {
        constexpr int64_t page = 500;
        const std::string sql = std::string("SELECT rowid AS row_number, ") + PendingOrder::columnList() +
                                " FROM orders WHERE config_id = ? AND " + kUnsentStatuses +
                                " AND rowid > ?"
                                " ORDER BY rowid LIMIT " +
                                std::to_string(page);
        int64_t after = 0;
        for (;;) {
            const SqlRows rows = c.query(sql, {configId, after});
            for (const SqlRow& row : rows) {
                after = row["row_number"].toInteger().value_or(after);
                try {
                    PendingOrder::fromRow(row);
                } catch (const std::exception& error) {
                    aside->add(unreadableSale(row, error));
                }
            }
            if (static_cast<int64_t>(rows.size()) < page) {
                return;
            }
        }
    });
}

namespace {

// The sales damaged pages took that may not have reached the server. Saved values that cannot be read are damage the
// reads of the sale screen meet and offer the backup for: the count of the journal stands alone meanwhile.
int64_t lostUnsent(SqliteConnection& c, int64_t configId) {
    try {
        return LostOwed::unsentSales(LostOwed::current(c), configId);
    } catch (const DbError&) {
        return 0;
    }
}

}  // namespace

QFuture<int64_t> SqliteStore::countUnsynced(int64_t configId) {
    return m_db->post([configId](SqliteConnection& c) -> int64_t {
        const auto rows = c.query(
            std::string("SELECT COUNT(*) AS n FROM orders WHERE config_id = ? AND ") + kUnsentStatuses, {configId});
        const int64_t journaled = rows.empty() ? 0 : rows.front()["n"].toInteger().value_or(0);
        return journaled + lostUnsent(c, configId);
    });
}

QFuture<int64_t> SqliteStore::countUnsyncedEverywhere() {
    return m_db->post([](SqliteConnection& c) -> int64_t { return unsyncedIn(c); });
}

int64_t SqliteStore::unsyncedIn(SqliteConnection& connection) {
    const auto rows = connection.query(std::string("SELECT COUNT(*) AS n FROM orders WHERE ") + kUnsentStatuses);
    const int64_t journaled = rows.empty() ? 0 : rows.front()["n"].toInteger().value_or(0);
    // Sales a damaged page took that may not have reached the server are lost with the file too.
    try {
        return journaled + LostOwed::unsentSalesEverywhere(LostOwed::current(connection));
    } catch (const DbError&) {
        return journaled;
    }
}

QFuture<int64_t> SqliteStore::countUnknownStatus(int64_t configId) {
    return m_db->post([configId](SqliteConnection& c) -> int64_t {
        const auto rows = c.query(
            "SELECT COUNT(*) AS n FROM orders WHERE config_id = ? AND (status IS NULL OR status NOT IN ('pending', "
            "'conflict', 'synced', 'cancelled'))",
            {configId});
        const int64_t journaled = rows.empty() ? 0 : rows.front()["n"].toInteger().value_or(0);
        return journaled + lostUnsent(c, configId);
    });
}

QFuture<void> SqliteStore::setAsideLost(int64_t configId) {
    return m_db->post([configId, aside = m_setAside.get()](SqliteConnection& c) {
        std::vector<LostOwed::Mark> marks;
        try {
            marks = LostOwed::current(c, true);
        } catch (const DbError&) {
            // Saved values that cannot be read are damage the reads of the sale screen meet and offer the backup
            // for; their salvage leaves the marks told here next.
            return;
        }
        for (SetAsideRow& row : LostOwed::rows(marks, configId)) {
            aside->add(std::move(row));
        }
    });
}

QFuture<bool> SqliteStore::cardPaymentsMayBeLost(int64_t configId) {
    return m_db->post([configId](SqliteConnection& c) -> bool {
        try {
            return LostOwed::cardPaymentsMayBeLost(LostOwed::current(c), configId);
        } catch (const DbError&) {
            return false;
        }
    });
}

QFuture<std::optional<QDateTime>> SqliteStore::refundDoubtLostAt(int64_t configId, int64_t orderId) {
    return m_db->post([configId, orderId](SqliteConnection& c) -> std::optional<QDateTime> {
        std::vector<std::string> kept;
        try {
            kept = LostOwed::refundMayBeLost(LostOwed::current(c), configId, orderId);
        } catch (const DbError&) {
            // Saved values that cannot be read: the refund's own mark cannot be read either, and the refund
            // service meets that damage first.
            return std::nullopt;
        }
        std::optional<QDateTime> latest;
        for (const std::string& path : kept) {
            const QFileInfo file(QString::fromStdString(path));
            // A copy whose time cannot be read was kept now, as far as the till can tell.
            const QDateTime at =
                file.lastModified().isValid() ? file.lastModified().toUTC() : QDateTime::currentDateTimeUtc();
            if (!latest || at > *latest) {
                latest = at;
            }
        }
        return latest;
    });
}

QFuture<std::vector<QString>> SqliteStore::lostSaleReferences(int64_t configId) {
    return m_db->post([configId](SqliteConnection& c) {
        std::vector<QString> references;
        try {
            for (const SetAsideRow& row : LostOwed::rows(LostOwed::current(c), configId)) {
                if (row.kind == SetAsideRow::Kind::lostSale && !row.reference.isEmpty()) {
                    references.push_back(row.reference);
                }
            }
        } catch (const DbError&) {
        }
        return references;
    });
}

QFuture<void> SqliteStore::settleLostSales(int64_t configId, std::vector<QString> references) {
    return m_db->post([configId, references = std::move(references)](SqliteConnection& c) {
        std::vector<std::string> texts;
        for (const QString& reference : references) {
            texts.push_back(reference.toStdString());
        }
        c.transaction([&] { LostOwed::settleSales(c, configId, texts); });
    });
}

QFuture<std::set<QString>> SqliteStore::terminalRefsNotLost(int64_t configId, std::vector<QString> references) {
    return m_db->post([configId, references = std::move(references)](SqliteConnection& c) {
        std::set<QString> journaled;
        for (const QString& reference : references) {
            const std::optional<ReceiptReference> numbers = ReceiptReference::read(reference.toStdString());
            const SqlRows given =
                numbers ? c.query("SELECT 1 FROM sequences WHERE session_id = ? AND login_number = ? AND last_seq >= ?",
                                  {numbers->session, numbers->login, numbers->sequence})
                        : SqlRows();
            if (given.empty()) {
                journaled.insert(reference);
                continue;
            }
            // The payload's payments name the reference as a whole JSON text.
            const std::string quoted = "\"" + reference.toStdString() + "\"";
            const SqlRows rows = c.query(
                "SELECT 1 FROM orders WHERE config_id = ? AND status <> 'cancelled' AND instr(payload, ?) > 0 LIMIT 1",
                {configId, quoted});
            if (!rows.empty()) {
                journaled.insert(reference);
            }
        }
        return journaled;
    });
}

QFuture<int64_t> SqliteStore::countProducts(int64_t configId) {
    auto job = [configId](SqliteConnection& c) -> int64_t {
        const auto rows = c.query("SELECT COUNT(*) AS n FROM products WHERE config_id = ?", {configId});
        return rows.empty() ? 0 : rows.front()["n"].toInteger().value_or(0);
    };
    return m_db->post(onCacheTables(m_setAside.get(), configId, {"products"}, std::move(job)));
}

QFuture<int64_t> SqliteStore::countPartners(int64_t configId) {
    auto job = [configId](SqliteConnection& c) -> int64_t {
        const auto rows = c.query("SELECT COUNT(*) AS n FROM partners WHERE config_id = ?", {configId});
        return rows.empty() ? 0 : rows.front()["n"].toInteger().value_or(0);
    };
    return m_db->post(onCacheTables(m_setAside.get(), configId, {"partners"}, std::move(job)));
}

QFuture<int64_t> SqliteStore::countOrders(int64_t configId, QString status) {
    return m_db->post([configId, status](SqliteConnection& c) -> int64_t {
        const auto rows =
            c.query("SELECT COUNT(*) AS n FROM orders WHERE config_id = ? AND status = ?", {configId, status});
        return rows.empty() ? 0 : rows.front()["n"].toInteger().value_or(0);
    });
}

// ---- Maintenance

QFuture<TableCounts> SqliteStore::tableCounts() {
    auto job = [](SqliteConnection& c) {
        TableCounts counts;
        for (const char* table : {"products", "images", "stock", "partners", "orders", "templates", "kv"}) {
            counts.emplace_back(QString::fromLatin1(table), countOf(c, table));
        }
        return counts;
    };
    // Counting walks every page of each table: a damaged cache table met here is emptied as anywhere else.
    return m_db->post(onCacheTables(m_setAside.get(), 0, CacheRepair::tables(), std::move(job)));
}

QFuture<int64_t> SqliteStore::purgeOrders(QDateTime before) {
    // The sale with the highest number of each session and login number stays, whatever its age: it is the
    // journal's record of the numbers given, which numbering goes on after when the stored last number is lost.
    return m_db->execute(
        "WITH numbered AS (SELECT rowid AS id, session_id AS session, substr(reference, instr(reference, '-') + 1) "
        "AS rest FROM orders WHERE typeof(reference) = 'text' AND reference GLOB 'Order *-*-*'), "
        "highest AS (SELECT id, ROW_NUMBER() OVER (PARTITION BY session, substr(rest, 1, instr(rest, '-') - 1) "
        "ORDER BY CAST(substr(rest, instr(rest, '-') + 1) AS INTEGER) DESC, id DESC) AS place FROM numbered) "
        "DELETE FROM orders WHERE status IN ('synced', 'cancelled') AND COALESCE(synced_at, created_at) < ? AND "
        "rowid NOT IN (SELECT id FROM highest WHERE place = 1)",
        {StoreTime::format(before)});
}

QFuture<ValuesSalvage::Result> SqliteStore::salvageValues() {
    // What the lost values owed is told to the cashier of each point of sale from the mark the salvage leaves (see
    // lostOwed).
    return m_db->post([now = m_clock->nowLocal()](SqliteConnection& c) { return ValuesSalvage::run(c, now); });
}

QFuture<JournalSalvage::Result> SqliteStore::salvageJournal(QString identity) {
    return m_db->post([identity = std::move(identity), now = m_clock->nowLocal()](SqliteConnection& c) {
        return JournalSalvage::run(c, identity, now);
    });
}

QFuture<JournalSalvage::Result> SqliteStore::resumeJournalSalvage(QString identity) {
    return m_db->post(
        [identity = std::move(identity)](SqliteConnection& c) { return JournalSalvage::resume(c, identity); });
}

QFuture<void> SqliteStore::backupTo(QString filePath) {
    return m_db->post([target = std::filesystem::path(filePath.toStdString())](SqliteConnection& c) {
        DatabaseMaintenance::vacuumInto(c, target);
    });
}

namespace {

// Runs work on a pool thread with a short-lived connection of its own; errors keep their type (QtConcurrent would
// wrap them).
template <typename Result>
QFuture<Result> offThread(std::function<Result()> work) {
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

}  // namespace

QFuture<TableCounts> SqliteStore::inspect(QString filePath) {
    return offThread<TableCounts>([path = std::move(filePath)] { return DatabaseMaintenance::inspect(path); });
}

QFuture<RestoreCheck> SqliteStore::prepareRestore(QString databasePath, QString backupFile) {
    return offThread<RestoreCheck>([database = std::move(databasePath), backup = std::move(backupFile)] {
        return DatabaseMaintenance::prepareRestore(database, backup);
    });
}

void SqliteStore::applyPendingRestore(const QString& databasePath) {
    SystemClock clock;
    const DatabaseMaintenance::StartChange change = DatabaseMaintenance::applyPendingRestore(databasePath, clock);
    if (change.kind == DatabaseMaintenance::StartChange::Kind::rejected) {
        throw DbError("the staged restore was refused (" + change.reason.toStdString() + "); the file was kept as " +
                      change.keptAs.toStdString());
    }
}

QString SqliteStore::pendingRestorePath(const QString& databasePath) {
    return DatabaseMaintenance::pendingRestorePath(databasePath);
}

QString SqliteStore::pendingWipePath(const QString& databasePath) {
    return DatabaseMaintenance::pendingWipePath(databasePath);
}

}  // namespace corvel
