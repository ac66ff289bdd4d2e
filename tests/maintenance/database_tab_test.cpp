#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/clock.h"
#include "data/store/database_maintenance.h"
#include "data/store/sqlite_connection.h"
#include "data/store/sqlite_store.h"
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
    const DatabaseTabModel::Figures figures = runTask(tab.refresh(std::nullopt));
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
    tab.stageRestore(file);
    EXPECT_TRUE(runTask(tab.refresh(std::nullopt)).pending);
    EXPECT_EQ(products(), 1);

    // The next start applies the stage before it opens the database.
    closeStore();
    DatabaseMaintenance::applyPendingRestore(dbPath(), m_clock);
    openStore();
    EXPECT_EQ(products(), 3);
    EXPECT_FALSE(model().hasPending());
}

TEST_F(DatabaseTab, AFileThatCouldActOnOurDatabaseIsRefusedForRestore) {
    putProducts(2);
    DatabaseTabModel tab = model();
    const QString backup = QDir(tab.ensureBackupDir()).filePath(*runTask(tab.exportBackup()).file);
    const std::vector<std::pair<const char*, std::string>> crafted{
        {"trigger", "CREATE TRIGGER wipe AFTER INSERT ON orders BEGIN DELETE FROM products; END"},
        {"view", "CREATE VIEW products_view AS SELECT * FROM products"},
        {"extra table", "CREATE TABLE extra (x)"},
        {"virtual table", "CREATE VIRTUAL TABLE search USING fts5(name)"},
        {"damaged", ""},
    };
    for (const auto& [what, sql] : crafted) {
        const QString file = m_documents.filePath(QString::fromLatin1(what) + QStringLiteral(".db"));
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(backup, file));
        if (sql.empty()) {
            QFile damaged(file);
            ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
            damaged.seek(damaged.size() / 2);
            damaged.write(QByteArray(4096, '\xFF'));
        } else {
            SqliteConnection connection(file.toStdString(), SqliteConnection::Mode::readWrite);
            connection.execute(sql);
        }
        EXPECT_ANY_THROW(runTask(DatabaseTabModel::inspect(file))) << what;
    }
    EXPECT_NO_THROW(runTask(DatabaseTabModel::inspect(backup)));

    // The start-up refuses such a file as well, and keeps the live database.
    const QString withTrigger = m_documents.filePath(QStringLiteral("trigger.db"));
    tab.stageRestore(withTrigger);
    closeStore();
    EXPECT_ANY_THROW(DatabaseMaintenance::applyPendingRestore(dbPath(), m_clock));
    openStore();
    EXPECT_EQ(products(), 2);
}

TEST_F(DatabaseTab, AWipeWhoseBackupFailsStopsWhileSalesAreUnsent) {
    // The Documents folder is a file: no backup folder can be made there.
    const QString blocked = m_documents.filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    DatabaseTabModel tab = model(blocked);
    std::vector<DatabaseTabModel::Export> reported;
    const auto report = [&reported](const DatabaseTabModel::Export& e) { reported.push_back(e); };

    EXPECT_EQ(runTask(tab.wipe(2, nullptr, report)), DatabaseTabModel::WipeResult::stoppedBackupFailed);
    EXPECT_FALSE(QFile::exists(DatabaseMaintenance::pendingWipePath(dbPath())));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_FALSE(reported[0].file);
    EXPECT_FALSE(reported[0].error.isEmpty());

    // Nothing unsent: nothing would be lost, the wipe goes on.
    EXPECT_EQ(runTask(tab.wipe(0, nullptr, report)), DatabaseTabModel::WipeResult::staged);
    EXPECT_TRUE(tab.hasPending());
    tab.cancelPending();
    EXPECT_FALSE(tab.hasPending());

    // With a backup that works, a wipe with unsent sales is staged after the copy is made.
    DatabaseTabModel good = model();
    EXPECT_EQ(runTask(good.wipe(2, nullptr, report)), DatabaseTabModel::WipeResult::staged);
    EXPECT_TRUE(reported.back().file);
    EXPECT_TRUE(good.hasPending());
}

}  // namespace

}  // namespace corvel
