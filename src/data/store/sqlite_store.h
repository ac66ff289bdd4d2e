#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/json.h"
#include "data/models/product.h"
#include "data/models/stock_info.h"
#include "data/store/database_maintenance.h"
#include "data/store/journal_salvage.h"
#include "data/store/login_ownership.h"
#include "data/store/pending_order.h"
#include "data/store/set_aside_rows.h"
#include "data/store/sql_database.h"
#include "data/store/table_counts.h"
#include "data/store/values_salvage.h"

namespace corvel {

// One product image row: the server's stamp (empty when it sent none) and the bytes (none without image).
// What the image step needs of one cached product, read without parsing its whole record.
struct ProductImageState {
    int64_t productId = 0;
    bool hasImage = false;  // "has_image" is exactly true
    QString stamp;          // "image_stamp" when text, else empty
};

struct StoredImage {
    int64_t productId = 0;
    QString stamp;
    std::optional<QByteArray> data;
};

// The workstation's local database "corvel_pos.db": key/value settings and caches, the cached catalogue of each
// point of sale, the sale journal, document templates and order sequence counters. Every operation posts its
// statements to the one worker of its SqlDatabase and returns a future to await on the interface thread; the
// statements run in the order the operations were called. Database errors reach the caller unchanged. Lists and
// maps come back in Qt's implicitly shared containers, because awaiting a future copies its result: a catalogue of
// 100,000 products must not be copied on the interface thread. A list read leaves out a row that cannot be read and
// records it in setAside(), keeping it in the file: one damaged row never costs the whole list.
class SqliteStore {
public:
    static constexpr int64_t kSchemaVersion = 1;
    static constexpr int64_t kDefaultOrderLimit = 500;

    // The statements that create the schema of a new file, in order.
    static const std::vector<std::string>& schemaStatements();
    // The indexes among them that files of this version made before them lack: the store makes them when it opens
    // such a file, and a file without them is still of this schema.
    static bool isLaterIndex(const std::string& name);

    // Opens or creates the file. clock, when given, must outlive the store; by default the system clock is used.
    static QCoro::Task<std::unique_ptr<SqliteStore>> open(QString path, const Clock* clock = nullptr);
    ~SqliteStore();

    const QString& path() const { return m_path; }
    // The handle itself, for writers that keep their own statements.
    SqlDatabase& database() { return *m_db; }

    // Key/value.
    QFuture<std::optional<QString>> getValue(QString key);
    QFuture<void> setValue(QString key, QString value);
    // Several values written together: a kill leaves all of them or none.
    QFuture<void> setValues(std::vector<std::pair<QString, QString>> values);
    // Reads, changes and writes one value as a single step that nothing else posted can interleave with.
    // edit runs on the worker thread and must use only what it owns; returning none leaves the value as it was.
    using ValueEdit = std::function<std::optional<std::string>(const std::optional<std::string>& current)>;
    QFuture<void> modifyValue(QString key, ValueEdit edit);
    QFuture<void> removeValue(QString key);
    // Every key that starts with the prefix, with its value, in key order.
    QFuture<QList<std::pair<QString, QString>>> valuesWithPrefix(QString prefix);

    // Catalogue cache.
    // Stored products also made into records (see Product) from the very texts stored, for a caller that keeps
    // what it stores; the worker appends them in order, and they may be read once the store has ended.
    using ProductRecords = std::shared_ptr<std::vector<Product>>;
    QFuture<void> upsertProducts(int64_t configId, std::vector<Json> products, ProductRecords keep = nullptr);
    // A product as upsertProducts writes it, made beforehand on any thread, so that a pull can make one page while
    // the worker writes the page before: its id (none when the record has no whole-number id), its stored text
    // and, when asked for, its record from that text.
    struct PreparedProduct {
        std::optional<int64_t> id;
        std::string text;
        std::optional<Product> record;
    };
    static std::vector<PreparedProduct> prepareProducts(std::vector<Json> products, bool withRecords);
    // As upsertProducts; keep needs the records made.
    QFuture<void> upsertPreparedProducts(int64_t configId, std::vector<PreparedProduct> products,
                                         ProductRecords keep = nullptr);
    QFuture<QList<Json>> loadProducts(int64_t configId);
    // The same products as records that keep their stored text rather than their maps (see Product).
    QFuture<QList<Product>> loadProductRecords(int64_t configId);
    // Returns how many products were removed (their images and stock rows go with them).
    QFuture<int64_t> deleteProductsNotIn(int64_t configId, std::set<int64_t> keep);
    QFuture<QMap<int64_t, QString>> imageStamps(int64_t configId);
    QFuture<QList<ProductImageState>> productImageStates(int64_t configId);
    QFuture<std::optional<QByteArray>> getImage(int64_t configId, int64_t productId);
    QFuture<void> putImages(int64_t configId, std::vector<StoredImage> images);
    QFuture<void> putStock(int64_t configId, std::vector<StockInfo> stock);
    QFuture<StockTable> loadStock(int64_t configId);
    QFuture<void> upsertPartners(int64_t configId, std::vector<Json> partners);
    QFuture<QList<Json>> loadPartners(int64_t configId);
    // Every statement on a cache table that meets a damaged page empties that table and runs again (see
    // CacheRepair). This reads the first row of each, so that damage where it most often lies is found before
    // the point of sale decides how to open; gives the tables emptied.
    QFuture<std::vector<std::string>> checkCacheTables(int64_t configId);
    // Reads the journal's tree along its newest rows, where the next sale is written: a start whose sales are all
    // sent reads only the journal's indexes, and would meet a damaged page there first at a sale. Raises DbError.
    // Then reads the sequences whole, and makes that table anew when it is damaged (set aside for the point of sale
    // configId): the next numbers come from the journal.
    QFuture<void> checkJournal(int64_t configId);
    // The key/value mark a point of sale keeps while it owes the server a whole synchronisation, because a cache
    // table of it was emptied; the synchronisation that fills it again removes it.
    static QString refillOwedKey(int64_t configId);
    // A whole synchronisation of the point of sale ended: its refill mark goes, unless a cache table was emptied
    // after emptiedBefore (SetAsideRows::timesEmptied() when the synchronisation began), which that run may not
    // have filled again.
    QFuture<void> settleRefill(int64_t configId, uint64_t emptiedBefore);

    // Document templates. One that cannot be read gives none, as if absent, and is set aside until saved again.
    QFuture<std::optional<Json>> getTemplate(int64_t configId, QString docType);
    QFuture<void> saveTemplate(int64_t configId, QString docType, Json data);

    // Order sequence numbers: 1, 2, 3 ... per session and login number, never twice the same. The next one is
    // above the journal's highest and the number the cart in progress holds for a card payment, and above the
    // stored last number where that one is ahead of them by at most what numbers given up explain; a stored number
    // that disagrees (missing, behind them, unreadable, past any receipt number or far beyond) is set aside to be
    // told and numbering goes on after the highest a sale holds or may hold.
    QFuture<int64_t> nextSequence(int64_t sessionId, int64_t loginNumber);
    // The highest login number under which this workstation sold or numbered in the session, from the journal
    // and the sequences, another workstation's left out (see LoginOwnership); none when it holds no trace of one.
    QFuture<std::optional<int64_t>> journaledLoginNumber(int64_t sessionId);
    // The login numbers of the session that the file holds as another workstation's.
    QFuture<std::set<int64_t>> loginsOfOthers(int64_t sessionId);
    // Makes the file this workstation's (see LoginOwnership::claim).
    QFuture<LoginOwnership::Claim> claimWorkstation(QString identity, bool unnamedIsOurs);

    // Sale journal.
    QFuture<void> saveOrder(PendingOrder order);
    // One key/value write that goes with a journal row; no value removes the key.
    struct ValueWrite {
        QString key;
        std::optional<QString> value;
    };
    // The row and the values in one transaction: after a crash the file holds all of them or none.
    QFuture<void> saveOrderWith(PendingOrder order, std::vector<ValueWrite> values);
    QFuture<std::optional<PendingOrder>> getOrder(QString uuid);
    // The rows of a session journaled under a reference. A receipt number reserved for a cart (a card terminal was
    // given it) names that cart's sale: whatever copy of the cart is left, the journal says whether it was sold.
    QFuture<QList<PendingOrder>> ordersWithReference(int64_t sessionId, QString reference);
    enum class OrderAge { newestFirst, oldestFirst };
    // By journaling time, newest first unless asked otherwise; an empty status list applies no status filter.
    QFuture<QList<PendingOrder>> listOrders(int64_t configId, std::vector<QString> statuses = {},
                                            int64_t limit = kDefaultOrderLimit, OrderAge order = OrderAge::newestFirst);
    // Sales that may still have to be sent: pending, conflict, any status this program does not write, and the
    // sales a damaged page took that may not have reached the server (see LostOwed).
    QFuture<int64_t> countUnsynced(int64_t configId);
    // The same for every point of sale the file holds sales of: what a wipe of the file would lose.
    QFuture<int64_t> countUnsyncedEverywhere();
    static int64_t unsyncedIn(SqliteConnection& connection);
    // Sales whose status is none this program writes, and sales a damaged page took that may not have reached the
    // server: they cannot be read, so they wait, set aside.
    QFuture<int64_t> countUnknownStatus(int64_t configId);
    // Sets aside, for the cashier of the point of sale, what damaged pages took that the till may owe (see
    // LostOwed), each once a run; marks whose kept copy was taken away are forgotten.
    QFuture<void> setAsideLost(int64_t configId);
    // Whether a damaged page may have taken a card payment the terminal approved for the point of sale (see
    // LostOwed::cardPaymentsMayBeLost); false while the saved values cannot be read.
    QFuture<bool> cardPaymentsMayBeLost(int64_t configId);
    // When a damaged page may have taken the mark of a refund in doubt of the sale (see LostOwed::refundMayBeLost):
    // the time its file was kept, the latest of them; none when no page took it. A refund asked before it may still
    // be running on the server.
    QFuture<std::optional<QDateTime>> refundDoubtLostAt(int64_t configId, int64_t orderId);
    // The references of the sales of the point of sale a damaged page took that may not have reached the server, for
    // the server to be asked about; and those it holds, settled: no longer owed, still told in the log.
    QFuture<std::vector<QString>> lostSaleReferences(int64_t configId);
    QFuture<void> settleLostSales(int64_t configId, std::vector<QString> references);
    // Of the terminal references, those that name no card payment this workstation lost: a sale of the journal (of
    // any state but cancelled) was paid with it, or it is no receipt number this workstation's numbering gave (a
    // payment of another workstation of the point of sale, whose sale may still be on its screen).
    QFuture<std::set<QString>> terminalRefsNotLost(int64_t configId, std::vector<QString> references);
    // Reads every unsent sale of the point of sale, one by one, so that one that cannot be read is set aside and
    // told before a flush meets it (offline, none would).
    QFuture<void> checkUnsent(int64_t configId);
    // Counts without reading the rows (diagnostics).
    QFuture<int64_t> countProducts(int64_t configId);
    QFuture<int64_t> countPartners(int64_t configId);
    QFuture<int64_t> countOrders(int64_t configId, QString status);

    // Maintenance.
    QFuture<TableCounts> tableCounts();
    // Deletes settled ("synced", "cancelled") journal rows settled, or else created, before the time, but the sale
    // with the highest number of each session and login number; returns how many went.
    QFuture<int64_t> purgeOrders(QDateTime before);
    // Makes the saved values anew from what of them can be read, when a damaged page lies under them (see
    // ValuesSalvage).
    QFuture<ValuesSalvage::Result> salvageValues();
    // Makes the journal anew from every sale the file still holds, when a damaged page lies under it (see
    // JournalSalvage); identity: this workstation's, whose login numbers the file keeps.
    QFuture<JournalSalvage::Result> salvageJournal(QString identity);
    // Ends a salvage of the journal a kill interrupted (see JournalSalvage::resume); every start asks.
    QFuture<JournalSalvage::Result> resumeJournalSalvage(QString identity);
    // A compacted, consistent copy of the live database, write-ahead log included; an existing file is replaced
    // only once the copy is complete.
    QFuture<void> backupTo(QString filePath);
    // Checks that a file is a database of this system and counts its products, partners and orders.
    static QFuture<TableCounts> inspect(QString filePath);
    // Copies and checks a file offered for restore, off the calling thread (see DatabaseMaintenance::prepareRestore).
    static QFuture<RestoreCheck> prepareRestore(QString databasePath, QString backupFile);
    static void applyPendingRestore(const QString& databasePath);
    static QString pendingRestorePath(const QString& databasePath);
    static QString pendingWipePath(const QString& databasePath);

    // The rows that lists read so far had to leave out (see SetAsideRows); never deleted from the file here.
    SetAsideRows& setAside() { return *m_setAside; }
    // The same rows, for work that may end after the store (a read awaited by a screen that outlives it).
    std::shared_ptr<SetAsideRows> sharedSetAside() { return m_setAside; }

private:
    SqliteStore(QString path, const Clock* clock);
    static void prepare(SqliteConnection& connection);

    QString m_path;
    SystemClock m_systemClock;
    const Clock* m_clock;
    // Before the worker, which fills it: it goes after the worker has ended.
    std::shared_ptr<SetAsideRows> m_setAside = std::make_shared<SetAsideRows>();
    std::unique_ptr<SqlDatabase> m_db;
};

}  // namespace corvel
