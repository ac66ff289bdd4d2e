/*
 * Exercises restoring, wiping, backing up, inspecting and purging a sales database, on real SQLite
 * files in the fixture's folder. A restore or wipe takes two steps: staging leaves a file beside
 * the database, and applyPendingRestore acts on it while the database is closed. The live files,
 * the staged file and the copy set aside are told apart by path suffixes and by how many rows each
 * holds. Paths with a time stamp are worked out from the fixture's clock, the same one that is
 * passed to the code under test.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <fstream>
#include <string>

#include "core/db_error.h"
#include "core/format_error.h"
#include "data/store/database_maintenance.h"
#include "store_fixture.h"

using namespace corvel;
using corvel::test::await;

namespace {

class MaintenanceTest : public corvel::test::StoreTest {
protected:
    void writeFile(const QString& path, const QByteArray& bytes) {
        // Opening with WriteOnly truncates, so a file already at this path is replaced, whatever
        // its size.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    bool exists(const QString& path) const { return QFile::exists(path); }

    // A closed database of this system holding the given number of products.
    QString makeBackup(const QString& name, int products) {
        const QString path = file(name);
        // The local store is closed when this function returns, so the caller gets a file that no
        // connection holds open.
        auto s = openStore(path);
        std::vector<Json> page;
        for (int i = 1; i <= products; ++i) {
            page.push_back(Json{{"id", i}});
        }
        await(s->upsertProducts(1, page));
        return path;
    }

    QDateTime localStart() const { return m_clock.nowLocal(); }
    // Matches the name given by applyPendingRestore only while the clock still reads the same
    // second, since the stamp goes down to seconds.
    QString asidePath() const { return DatabaseMaintenance::beforeRestorePath(dbPath(), localStart()); }
};

int64_t ordersIn(const QString& path) {
    try {
        return corvel::test::StoreTest::countRows(path, "SELECT COUNT(*) FROM orders");
    } catch (const DbError&) {
        // A database file copied without its log may not even have the orders table yet, so a
        // failed query counts as no sales.
        return 0;
    }
}

TEST_F(MaintenanceTest, RestoreKeepsRowsThatADeadProcessLeftInTheLog) {
    QProcess writer;
    writer.start(QStringLiteral(CORVEL_JOURNAL_WRITER), {dbPath(), QStringLiteral("25")});
    ASSERT_TRUE(writer.waitForFinished(30000));
    ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit);
    // The writer prints this after its last save, so the output proves that 25 sales were saved
    // before the kill.
    ASSERT_EQ(writer.readAllStandardOutput(), "journaled\n");
    ASSERT_GT(QFileInfo(dbPath() + "-wal").size(), 0);

    // The database file alone does not hold the sales: they are still in the log.
    const QString fileAlone = file("file-alone.db");
    // Copied before anything opens the database here, since opening and closing it could move the
    // log's rows into the file.
    ASSERT_TRUE(QFile::copy(dbPath(), fileAlone));
    // Fewer than 25 rather than exactly 0, because SQLite may already have moved part of the log
    // into the file.
    EXPECT_LT(ordersIn(fileAlone), 25);

    DatabaseMaintenance::stageRestore(dbPath(), makeBackup("backup.db", 3));
    DatabaseMaintenance::applyPendingRestore(dbPath(), m_clock);

    EXPECT_FALSE(exists(DatabaseMaintenance::pendingRestorePath(dbPath())));
    // A log of the old database must not stay beside the restored file, where SQLite would look
    // for that file's own log.
    EXPECT_FALSE(exists(dbPath() + "-wal"));
    EXPECT_FALSE(exists(dbPath() + "-shm"));
    ASSERT_TRUE(exists(asidePath()));
    EXPECT_FALSE(exists(asidePath() + "-wal"));
    // With no log beside it, the copy set aside has to hold the 25 sales in the file itself, so
    // the log was merged before the move.
    EXPECT_EQ(ordersIn(asidePath()), 25);
    EXPECT_EQ(countRows(dbPath(), "SELECT COUNT(*) FROM products"), 3);
    EXPECT_EQ(ordersIn(dbPath()), 0);
}

TEST_F(MaintenanceTest, StagedChangesAppliedAtStart) {
    struct Case {
        const char* name;
        bool database;
        bool wipe;
        bool restore;
        int productsAfter;  // -1: no database file afterwards
        bool setAside;
    };
    // The live database has 5 products and the backup 2, so the count afterwards shows which of
    // them is in place. Only a restore over an existing database sets a copy aside.
    const Case cases[] = {
        {"nothing staged", true, false, false, 5, false},
        {"wipe", true, true, false, -1, false},
        {"wipe wins over restore", true, true, true, -1, false},
        {"restore without database", false, false, true, 2, false},
        {"restore over database", true, false, true, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder and one clock, so a set-aside copy from an earlier case would
        // have the very name that a later case checks.
        for (const QString& leftover : QDir(m_dir.path()).entryList(QDir::Files)) {
            QFile::remove(file(leftover));
        }
        if (c.database) {
            auto live = openStore(dbPath());
            await(live->upsertProducts(
                1, {Json{{"id", 1}}, Json{{"id", 2}}, Json{{"id", 3}}, Json{{"id", 4}}, Json{{"id", 5}}}));
        }
        // The log files are written after the live store has closed, because a clean close removes
        // them. A wipe has to delete them along with the database.
        if (c.wipe) {
            // As after a run that ended without closing.
            writeFile(dbPath() + "-wal", "log");
            writeFile(dbPath() + "-shm", "index");
            DatabaseMaintenance::stageWipe(dbPath(), m_clock);
            EXPECT_TRUE(DatabaseMaintenance::hasPendingChange(dbPath()));
        }
        if (c.restore) {
            DatabaseMaintenance::stageRestore(dbPath(), makeBackup("backup.db", 2));
            EXPECT_TRUE(DatabaseMaintenance::hasPendingChange(dbPath()));
        }
        DatabaseMaintenance::applyPendingRestore(dbPath(), m_clock);

        // The staged change is used up, so the next start does not apply it again.
        EXPECT_FALSE(DatabaseMaintenance::hasPendingChange(dbPath()));
        EXPECT_FALSE(exists(dbPath() + "-wal"));
        EXPECT_FALSE(exists(dbPath() + "-shm"));
        if (c.productsAfter < 0) {
            EXPECT_FALSE(exists(dbPath()));
        } else {
            EXPECT_EQ(countRows(dbPath(), "SELECT COUNT(*) FROM products"), c.productsAfter);
        }
        EXPECT_EQ(exists(asidePath()), c.setAside);
        if (c.setAside) {
            EXPECT_EQ(countRows(asidePath(), "SELECT COUNT(*) FROM products"), 5);
        }
    }
}

TEST_F(MaintenanceTest, StagedFileThatIsNotOurDatabaseIsRefusedAndTheLiveOneKept) {
    await(store().upsertProducts(1, {Json{{"id", 1}}}));
    closeStore();
    // Written straight to the staged path instead of through stageRestore, so it is the check made
    // when applying that has to catch it.
    writeFile(DatabaseMaintenance::pendingRestorePath(dbPath()), "just some text, not a database");

    // A bad staged file is reported in the result rather than thrown, so the start can go on with
    // the live database.
    const DatabaseMaintenance::StartChange change = DatabaseMaintenance::applyPendingRestore(dbPath(), m_clock);
    EXPECT_EQ(change.kind, DatabaseMaintenance::StartChange::Kind::rejected);
    EXPECT_FALSE(change.reason.isEmpty());
    EXPECT_FALSE(exists(DatabaseMaintenance::pendingRestorePath(dbPath())));
    // The refused file is renamed rather than deleted. That frees the staged path, so the next
    // start does not meet the same file again.
    EXPECT_EQ(change.keptAs, dbPath() + ".restore-rejected-" + localStart().toString("yyyy-MM-dd'T'HH-mm-ss"));
    EXPECT_TRUE(exists(change.keptAs));
    EXPECT_FALSE(exists(asidePath()));
    EXPECT_EQ(countRows(dbPath(), "SELECT COUNT(*) FROM products"), 1);
}

TEST_F(MaintenanceTest, MarkerPathsAndStampForm) {
    EXPECT_EQ(DatabaseMaintenance::pendingRestorePath("/data/corvel_pos.db"), "/data/corvel_pos.db.restore");
    EXPECT_EQ(DatabaseMaintenance::pendingWipePath("/data/corvel_pos.db"), "/data/corvel_pos.db.wipe");
    EXPECT_EQ(SqliteStore::pendingRestorePath("/data/corvel_pos.db"), "/data/corvel_pos.db.restore");
    // The 456 milliseconds are dropped and the time is joined by hyphens, giving 09-30-00.
    EXPECT_EQ(DatabaseMaintenance::beforeRestorePath("/data/corvel_pos.db",
                                                     QDateTime(QDate(2026, 3, 1), QTime(9, 30, 0, 456))),
              "/data/corvel_pos.db.before-restore-2026-03-01T09-30-00");
    DatabaseMaintenance::stageWipe(dbPath(), m_clock);
    DatabaseMaintenance::cancelPendingChange(dbPath());
    EXPECT_FALSE(DatabaseMaintenance::hasPendingChange(dbPath()));
}

TEST_F(MaintenanceTest, BackupReplacesAFileAndInspectChecksIt) {
    auto& s = store();
    await(s.upsertProducts(1, {Json{{"id", 1}}, Json{{"id", 2}}}));
    await(s.upsertPartners(1, {Json{{"id", 1}}}));
    await(s.saveOrder(order("o1", 1, "pending", m_clock.nowUtc())));
    const QString backup = file("backup.db");
    writeFile(backup, "an older file");

    await(s.backupTo(backup));
    EXPECT_EQ(await(SqliteStore::inspect(backup)), (TableCounts{{"products", 2}, {"partners", 1}, {"orders", 1}}));
    // The store stays usable, and a later backup sees later rows.
    await(s.saveOrder(order("o2", 1, "pending", m_clock.nowUtc())));
    await(s.backupTo(backup));
    // Orders come last in the counts, so back() is the orders entry: o1 and o2.
    EXPECT_EQ(await(SqliteStore::inspect(backup)).back().second, 2);
    // No file with the working suffix may remain once a backup has succeeded.
    EXPECT_FALSE(exists(backup + ".partial"));

    EXPECT_THROW(await(s.backupTo(file("no-such-folder/backup.db"))), DbError);

    const QString text = file("notes.txt");
    writeFile(text, "hello");
    // The exception type tells the two failures apart: a file with the wrong content is a
    // RestoreRefusal, a missing file a DbError.
    EXPECT_THROW(await(SqliteStore::inspect(text)), RestoreRefusal);
    EXPECT_THROW(await(SqliteStore::inspect(file("missing.db"))), DbError);
    const QString foreign = file("foreign.db");
    {
        // The block closes this connection before inspect opens the file.
        SqliteConnection c(foreign.toStdString(), SqliteConnection::Mode::readWriteCreate);
        for (const char* table : {"kv", "products", "partners"}) {
            c.execute(std::string("CREATE TABLE ") + table + " (x)");
        }
        c.execute("PRAGMA user_version = 1");
    }
    try {
        await(SqliteStore::inspect(foreign));
        FAIL() << "a file without orders passed";
    } catch (const FormatError& e) {
        // The message names kv and not the absent orders table: kv has the single column x, so
        // comparing table layouts already fails there.
        EXPECT_STREQ(e.what(), "not a Corvel POS database (table kv differs from this program's)");
    }
}

TEST_F(MaintenanceTest, TableCountsInTheirOrder) {
    auto& s = store();
    await(s.upsertProducts(1, {Json{{"id", 1}}, Json{{"id", 2}}}));
    await(s.putImages(1, {{1, "a", std::nullopt}}));
    await(s.setValue("app.settings", "{}"));
    await(s.nextSequence(1, 1));
    // The result is compared as a list, so the order counts too. The sequence number taken above
    // adds to none of these tables, and kv holds just the one setting.
    EXPECT_EQ(await(s.tableCounts()), (TableCounts{{"products", 2},
                                                   {"images", 1},
                                                   {"stock", 0},
                                                   {"partners", 0},
                                                   {"orders", 0},
                                                   {"templates", 0},
                                                   {"kv", 1}}));
}

TEST_F(MaintenanceTest, PurgeRemovesSettledRowsBeforeTheBoundaryOnly) {
    auto& s = store();
    const QDateTime now = m_clock.nowUtc();
    // 5,184,000 seconds are 60 days of 86,400 seconds, so the rows at 61 and 59 days lie on either
    // side.
    const QDateTime boundary = now.addSecs(-5'184'000);
    const QDateTime year = now.addDays(-365);
    // Age runs from the sync time for synced sales and from creation for a cancelled sale that was
    // never synced. The boundary itself is kept and one millisecond earlier is purged. Pending and
    // conflict sales stay at any age, even a conflict with a sync time a year old.
    const struct {
        const char* uuid;
        const char* status;
        QDateTime created;
        std::optional<QDateTime> synced;
        bool purged;
    } rows[] = {
        {"synced-61-days", "synced", now.addDays(-62), now.addDays(-61), true},
        {"synced-59-days", "synced", now.addDays(-62), now.addDays(-59), false},
        {"synced-at-boundary", "synced", year, boundary, false},
        {"synced-1ms-before", "synced", year, boundary.addMSecs(-1), true},
        {"synced-late-created-early", "synced", year, now, false},
        {"cancelled-never-settled", "cancelled", boundary.addMSecs(-1), std::nullopt, true},
        {"cancelled-recent", "cancelled", boundary.addMSecs(1), std::nullopt, false},
        {"pending-year", "pending", year, std::nullopt, false},
        {"conflict-year", "conflict", year, year, false},
    };
    for (const auto& r : rows) {
        await(s.saveOrder(order(r.uuid, 1, r.status, r.created, r.synced)));
    }
    EXPECT_EQ(await(s.purgeOrders(boundary)), 3);
    for (const auto& r : rows) {
        EXPECT_EQ(await(s.getOrder(r.uuid)).has_value(), !r.purged) << r.uuid;
    }
}

// The sale with the highest number of each session and login number stays, however old: once the stored last
// number is lost, it is the journal's record of the numbers given, which numbering goes on after.
TEST_F(MaintenanceTest, ThePurgeKeepsTheHighestNumberOfEachSessionAndLogin) {
    auto& s = store();
    const QDateTime now = m_clock.nowUtc();
    const QDateTime old = now.addDays(-90);
    // Sale 3 of session 5, login 1 is saved before sale 2, so the one kept must be the highest by
    // number and not the latest saved. Login 2 has a single old sale, which is therefore its
    // highest. In session 6 the recent sale 2 is the highest, so the old sale 1 may go.
    const struct {
        int64_t session;
        int64_t login;
        int64_t sequence;
        QDateTime synced;
        bool purged;
    } rows[] = {
        {5, 1, 1, old, true},  {5, 1, 3, old, false}, {5, 1, 2, old, true},
        {5, 2, 1, old, false}, {6, 1, 1, old, true},  {6, 1, 2, now, false},
    };
    for (const auto& r : rows) {
        PendingOrder sale = order(QStringLiteral("p%1-%2-%3").arg(r.session).arg(r.login).arg(r.sequence), 1,
                                  QStringLiteral("synced"), old, r.synced);
        sale.sessionId = r.session;
        // Fields are padded to 5, 3 and 4 digits, as in "Order 00005-001-0003". Besides the uuid,
        // this is where the loop puts the login and sequence numbers.
        sale.reference = QStringLiteral("Order %1-%2-%3")
                             .arg(r.session, 5, 10, QLatin1Char('0'))
                             .arg(r.login, 3, 10, QLatin1Char('0'))
                             .arg(r.sequence, 4, 10, QLatin1Char('0'));
        await(s.saveOrder(sale));
    }
    EXPECT_EQ(await(s.purgeOrders(now.addDays(-60))), 3);
    for (const auto& r : rows) {
        EXPECT_EQ(
            await(s.getOrder(QStringLiteral("p%1-%2-%3").arg(r.session).arg(r.login).arg(r.sequence))).has_value(),
            !r.purged)
            << r.session << "-" << r.login << "-" << r.sequence;
    }
    // Sale 3 survived the purge, so numbering goes on at 4; without it, numbers already given
    // could be handed out again.
    EXPECT_EQ(await(s.nextSequence(5, 1)), 4) << "no stored number: the journal's highest still vouches";
}

}  // namespace

TEST_F(MaintenanceTest, BackupOntoTheLiveDatabaseOrItsLogIsRefusedAndLosesNoSale) {
    auto& s = store();
    await(s.saveOrder(order("before", 1, "pending", m_clock.nowUtc())));
    // The last target is another spelling of the live database's path, so comparing the path
    // strings alone would let it through.
    for (const QString& target : {dbPath(), dbPath() + "-wal", dbPath() + "-shm", file("./corvel_pos.db")}) {
        EXPECT_THROW(await(s.backupTo(target)), DbError) << target.toStdString();
    }
    // Saving again after the refusals shows that the open store still works; the count after
    // closing then covers both sales.
    await(s.saveOrder(order("after", 1, "pending", m_clock.nowUtc())));
    closeStore();
    EXPECT_EQ(ordersIn(dbPath()), 2);
}

namespace {

TEST_F(MaintenanceTest, ARestoreStoppedHalfWayPutsTheLiveDatabaseBack) {
    await(store().upsertProducts(1, {Json{{"id", 1}}}));
    closeStore();
    DatabaseMaintenance::stageRestore(dbPath(), makeBackup("backup.db", 3));
    // A shared-memory file that cannot be removed stops the restore after the live database was set aside.
    ASSERT_TRUE(QDir().mkpath(dbPath() + "-shm/stuck"));
    EXPECT_THROW(DatabaseMaintenance::applyPendingRestore(dbPath(), m_clock), DbError);
    // The folder stands where SQLite keeps its shared-memory file, so it is removed before the
    // database is opened for counting.
    QDir(dbPath() + "-shm").removeRecursively();
    // One product is the original database; the staged backup would show 3.
    EXPECT_EQ(countRows(dbPath(), "SELECT COUNT(*) FROM products"), 1);
    EXPECT_FALSE(exists(asidePath()));
}

TEST_F(MaintenanceTest, ARestoreCopyLargerThanTheBoundIsRefusedBeforeItIsMade) {
    const QString backup = makeBackup("backup.db", 3);
    try {
        DatabaseMaintenance::prepareRestore(dbPath(), backup, 4096);
        FAIL() << "a file beyond the bound was copied";
    } catch (const FormatError& error) {
        EXPECT_NE(std::string(error.what()).find("is larger than"), std::string::npos) << error.what();
    }
    // With no partial copy left, the size was judged without leaving anything behind at the staged
    // path.
    EXPECT_FALSE(exists(DatabaseMaintenance::pendingRestorePath(dbPath()) + ".partial"));
    // The same file passes under the default bound, so its size was the sole reason for the
    // refusal above.
    EXPECT_EQ(DatabaseMaintenance::prepareRestore(dbPath(), backup).counts.front().second, 3);
}

// The bytes this process has read and written through read() and write() so far, as the kernel counts them.
std::pair<int64_t, int64_t> bytesMoved() {
    std::ifstream io("/proc/self/io");
    std::string name;
    int64_t value = 0;
    // A value of -1 means that the counter was not found, which the caller checks before it trusts
    // a difference.
    int64_t read = -1;
    int64_t written = -1;
    while (io >> name >> value) {
        if (name == "rchar:") {
            read = value;
        } else if (name == "wchar:") {
            written = value;
        }
    }
    return {read, written};
}

TEST_F(MaintenanceTest, AFileThatIsNotADatabaseIsRefusedByItsHeaderBeforeItIsCopied) {
    // A large file of another kind (sparse: it costs no disk): its first bytes are enough to refuse it.
    const QString big = file("export.csv");
    writeFile(big, "id;name\n1;Coffee\n");
    ASSERT_TRUE(QFile::resize(big, int64_t{256} * 1024 * 1024));
    const auto [readBefore, writtenBefore] = bytesMoved();
    ASSERT_GE(readBefore, 0) << "no byte counts in /proc/self/io";
    try {
        DatabaseMaintenance::prepareRestore(dbPath(), big);
        FAIL() << "a file that is not a database was accepted";
    } catch (const RestoreRefusal& refusal) {
        EXPECT_EQ(refusal.kind(), RestoreRefusal::Kind::notADatabase) << refusal.what();
    }
    const auto [readAfter, writtenAfter] = bytesMoved();
    // One mebibyte leaves room for small reads made along the way, yet is far below the 256 that
    // reading the file through would add.
    EXPECT_LT(readAfter - readBefore, 1024 * 1024) << "the file was read through";
    EXPECT_LT(writtenAfter - writtenBefore, 1024 * 1024) << "the file was copied";
    EXPECT_FALSE(exists(DatabaseMaintenance::pendingRestorePath(dbPath()) + ".partial"));

    // An empty or short file has no header either; a file with the header goes on to the full check.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("SQLite format 3"), QByteArray("SQLite format 3\0", 16)}) {
        // Replaces the large file, so from here its length is 0, 15 or 16 bytes.
        writeFile(big, bytes);
        try {
            DatabaseMaintenance::prepareRestore(dbPath(), big);
            // ADD_FAILURE lets the loop go on, so the remaining lengths are still tried; FAIL
            // would end the test here.
            ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
        } catch (const RestoreRefusal& refusal) {
            // The SQLite header string is 15 characters and a closing zero byte. With 15 bytes it
            // is incomplete and the file is not a database; with 16 it matches, and the full check
            // then finds the rest missing.
            EXPECT_EQ(refusal.kind(),
                      bytes.size() == 16 ? RestoreRefusal::Kind::damaged : RestoreRefusal::Kind::notADatabase)
                << refusal.what();
        }
    }
}

}  // namespace
