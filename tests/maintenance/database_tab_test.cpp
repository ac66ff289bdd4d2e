#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <new>

#include "core/clock.h"
#include "core/db_error.h"
#include "core/fmt.h"
#include "data/store/database_maintenance.h"
#include "data/store/sqlite_connection.h"
#include "data/store/sqlite_store.h"
#include "data/store/workstation_identity.h"
#include "l10n/s.h"
#include "support/run_task.h"
#include "ui/screens/settings/database_tab_model.h"

namespace corvel {

namespace {

using test::runTask;

class DatabaseTab : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_support.isValid() && m_documents.isValid());
        m_clock.setNowUtc(QDateTime(QDate(2026, 3, 7), QTime(8, 5, 30), Qt::UTC));
        openStore();
    }

    QString dbPath() const { return QDir(m_support.path()).filePath(QStringLiteral("corvel_pos.db")); }
    void openStore() { m_store = runTask(SqliteStore::open(dbPath(), &m_clock)); }
    void closeStore() { m_store.reset(); }
    DatabaseTabModel model(const QString& documents = {}) {
        return DatabaseTabModel(*m_store, m_clock, m_support.path(),
                                documents.isEmpty() ? m_documents.path() : documents);
    }
    int64_t products() {
        const TableCounts counts = runTask([](SqliteStore* store) -> QCoro::Task<TableCounts> {
            co_return co_await store->tableCounts();
        }(m_store.get()));
        for (const auto& [table, n] : counts) {
            if (table == QStringLiteral("products")) {
                return n;
            }
        }
        return -1;
    }
    // A sale of a point of sale in the journal, with its status.
    void saveSale(const QString& uuid, int64_t configId, const QString& status) {
        PendingOrder order;
        order.uuid = uuid;
        order.configId = configId;
        order.sessionId = 5;
        order.createdAt = QDateTime(QDate(2026, 3, 7), QTime(9, 0), Qt::UTC);
        order.payload = Json{{"uuid", uuid.toStdString()}, {"lines", Json::array()}};
        order.status = status;
        order.total = 10;
        runTask([](SqliteStore* store, PendingOrder order) -> QCoro::Task<void> {
            co_await store->saveOrder(std::move(order));
        }(m_store.get(), order));
    }
    void putProducts(int count) {
        std::vector<Json> rows;
        for (int i = 1; i <= count; ++i) {
            rows.push_back(Json{{"id", i}, {"name", "Article " + std::to_string(i)}});
        }
        runTask([](SqliteStore* store, std::vector<Json> rows) -> QCoro::Task<void> {
            co_await store->upsertProducts(1, rows);
        }(m_store.get(), rows));
    }

    ManualClock m_clock;
    QTemporaryDir m_support;
    QTemporaryDir m_documents;
    std::unique_ptr<SqliteStore> m_store;
};

TEST(DatabaseTabModelText, SizesAndBackupNames) {
    const std::vector<std::pair<int64_t, QString>> sizes{
        {0, "0 Ko"}, {1536, "2 Ko"}, {1048576, "1024 Ko"}, {1048577, "1.0 Mo"}, {5 * 1048576 + 104858, "5.1 Mo"}};
    for (const auto& [bytes, text] : sizes) {
        EXPECT_EQ(DatabaseTabModel::sizeText(bytes), text) << bytes;
    }
    EXPECT_EQ(DatabaseTabModel::backupFileName(QDateTime(QDate(2025, 3, 7), QTime(9, 5, 59))),
              QStringLiteral("corvel_pos_2025-03-07_09-05.db"));
}

TEST_F(DatabaseTab, BackupStagedRestoreAndRestartBringTheDataBack) {
    putProducts(3);
    DatabaseTabModel tab = model();
    const DatabaseTabModel::Export backup = runTask(tab.exportBackup());
    ASSERT_TRUE(backup.file) << backup.error.toStdString();
    // A second export in the same minute replaces the first; the extension's case does not matter for listing.
    ASSERT_TRUE(runTask(tab.exportBackup()).file);
    const QString folder = tab.ensureBackupDir();
    QFile::copy(QDir(folder).filePath(*backup.file), QDir(folder).filePath(QStringLiteral("OLD.DB")));
    QDir(folder).mkdir(QStringLiteral("not-a-file.db"));
    const DatabaseTabModel::Figures figures = runTask(tab.refresh());
    ASSERT_EQ(figures.backups.size(), 2u);
    EXPECT_EQ(figures.backupDir, QDir(m_documents.path()).filePath(QStringLiteral("Corvel POS/Sauvegardes")));
    EXPECT_FALSE(figures.pending);

    const std::set<int64_t> keep{1};
    runTask([](SqliteStore* store, std::set<int64_t> keep) -> QCoro::Task<void> {
        co_await store->deleteProductsNotIn(1, keep);
    }(m_store.get(), keep));
    const QString file = QDir(folder).filePath(*backup.file);
    const TableCounts inspected = runTask(DatabaseTabModel::inspect(file));
    ASSERT_FALSE(inspected.empty());
    EXPECT_EQ(inspected.front().first, QStringLiteral("products"));
    EXPECT_EQ(inspected.front().second, 3);
    runTask(tab.stageRestore(file));
    EXPECT_TRUE(runTask(tab.refresh()).pending);
    EXPECT_EQ(products(), 1);

    // The next start applies the stage before it opens the database.
    closeStore();
    DatabaseMaintenance::applyPendingRestore(dbPath(), m_clock);
    openStore();
    EXPECT_EQ(products(), 3);
    EXPECT_FALSE(model().hasPending());
}

// A backup names the workstation whose database it copied. The one check of a file offered for restore says whose
// it is, and the confirmation tells another workstation's (by its terminal name where its settings give one), or
// one that names none, before anything is staged; this workstation's own needs no word.
TEST_F(DatabaseTab, TheRestoreSaysWhoseBackupItIsBeforeItIsStaged) {
    const QString self = WorkstationIdentity::ensure(m_support.path()).id;
    runTask([](SqliteStore* store, QString self) -> QCoro::Task<void> { co_await store->claimWorkstation(self, true); }(
                                                     m_store.get(), self));
    DatabaseTabModel tab = model();
    const DatabaseTabModel::Export exported = runTask(tab.exportBackup());
    ASSERT_TRUE(exported.file);
    const QString own = QDir(tab.ensureBackupDir()).filePath(*exported.file);
    const S texts(QStringLiteral("fr"));
    const struct Case {
        const char* name;
        std::optional<std::string> owner;  // none: the backup names no workstation
        const char* terminal;
        RestoreCheck::Owner expected;
        QString warning;
    } cases[] = {
        {"this workstation's own", self.toStdString(), nullptr, RestoreCheck::Owner::thisWorkstation, QString()},
        {"another's, named", "b2b2b2b2-0000-4000-8000-000000000002", "Caisse 2", RestoreCheck::Owner::another,
         texts.t(QStringLiteral("db.restore_other_named"),
                 {{QStringLiteral("name"), Fmt::isolated(QStringLiteral("Caisse 2"))}})},
        {"another's", "b2b2b2b2-0000-4000-8000-000000000002", nullptr, RestoreCheck::Owner::another,
         texts.t(QStringLiteral("db.restore_other"))},
        {"an earlier version's", std::nullopt, nullptr, RestoreCheck::Owner::unknown,
         texts.t(QStringLiteral("db.restore_unknown_owner"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = QDir(m_documents.path()).filePath(QString::fromLatin1(c.name) + QStringLiteral(".db"));
        ASSERT_TRUE(QFile::copy(own, copy));
        {
            SqliteConnection file(copy.toStdString(), SqliteConnection::Mode::readWrite);
            if (c.owner) {
                file.execute("UPDATE kv SET value = ? WHERE key = 'workstation.id'", {*c.owner});
            } else {
                file.execute("DELETE FROM kv WHERE key = 'workstation.id'");
            }
            if (c.terminal) {
                file.execute("INSERT OR REPLACE INTO kv VALUES ('app.settings', ?)",
                             {Json{{"terminal_name", c.terminal}}.dump()});
            }
        }
        const RestoreCheck check = runTask(tab.prepareRestore(copy));
        EXPECT_EQ(check.owner, c.expected);
        EXPECT_EQ(DatabaseTabModel::ownerWarning(check, texts.translator()), c.warning);
        tab.discardRestore();
        EXPECT_FALSE(tab.hasPending());
    }
}

TEST_F(DatabaseTab, CraftedRestoreFilesAreRefusedByTheTabAndByTheStart) {
    putProducts(2);
    DatabaseTabModel tab = model();
    const QString backup = QDir(tab.ensureBackupDir()).filePath(*runTask(tab.exportBackup()).file);
    // Each file: how it is made from a sound backup, and what its refusal says.
    // Each file: how it is made from a sound backup, what its refusal says in the log, and the sentence the
    // cashier reads.
    struct Case {
        const char* name;
        std::vector<std::string> sql;
        std::string says;
        const char* told;
    };
    const char* const schema = "db.refused_schema";
    const std::vector<Case> cases{
        {"other columns", {"ALTER TABLE orders RENAME COLUMN status TO state"}, "table orders differs", schema},
        {"missing column", {"ALTER TABLE orders DROP COLUMN receipt"}, "table orders differs", schema},
        {"extra column", {"ALTER TABLE orders ADD COLUMN note TEXT"}, "table orders differs", schema},
        {"unique index", {"CREATE UNIQUE INDEX evil ON orders (status)"}, "unexpected index evil", schema},
        {"other index",
         {"DROP INDEX orders_status", "CREATE INDEX orders_status ON orders (status)"},
         "index orders_status differs",
         schema},
        {"four tables",
         {"DROP TABLE images", "DROP TABLE stock", "DROP TABLE templates", "DROP TABLE sequences"},
         "missing table images",
         schema},
        {"trigger",
         {"CREATE TRIGGER wipe AFTER INSERT ON orders BEGIN DELETE FROM products; END"},
         "unexpected trigger wipe",
         schema},
        {"view", {"CREATE VIEW products_view AS SELECT * FROM products"}, "unexpected view products_view", schema},
        {"extra table", {"CREATE TABLE extra (x)"}, "unexpected table extra", schema},
        {"virtual table", {"CREATE VIRTUAL TABLE search USING fts5(name)"}, "unexpected table search", schema},
        {"wrong version", {"PRAGMA user_version = 2"}, "schema version 2", "db.refused_version"},
        {"damaged", {}, "the database file is damaged", "db.refused_damaged"},
        {"truncated", {}, "", "db.refused_damaged"},
        {"not SQLite", {}, "no SQLite header", "db.refused_not_database"},
    };
    const QString live = dbPath();
    for (const Case& c : cases) {
        const QString file = m_documents.filePath(QString::fromLatin1(c.name) + QStringLiteral(".db"));
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(backup, file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        const std::string name = c.name;
        if (name == "damaged" || name == "truncated" || name == "not SQLite") {
            QFile bytes(file);
            ASSERT_TRUE(bytes.open(QIODevice::ReadWrite));
            if (name == "damaged") {
                bytes.seek(bytes.size() / 2);
                bytes.write(QByteArray(4096, '\xFF'));
            } else if (name == "truncated") {
                bytes.resize(bytes.size() / 2 + 100);
            } else {
                bytes.resize(0);
                bytes.write("id;name\n1;Coffee\n");
            }
        } else {
            SqliteConnection connection(file.toStdString(), SqliteConnection::Mode::readWrite);
            for (const std::string& sql : c.sql) {
                connection.execute(sql);
            }
        }

        // The tab: refused with the reason, told as its kind, nothing staged, nothing left beside the database.
        try {
            runTask(tab.prepareRestore(file));
            ADD_FAILURE() << c.name << " was accepted by the tab";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << c.name << ": " << error.what();
            EXPECT_EQ(DatabaseTabModel::refusalKey(std::current_exception()), QString::fromLatin1(c.told))
                << c.name << ": " << error.what();
        }
        EXPECT_FALSE(tab.hasPending()) << c.name;
        EXPECT_FALSE(QFile::exists(DatabaseMaintenance::pendingRestorePath(live) + QStringLiteral(".partial")))
            << c.name;

        // The start, should such a file be staged by other means: refused with the same reason, the live data kept.
        QFile::remove(DatabaseMaintenance::pendingRestorePath(live));
        ASSERT_TRUE(QFile::copy(file, DatabaseMaintenance::pendingRestorePath(live)));
        closeStore();
        const DatabaseMaintenance::StartChange change = DatabaseMaintenance::applyPendingRestore(live, m_clock);
        EXPECT_EQ(change.kind, DatabaseMaintenance::StartChange::Kind::rejected) << c.name;
        EXPECT_NE(change.reason.toStdString().find(c.says), std::string::npos)
            << c.name << ": " << change.reason.toStdString();
        EXPECT_TRUE(QFile::exists(change.keptAs)) << c.name;
        QFile::remove(change.keptAs);
        openStore();
        EXPECT_EQ(products(), 2) << c.name;
    }
    EXPECT_EQ(runTask(tab.prepareRestore(backup)).counts.front(), (std::pair<QString, int64_t>{"products", 2}));
    tab.discardRestore();
    EXPECT_FALSE(tab.hasPending());
}

TEST_F(DatabaseTab, TheRestoreCopyIsBoundedAndSaysWhyItFailed) {
    DatabaseTabModel tab = model();
    const auto failure = [&](const QString& file) {
        try {
            runTask(tab.prepareRestore(file));
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::string("accepted");
    };
    // Not a regular file: refused before a byte is copied (a copy of /dev/zero would fill the disk).
    EXPECT_NE(failure(QStringLiteral("/dev/zero")).find("not a regular file"), std::string::npos);
    EXPECT_NE(failure(m_documents.filePath(QStringLiteral("missing.db"))).find("No such file"), std::string::npos);
    const auto told = [&](const QString& file) {
        try {
            runTask(tab.prepareRestore(file));
        } catch (...) {
            return DatabaseTabModel::refusalKey(std::current_exception());
        }
        return QStringLiteral("accepted");
    };
    EXPECT_EQ(told(QStringLiteral("/dev/zero")), QStringLiteral("db.refused_not_file"));
    EXPECT_EQ(told(m_documents.filePath(QStringLiteral("missing.db"))), QStringLiteral("db.refused_disk"));
    EXPECT_EQ(DatabaseTabModel::refusalKey(std::make_exception_ptr(
                  RestoreRefusal(RestoreRefusal::Kind::tooLarge, "backup.db is larger than 8192 MiB"))),
              QStringLiteral("db.refused_too_large"));
    EXPECT_EQ(DatabaseTabModel::refusalKey(std::make_exception_ptr(DbError("no room", DbError::kDiskFull))),
              QStringLiteral("db.refused_space"));
    EXPECT_FALSE(QFile::exists(DatabaseMaintenance::pendingRestorePath(dbPath()) + QStringLiteral(".partial")));
}

TEST_F(DatabaseTab, TheSizeCountsTheWriteAheadLog) {
    putProducts(300);
    const QFileInfo wal(dbPath() + QStringLiteral("-wal"));
    ASSERT_TRUE(wal.exists() && wal.size() > 0) << "the rows wait in the log while the store is open";
    const int64_t shm = QFileInfo(dbPath() + QStringLiteral("-shm")).size();
    EXPECT_EQ(DatabaseTabModel::databaseBytes(dbPath()), QFileInfo(dbPath()).size() + wal.size() + shm);
    closeStore();
    EXPECT_EQ(DatabaseTabModel::databaseBytes(dbPath()), QFileInfo(dbPath()).size());
    EXPECT_EQ(DatabaseTabModel::databaseBytes(m_documents.filePath(QStringLiteral("none.db"))), 0);
}

TEST_F(DatabaseTab, BackupsAndTheWipeMarkerAreTheOwnersOnly) {
    const auto mode = [](const QString& path) {
        struct stat info {};
        return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    DatabaseTabModel tab = model();
    const QString folder = tab.ensureBackupDir();
    EXPECT_EQ(mode(folder), 0700);
    EXPECT_EQ(mode(QFileInfo(folder).path()), 0700) << "Corvel POS";
    const DatabaseTabModel::Export backup = runTask(tab.exportBackup());
    ASSERT_TRUE(backup.file) << backup.error.toStdString();
    EXPECT_EQ(mode(QDir(folder).filePath(*backup.file)), 0600);
    EXPECT_EQ(runTask(tab.wipe(nullptr, {})).result, DatabaseTabModel::WipeResult::staged);
    EXPECT_EQ(mode(DatabaseMaintenance::pendingWipePath(dbPath())), 0600);
}

// A wipe never takes a sale the server does not hold with it. Without a controller to send them, the unsent sales of
// every point of sale are counted and the wipe refused with their count, before any backup; once the server holds
// them, the wipe goes on, even when its backup fails (a failed backup is told). A marker that cannot be written
// stages nothing and says so.
TEST_F(DatabaseTab, AWipeIsRefusedWhileSalesAreUnsentAndStagedOnceTheServerHoldsThem) {
    saveSale(QStringLiteral("unsent-here"), 1, QStringLiteral("pending"));
    saveSale(QStringLiteral("unsent-elsewhere"), 2, QStringLiteral("conflict"));
    saveSale(QStringLiteral("sent"), 1, QStringLiteral("synced"));
    // The Documents folder is a file: no backup folder can be made there.
    const QString blocked = m_documents.filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    DatabaseTabModel tab = model(blocked);
    std::vector<DatabaseTabModel::Export> reported;
    const auto report = [&reported](const DatabaseTabModel::Export& e) { reported.push_back(e); };

    EXPECT_EQ(runTask(model().refresh()).unsent, 2) << "every point of sale's";
    const DatabaseTabModel::Wiped refused = runTask(tab.wipe(nullptr, report));
    EXPECT_EQ(refused.result, DatabaseTabModel::WipeResult::refusedUnsent);
    EXPECT_EQ(refused.unsent, 2);
    EXPECT_FALSE(QFile::exists(DatabaseMaintenance::pendingWipePath(dbPath())));
    EXPECT_TRUE(reported.empty()) << "refused before the backup";

    // Sent meanwhile: the wipe goes on, its failed backup told.
    saveSale(QStringLiteral("unsent-here"), 1, QStringLiteral("synced"));
    saveSale(QStringLiteral("unsent-elsewhere"), 2, QStringLiteral("synced"));
    const DatabaseTabModel::Wiped staged = runTask(tab.wipe(nullptr, report));
    EXPECT_EQ(staged.result, DatabaseTabModel::WipeResult::staged);
    EXPECT_EQ(staged.unsent, 0);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_FALSE(reported[0].file);
    EXPECT_FALSE(reported[0].error.isEmpty());
    EXPECT_TRUE(tab.hasPending());
    tab.cancelPending();
    EXPECT_FALSE(tab.hasPending());

    // A marker that cannot be written stages nothing and says so (a folder stands where the marker goes).
    ASSERT_TRUE(QDir().mkpath(DatabaseMaintenance::pendingWipePath(dbPath())));
    EXPECT_EQ(runTask(model().wipe(nullptr, report)).result, DatabaseTabModel::WipeResult::failed);
    QDir(DatabaseMaintenance::pendingWipePath(dbPath())).removeRecursively();
    EXPECT_FALSE(tab.hasPending());
}

// A sale journaled after the wipe was staged (the restart put off, the till sold on) is never wiped: the start
// refuses the wipe, keeps the file as it is with the sale still to send, and forgets the wipe. A staged wipe of a file
// whose sales cannot be counted sets it aside whole; one whose sales are all sent deletes it.
TEST_F(DatabaseTab, TheStartRefusesAWipeOfAFileThatHoldsAnUnsentSale) {
    ASSERT_EQ(runTask(model().wipe(nullptr, {})).result, DatabaseTabModel::WipeResult::staged);
    saveSale(QStringLiteral("sold-since"), 1, QStringLiteral("pending"));
    closeStore();
    const DatabaseMaintenance::StartChange refused = DatabaseMaintenance::applyPendingRestore(dbPath(), m_clock);
    EXPECT_EQ(refused.kind, DatabaseMaintenance::StartChange::Kind::wipeRefused);
    EXPECT_EQ(refused.unsent, 1);
    EXPECT_FALSE(QFile::exists(DatabaseMaintenance::pendingWipePath(dbPath())));
    openStore();
    const std::optional<PendingOrder> kept =
        runTask([](SqliteStore* store) -> QCoro::Task<std::optional<PendingOrder>> {
            co_return co_await store->getOrder(QStringLiteral("sold-since"));
        }(m_store.get()));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, QStringLiteral("pending"));

    // Sent: the next wipe deletes the file.
    saveSale(QStringLiteral("sold-since"), 1, QStringLiteral("synced"));
    ASSERT_EQ(runTask(model().wipe(nullptr, {})).result, DatabaseTabModel::WipeResult::staged);
    closeStore();
    const DatabaseMaintenance::StartChange wiped = DatabaseMaintenance::applyPendingRestore(dbPath(), m_clock);
    EXPECT_EQ(wiped.kind, DatabaseMaintenance::StartChange::Kind::wiped);
    EXPECT_TRUE(wiped.keptAs.isEmpty());
    EXPECT_FALSE(QFile::exists(dbPath()));

    // A file that is no database: set aside whole, never deleted.
    {
        QFile damaged(dbPath());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(8192, 'x'));
    }
    DatabaseMaintenance::stageWipe(dbPath(), m_clock);
    const DatabaseMaintenance::StartChange aside = DatabaseMaintenance::applyPendingRestore(dbPath(), m_clock);
    EXPECT_EQ(aside.kind, DatabaseMaintenance::StartChange::Kind::wiped);
    ASSERT_FALSE(aside.keptAs.isEmpty());
    EXPECT_TRUE(aside.keptAs.contains(QStringLiteral(".before-wipe-"))) << aside.keptAs.toStdString();
    EXPECT_EQ(QFileInfo(aside.keptAs).size(), 8192);
    EXPECT_FALSE(QFile::exists(dbPath()));
    openStore();
}

// The page that owns the model can go while its work waits (the settings closed, or made again in another
// language), and the model's memory be taken by the next one: the figures and a started wipe still finish as
// asked, reading nothing of the model that went.
TEST_F(DatabaseTab, WorkStartedByAModelThatWentFinishesAsAsked) {
    putProducts(2);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    alignas(DatabaseTabModel) unsigned char place[sizeof(DatabaseTabModel)];
    const auto replaced = [&] {
        std::launder(reinterpret_cast<DatabaseTabModel*>(place))->~DatabaseTabModel();
        new (place) DatabaseTabModel(*m_store, m_clock, elsewhere.path(), elsewhere.path());
    };

    auto* tab = new (place) DatabaseTabModel(model());
    QCoro::Task<DatabaseTabModel::Figures> figures = tab->refresh();
    replaced();
    const DatabaseTabModel::Figures read = runTask(std::move(figures));
    const TableCounts counts = runTask(
        [](SqliteStore* store) -> QCoro::Task<TableCounts> { co_return co_await store->tableCounts(); }(m_store.get()));
    EXPECT_EQ(read.counts, counts);
    EXPECT_TRUE(read.backupDir.startsWith(m_documents.path())) << read.backupDir.toStdString();
    std::launder(reinterpret_cast<DatabaseTabModel*>(place))->~DatabaseTabModel();

    tab = new (place) DatabaseTabModel(model());
    QCoro::Task<DatabaseTabModel::Wiped> wipe = tab->wipe(nullptr, {});
    replaced();
    EXPECT_EQ(runTask(std::move(wipe)).result, DatabaseTabModel::WipeResult::staged);
    EXPECT_TRUE(QFile::exists(DatabaseMaintenance::pendingWipePath(dbPath())));
    std::launder(reinterpret_cast<DatabaseTabModel*>(place))->~DatabaseTabModel();
}

}  // namespace

}  // namespace corvel
