// The point-of-sale start-up on a real support folder: log and banner, the staged database change, the database,
// the settings, the journal purge and the window sequence.

#include <gtest/gtest.h>

#include <qcoro/qcorofuture.h>

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include "app/database_start_failure.h"
#include "app/launch_arguments.h"
#include "app/pos_startup.h"
#include "app/qt_window_operations.h"
#include "app/window_sequence.h"
#include "core/app_exception.h"
#include "core/db_error.h"
#include "data/store/database_maintenance.h"
#include "data/store/pending_order.h"
#include "data/store/sqlite_connection.h"
#include "data/store/sqlite_store.h"
#include "l10n/s.h"
#include "printing/fake_printer_backend.h"
#include "recording_window_operations.h"
#include "state/app_settings.h"
#include "state/settings_controller.h"
#include "support/run_task.h"
#include "ui/screens/settings/database_tab_model.h"

namespace corvel::test {
namespace {

// Blocks until the future is finished and returns its value, by wrapping it in a coroutine that
// runTask() can drive. The future is passed as a parameter, not captured: parameters are moved
// into the coroutine's own frame, while captures would stay in the temporary lambda object.
template <typename T>
T await(QFuture<T> future) {
    return runTask([](QFuture<T> f) -> QCoro::Task<T> { co_return co_await f; }(std::move(future)));
}

// Overload resolution prefers this non-template form for QFuture<void>, so call sites write
// await(...) the same way whether or not there is a result.
inline void await(QFuture<void> future) {
    runTask([](QFuture<void> f) -> QCoro::Task<void> { co_await f; }(std::move(future)));
}

// A sale journaled and not yet sent.
void saveUnsent(SqliteStore& s, const QString& uuid) {
    // The save is awaited to its end below, so a caller may close, copy or edit the database file
    // as soon as this returns.
    PendingOrder o;
    o.uuid = uuid;
    o.configId = 1;
    o.sessionId = 5;
    o.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    o.payload = Json{{"uuid", uuid.toStdString()}, {"lines", Json::array()}};
    // Pending, with syncedAt left unset: the state in which a sale must survive a salvage, a
    // restore and the purge.
    o.status = QStringLiteral("pending");
    o.total = 10;
    await(s.saveOrder(o));
}

// Gives each test its own support folder, a set clock and a window that records calls. A test
// first shapes the files on disk with seed(), the staging calls or plain file writes, then builds
// a PosStartup from options() and looks at what the start made of them. GoogleTest makes a new
// fixture object per test, so no file carries over from one test to the next.
class StartupTest : public ::testing::Test {
protected:
    QString supportPath() const { return m_dir.path(); }
    // Has to be the name the start-up itself opens inside the support folder. With another name,
    // seeded data would never be seen and the start would run on a new, empty database.
    QString databasePath() const { return QDir(m_dir.path()).filePath(QStringLiteral("corvel_pos.db")); }

    // The clock and the window are handed over as raw pointers to fixture members, so a PosStartup
    // built from these options must not outlive the fixture; as a local of the test body it
    // doesn't. Tests that need a documents folder or a failing open set those fields on the
    // returned copy.
    StartupOptions options() {
        StartupOptions result;
        result.supportPath = supportPath();
        result.clock = &clock;
        result.printerBackend = [] { return std::make_unique<FakePrinterBackend>(); };
        result.windowOperations = &window;
        return result;
    }

    // Writes into a database file as an earlier run would have, then closes it.
    void seed(const QString& path, const std::function<void(SqliteStore&)>& write) {
        // The store belongs to this scope, so it is destroyed when seed() returns. That matters to
        // callers, which go on to copy, damage or replace the file and must not do so under an
        // open connection.
        std::unique_ptr<SqliteStore> store = runTask(SqliteStore::open(path, &clock));
        write(*store);
    }

    // Runs prepare() itself, so tests using it do not call prepare() separately, and reads the
    // store only once that has finished. A result of nullopt means the key is absent, which is how
    // the wipe test recognises an empty database.
    std::optional<QString> valueAfterStart(PosStartup& startup, const QString& key) {
        runTask(startup.prepare());
        return await(startup.store().getValue(key));
    }

    // Takes entries of exactly the error level, so a test that expects one message is not upset by
    // information or warnings logged during the same start. It also works after prepare() has
    // thrown, as long as the logger was set up by then.
    QStringList errors(const PosStartup& startup) const {
        QStringList out;
        for (const LogEntry& entry : startup.logger()->recent()) {
            if (entry.level() == LogLevel::error) {
                out << entry.message();
            }
        }
        return out;
    }

    // Declared first and therefore destroyed last, after the clock and the window; its destructor
    // removes the folder with everything the test left in it.
    QTemporaryDir m_dir;
    // A set time instead of the machine's, so ages counted in days, as in the purge test, come out
    // the same on every run.
    ManualClock clock{QDateTime(QDate(2026, 3, 1), QTime(9, 30, 0), Qt::UTC)};
    RecordingWindowOperations window;
};

// The banner has to be the very first entry, so a line logged ahead of it fails here. Only the
// opening words and the closing parenthesis are compared; what stands between them is free. The
// version number is part of the expected text and has to change together with the application's.
TEST_F(StartupTest, LogStartsWithTheBannerInTheLogsFolder) {
    PosStartup startup(options());
    runTask(startup.prepare());
    const QList<LogEntry> entries = startup.logger()->recent();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(entries.first().message().startsWith(QStringLiteral("Corvel POS 1.17.0 starting (")))
        << entries.first().message().toStdString();
    EXPECT_TRUE(entries.first().message().endsWith(QLatin1Char(')')));
    EXPECT_EQ(startup.logger()->directory(), QDir(supportPath()).filePath(QStringLiteral("logs")));
    EXPECT_TRUE(QFile::exists(databasePath()));
}

// A file where the logs folder goes does not stop the shop: the till starts, and its log goes to standard error.
TEST_F(StartupTest, ALogPathThatIsNotAFolderLogsToStandardError) {
    // An ordinary file takes the name, so no folder can be created there. This works even for an
    // account that ignores permission bits.
    QFile blocker(QDir(supportPath()).filePath(QStringLiteral("logs")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PosStartup startup(options());
    // Capturing covers prepare() alone, and fetching the text ends it, so failure messages from
    // the checks below reach the real standard error again.
    testing::internal::CaptureStderr();
    runTask(startup.prepare());
    const std::string written = testing::internal::GetCapturedStderr();
    ASSERT_NE(startup.logger(), nullptr);
    EXPECT_TRUE(startup.logger()->toStandardError());
    EXPECT_NE(written.find("standard error"), std::string::npos) << written;
    EXPECT_NE(written.find("starting"), std::string::npos) << "the banner follows on standard error";
    // The key was never written, so nullopt is the expected answer; what counts is that the store
    // can be queried at all.
    EXPECT_EQ(await(startup.store().getValue(QStringLiteral("probe"))), std::nullopt) << "the database is open";
}

TEST_F(StartupTest, StagedWipeStartsOnAnEmptyDatabase) {
    seed(databasePath(), [](SqliteStore& s) { await(s.setValue(QStringLiteral("probe"), QStringLiteral("old"))); });
    // Staging comes after seed() has closed the file, and the change itself is left to the next
    // start. The last check of the test makes sure that the start used the request up.
    DatabaseMaintenance::stageWipe(databasePath(), clock);
    PosStartup startup(options());
    EXPECT_EQ(valueAfterStart(startup, QStringLiteral("probe")), std::nullopt);
    EXPECT_FALSE(QFile::exists(DatabaseMaintenance::pendingWipePath(databasePath())));
}

TEST_F(StartupTest, StagedRestoreStartsOnTheRestoredDatabase) {
    seed(databasePath(), [](SqliteStore& s) { await(s.setValue(QStringLiteral("probe"), QStringLiteral("old"))); });
    const QString backup = QDir(supportPath()).filePath(QStringLiteral("backup.db"));
    // The two files differ in the value under the same key, so the value read after the start
    // tells which of them is in use: "old" for the live one, "restored" for the backup.
    seed(backup, [](SqliteStore& s) { await(s.setValue(QStringLiteral("probe"), QStringLiteral("restored"))); });
    DatabaseMaintenance::stageRestore(databasePath(), backup);
    PosStartup startup(options());
    EXPECT_EQ(valueAfterStart(startup, QStringLiteral("probe")), QStringLiteral("restored"));
    EXPECT_TRUE(errors(startup).isEmpty()) << errors(startup).join('\n').toStdString();
}

TEST_F(StartupTest, FailingRestoreIsLoggedAndStartsOnTheOldDatabase) {
    seed(databasePath(), [](SqliteStore& s) { await(s.setValue(QStringLiteral("probe"), QStringLiteral("old"))); });
    // Written straight to the pending path instead of through stageRestore(), so it is the check
    // made at the start that has to turn the file down.
    QFile staged(DatabaseMaintenance::pendingRestorePath(databasePath()));
    ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
    staged.write("this is not a database");
    staged.close();
    PosStartup startup(options());
    EXPECT_EQ(valueAfterStart(startup, QStringLiteral("probe")), QStringLiteral("old"));
    const QStringList logged = errors(startup);
    // Exactly one error: the refusal is reported once, and opening the old database afterwards
    // adds none.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().startsWith(QStringLiteral("Database restore refused"))) << logged.first().toStdString();
    // The first screen says so: the cashier does not come back to the old data without a word.
    EXPECT_EQ(startup.startNotice(), QStringLiteral("notice.restore_rejected"));
}

TEST_F(StartupTest, RestoredDatabaseThatCannotBeUsedGivesTheOldDataBack) {
    seed(databasePath(), [](SqliteStore& s) { await(s.setValue(QStringLiteral("probe"), QStringLiteral("old"))); });
    const QString backup = QDir(supportPath()).filePath(QStringLiteral("backup.db"));
    seed(backup, [](SqliteStore& s) { await(s.setValue(QStringLiteral("probe"), QStringLiteral("restored"))); });
    DatabaseMaintenance::stageRestore(databasePath(), backup);
    // Whatever makes the restored file unusable (here the first open fails), the start must not run without data.
    StartupOptions failingFirst = options();
    // Shared, because the callable is copied into the options and from there into the start-up.
    // Each copy has to advance the same count, or a later copy would start again at 0 and fail
    // once more.
    auto opens = std::make_shared<int>(0);
    failingFirst.openStore = [opens](QString path, const Clock* clock) -> QCoro::Task<std::unique_ptr<SqliteStore>> {
        // The count is read before it is raised: the first open sees 0 and throws, the second sees
        // 1 and opens the file for real. So the restored database fails and the old one, put back,
        // succeeds.
        if ((*opens)++ == 0) {
            throw DbError("database disk image is malformed");
        }
        co_return co_await SqliteStore::open(path, clock);
    };
    PosStartup startup(failingFirst);
    EXPECT_EQ(valueAfterStart(startup, QStringLiteral("probe")), QStringLiteral("old"));
    EXPECT_EQ(startup.startNotice(), QStringLiteral("notice.restore_reverted"));
    EXPECT_EQ(errors(startup).filter(QStringLiteral("Restored database unusable")).size(), 1);
    // The refused file is set aside under its own name pattern, not deleted. Requiring exactly one
    // match also rules out stray side files beginning with the same name.
    const QStringList kept =
        QDir(supportPath()).entryList({QStringLiteral("corvel_pos.db.restore-failed-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    // Opened read-only, so that looking at the kept file cannot change it.
    SqliteConnection restored(QDir(supportPath()).filePath(kept.first()).toStdString(),
                              SqliteConnection::Mode::readOnly);
    EXPECT_EQ(restored.query("SELECT value FROM kv WHERE key = 'probe'").front().at(0).toText(), "restored");
    // No set-aside copy of the old database may remain, since that copy has gone back to being the
    // live one. Without a file filter the pattern would also catch leftovers of other kinds.
    EXPECT_TRUE(QDir(supportPath()).entryList({QStringLiteral("corvel_pos.db.before-restore-*")}).isEmpty());
}

TEST_F(StartupTest, TheWorkstationsFilesAreForItsAccountOnly) {
    // Made open to all first, as an earlier version left them.
    seed(databasePath(), [](SqliteStore& s) { await(s.setValue(QStringLiteral("probe"), QStringLiteral("old"))); });
    // Together these bits are 0755 on the folder; the database and the backup below get 0644. The
    // start has to tighten files that already exist, not just create new ones with narrow rights.
    QFile::setPermissions(supportPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                             QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    QFile::setPermissions(databasePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    const QString backup = QDir(supportPath()).filePath(QStringLiteral("backup.db"));
    seed(backup, [](SqliteStore& s) { await(s.setValue(QStringLiteral("probe"), QStringLiteral("restored"))); });
    QFile::setPermissions(backup, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    DatabaseMaintenance::stageRestore(databasePath(), backup);

    PosStartup startup(options());
    // Fatal, since the checks below are about a start that really applied the restore; without it
    // there would be no set-aside file to look at.
    ASSERT_EQ(valueAfterStart(startup, QStringLiteral("probe")), QStringLiteral("restored"));
    const QString exported = QDir(supportPath()).filePath(QStringLiteral("exported.db"));
    // An export made while the till runs is a further way for a copy of the data to reach the
    // disk, so it is held to the same mode.
    await(startup.store().backupTo(exported));
    // Gives the log something to write, so that the folder listing below has a file to find.
    startup.logger()->info(QStringLiteral("written"));

    // Keeps the nine permission bits only. A path that cannot be read gives -1, which equals
    // neither 0700 nor 0600, so a missing file fails the comparison instead of being passed over.
    const auto mode = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(supportPath()), 0700);
    EXPECT_EQ(mode(startup.logger()->directory()), 0700);
    // The -wal and -shm files are SQLite's companions to a database in write-ahead mode. They are
    // there because startup still holds its connection; the last clean close would normally remove
    // them.
    QStringList files{databasePath(), databasePath() + QStringLiteral("-wal"), databasePath() + QStringLiteral("-shm"),
                      exported};
    for (const QString& name : QDir(startup.logger()->directory()).entryList(QDir::Files)) {
        files << QDir(startup.logger()->directory()).filePath(name);
    }
    // The old database, opened up to 0644 above, lives on under this name and holds the same kind
    // of data as the live one.
    for (const QString& name : QDir(supportPath()).entryList({QStringLiteral("*.before-restore-*")}, QDir::Files)) {
        files << QDir(supportPath()).filePath(name);
    }
    // Guards the loop against checking too little: four fixed names, one log file and one
    // set-aside database make 6. If the listings came back empty, just the four would remain.
    ASSERT_GE(files.size(), 6);
    for (const QString& file : files) {
        EXPECT_EQ(mode(file), 0600) << file.toStdString();
    }
}

// A support folder that cannot be made stops the start with what is wrong and what to do, in the system's language
// (the interface's own is among the settings kept there), naming the folder.
TEST_F(StartupTest, ASupportFolderThatCannotBeWrittenStopsTheStartInPlainWords) {
    // A folder cannot be created beneath an ordinary file, so "taken/support" fails whatever
    // rights the account running the test has.
    QFile blocker(QDir(supportPath()).filePath(QStringLiteral("taken")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    StartupOptions blocked = options();
    blocked.supportPath = QDir(supportPath()).filePath(QStringLiteral("taken/support"));
    PosStartup startup(blocked);
    // Stays empty if prepare() does not throw, and then fails the comparison with the expected
    // text below.
    std::string message;
    try {
        runTask(startup.prepare());
    } catch (const std::exception& error) {
        message = error.what();
    }
    // Worked out from the system locale in the same way as the expectation requires, so the test
    // holds on a machine set to any language.
    const S texts(DatabaseStartFailure::fallbackLanguage(QLocale::system()));
    EXPECT_EQ(QString::fromStdString(message),
              texts.t(QStringLiteral("startfail.support_folder"),
                      {{QStringLiteral("path"), QDir::toNativeSeparators(blocked.supportPath)}}));
    // The failure is about the folder, so the screen that offers to restore a backup has nothing
    // to offer here.
    EXPECT_FALSE(startup.databaseFailure().has_value()) << "not told as a damaged database";
}

TEST_F(StartupTest, DatabaseThatCannotOpenFailsTheStartAndIsLogged) {
    ASSERT_TRUE(QDir().mkpath(databasePath()));  // a folder where the file should be
    PosStartup startup(options());
    EXPECT_ANY_THROW(runTask(startup.prepare()));
    // The logger can be read although prepare() threw: the log is set up before the database is
    // opened.
    const QStringList logged = errors(startup);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().startsWith(QStringLiteral("Unhandled error"))) << logged.first().toStdString();
}

// Runs the whole path for two kinds of damage: the start refuses the file and describes the
// failure, the newest backup is staged from that failure, and a second start runs on it. The
// damaged bytes are kept in memory throughout, to prove at the end that the file set aside is the
// same one.
TEST_F(StartupTest, ADamagedDatabaseStopsTheStartSaysWhyAndRestoresTheNewestBackup) {
    struct Case {
        const char* name;
        // Changes the file's bytes in place. Halving leaves the header intact and loses later
        // pages; the other case overwrites the first 100 bytes, the length of SQLite's file
        // header, and leaves the rest.
        std::function<void(QByteArray&)> damage;
    } cases[] = {
        {"truncated to half", [](QByteArray& bytes) { bytes.truncate(bytes.size() / 2); }},
        {"header overwritten", [](QByteArray& bytes) { bytes.replace(0, 100, QByteArray(100, 'x')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has folders of its own instead of the fixture's, because the first one leaves
        // a restored database and a set-aside file behind that would upset the counts of the
        // second.
        QTemporaryDir support;
        QTemporaryDir documents;
        const QString live = QDir(support.path()).filePath(QStringLiteral("corvel_pos.db"));
        seed(live, [](SqliteStore& s) {
            // 400 values of 200 characters come to about 80,000 characters, enough to spread the
            // database over many pages, so that cutting it in half takes real content away.
            for (int i = 0; i < 400; ++i) {
                await(s.setValue(QStringLiteral("filler.%1").arg(i), QString(200, QLatin1Char('x'))));
            }
            await(s.setValue(QStringLiteral("probe"), QStringLiteral("live")));
        });
        // Asks the settings page's own function for the folder, so the backups lie where both that
        // page and the start look for them.
        const QString folder = DatabaseTabModel::backupFolderOf(documents.path());
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString older = QDir(folder).filePath(QStringLiteral("corvel_pos_2026-02-20_18-00.db"));
        const QString newest = QDir(folder).filePath(QStringLiteral("corvel_pos_2026-02-28_18-05.db"));
        seed(older, [](SqliteStore& s) { await(s.setValue(QStringLiteral("probe"), QStringLiteral("older"))); });
        seed(newest, [](SqliteStore& s) { await(s.setValue(QStringLiteral("probe"), QStringLiteral("newest"))); });
        // The assertions in here leave just the lambda, not the test, and they compile because it
        // returns nothing. The file is opened for writing as setFileTime() needs an open file.
        const auto stamp = [](const QString& path, const QDateTime& local) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(local, QFileDevice::FileModificationTime));
        };
        // Seeding has just given both files the present time. Setting the times to match the names
        // makes name and date agree on which is newest, and gives the message below a known date
        // to show.
        stamp(older, QDateTime(QDate(2026, 2, 20), QTime(18, 0)));
        stamp(newest, QDateTime(QDate(2026, 2, 28), QTime(18, 5)));

        QFile file(live);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray damaged = file.readAll();
        file.close();
        c.damage(damaged);
        // Truncating on open matters for the halved case: writing fewer bytes over the old content
        // would otherwise leave its second half in place.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();

        StartupOptions damagedStart = options();
        damagedStart.supportPath = support.path();
        damagedStart.documentsPath = documents.path();
        {
            // Lives in its own block so that it is gone before the restart opens the same folder.
            // The reference to the failure points into this object and ends with it.
            PosStartup startup(damagedStart);
            EXPECT_ANY_THROW(runTask(startup.prepare()));
            ASSERT_TRUE(startup.databaseFailure());
            const DatabaseStartFailure& failure = *startup.databaseFailure();
            EXPECT_EQ(failure.kind(), DatabaseStartFailure::Kind::damaged);
            ASSERT_TRUE(failure.newestBackup());
            // The older backup is there to make this a real choice; with a single file any pick
            // would pass.
            EXPECT_EQ(failure.newestBackup()->path, newest);
            // What is wrong, where the file is, the newest backup and its date, in the interface's language.
            const QString french = failure.message(S(QStringLiteral("fr")).translator());
            for (const QString& part : {QStringLiteral("endommagée"), DatabaseStartFailure::shownPath(live),
                                        QStringLiteral("corvel_pos_2026-02-28_18-05.db"),
                                        QStringLiteral("28/02/2026 18:05"), QStringLiteral("rien n'est supprimé")}) {
                EXPECT_TRUE(french.contains(part)) << french.toStdString() << "\n lacks " << part.toStdString();
            }
            // "malformed" is the word SQLite uses for a damaged file. The cashier is to read the
            // translated explanation, not the library's text.
            EXPECT_FALSE(french.contains(QStringLiteral("malformed"))) << "no engine text";
            const QString arabic = failure.message(S(QStringLiteral("ar")).translator());
            EXPECT_TRUE(arabic.contains(QStringLiteral("تالفة")) &&
                        arabic.contains(DatabaseStartFailure::shownPath(live)))
                << arabic.toStdString();
            // The same checked path as the database page.
            runTask(failure.stageNewestBackup());
        }
        // The restart: the newest backup is in use, the damaged file kept aside as it was, nothing deleted.
        PosStartup restarted(damagedStart);
        EXPECT_EQ(valueAfterStart(restarted, QStringLiteral("probe")), QStringLiteral("newest"));
        EXPECT_FALSE(restarted.databaseFailure());
        const QStringList kept =
            QDir(support.path()).entryList({QStringLiteral("corvel_pos.db.before-restore-*")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        QFile aside(QDir(support.path()).filePath(kept.first()));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole binary files.
        EXPECT_TRUE(aside.readAll() == damaged);
        // The backup is copied into place, not moved, so both remain for another attempt.
        EXPECT_TRUE(QFile::exists(newest) && QFile::exists(older));
    }
}

TEST_F(StartupTest, ADatabaseOfAnotherVersionWithoutBackupSaysWhereBackupsWouldBe) {
    seed(databasePath(), [](SqliteStore& s) { await(s.setValue(QStringLiteral("probe"), QStringLiteral("old"))); });
    // The connection is a temporary and closes at the end of the statement, before the start opens
    // the file. The database stays sound and readable; just its schema number is changed, which
    // separates this kind of failure from damage.
    SqliteConnection(databasePath().toStdString(), SqliteConnection::Mode::readWrite)
        .execute("PRAGMA user_version = 7");
    QTemporaryDir documents;
    StartupOptions start = options();
    start.documentsPath = documents.path();
    PosStartup startup(start);
    EXPECT_ANY_THROW(runTask(startup.prepare()));
    ASSERT_TRUE(startup.databaseFailure());
    const DatabaseStartFailure& failure = *startup.databaseFailure();
    EXPECT_EQ(failure.kind(), DatabaseStartFailure::Kind::otherVersion);
    // The documents folder is new and empty, so there is nothing to offer, and the message names
    // the place where backups would be instead.
    EXPECT_FALSE(failure.newestBackup());
    const QString french = failure.message(S(QStringLiteral("fr")).translator());
    EXPECT_TRUE(french.contains(QStringLiteral("autre version")) &&
                french.contains(DatabaseStartFailure::shownPath(databasePath())) &&
                french.contains(DatabaseStartFailure::shownPath(DatabaseTabModel::backupFolderOf(documents.path()))))
        << french.toStdString();
    // Staging without a backup has to throw and leave no pending file behind, or the next start
    // would find a restore that nobody could have meant.
    EXPECT_ANY_THROW(runTask(failure.stageNewestBackup()));
    EXPECT_FALSE(QFile::exists(DatabaseMaintenance::pendingRestorePath(databasePath())));
}

// With the clock at 1 March 2026, sixty days back is 31 December 2025. A sale synced 61 days ago
// (30 December) goes and one synced 59 days ago (1 January) stays, though both were created 62
// days ago: for a synced sale the day of syncing counts, not the day of creation.
TEST_F(StartupTest, PurgeRemovesOnlySalesSettledMoreThanSixtyDaysAgo) {
    const QDateTime now = clock.nowUtc();
    const QDateTime year = now.addDays(-365);
    struct Row {
        const char* uuid;
        const char* status;
        QDateTime created;
        // Empty for a sale that was never synced. A cancelled sale without this date is aged by
        // its creation, so the one from 61 days ago goes and yesterday's stays.
        std::optional<QDateTime> synced;
        // Whether the sale must still be there afterwards. The status comes before age: pending
        // and conflict rows stay even at a year old, the conflict one although it carries a sync
        // date just as old.
        bool kept;
    } rows[] = {
        {"synced-61-days", "synced", now.addDays(-62), now.addDays(-61), false},
        {"synced-59-days", "synced", now.addDays(-62), now.addDays(-59), true},
        {"synced-today-created-a-year-ago", "synced", year, now, true},
        {"cancelled-61-days-never-synced", "cancelled", now.addDays(-61), std::nullopt, false},
        {"cancelled-yesterday", "cancelled", now.addDays(-1), std::nullopt, true},
        {"pending-a-year", "pending", year, std::nullopt, true},
        {"conflict-a-year", "conflict", year, year, true},
    };
    // Capturing the rows by reference is fine, as seed() calls the function before it returns.
    seed(databasePath(), [&rows](SqliteStore& s) {
        for (const Row& r : rows) {
            PendingOrder o;
            o.uuid = QString::fromLatin1(r.uuid);
            o.configId = 1;
            o.sessionId = 5;
            o.createdAt = r.created;
            o.payload = Json{{"uuid", r.uuid}, {"lines", Json::array()}};
            o.status = QString::fromLatin1(r.status);
            o.total = 10;
            o.syncedAt = r.synced;
            await(s.saveOrder(o));
        }
    });
    PosStartup startup(options());
    runTask(startup.prepare());
    // The purge is a step of its own that runs on the opened store, so prepare() has to be
    // finished first.
    runTask(startup.purgeDone());
    for (const Row& r : rows) {
        EXPECT_EQ(await(startup.store().getOrder(QString::fromLatin1(r.uuid))).has_value(), r.kept) << r.uuid;
    }
}

// A salvage of the journal killed after the journal was emptied and before the kept copy's sales were back: the next
// start carries them, before anything reads the journal, so an unsent sale is still sent.
TEST_F(StartupTest, AJournalSalvageAKillInterruptedIsEndedByTheStart) {
    const QString kept = databasePath() + QStringLiteral(".journal-damaged-20260301-103000");
    seed(databasePath(), [](SqliteStore& s) { saveUnsent(s, QStringLiteral("unsent")); });
    // Copied while no connection is open and before the journal is emptied below, so the copy
    // still holds the sale. QFile::copy() does not overwrite, hence the check that it succeeded.
    ASSERT_TRUE(QFile::copy(databasePath(), kept));
    {
        // The block closes this connection before the start opens the file.
        SqliteConnection c(databasePath().toStdString(), SqliteConnection::Mode::readWrite);
        c.execute("DELETE FROM orders");
        // The key's value is the path of the kept copy. This entry is all that tells the next
        // start that a salvage is unfinished and where the sales are.
        c.execute("INSERT INTO kv (key, value) VALUES (?, ?)",
                  {std::string(JournalSalvage::kPendingKey), kept.toStdString()});
    }
    PosStartup startup(options());
    runTask(startup.prepare());
    const std::optional<PendingOrder> sale = await(startup.store().getOrder(QStringLiteral("unsent")));
    ASSERT_TRUE(sale.has_value());
    EXPECT_EQ(sale->status, QStringLiteral("pending"));
    // The entry has to go once the sales are back, so that later starts do not take the salvage
    // for unfinished.
    EXPECT_EQ(await(startup.store().getValue(QString::fromLatin1(JournalSalvage::kPendingKey))), std::nullopt);
}

// A restore killed after the backup took the database's place and before the set-aside file's sales were carried into
// it: the next start carries them, as the restore's own start would have; a sale made since the backup is not lost.
TEST_F(StartupTest, ARestoreAKillInterruptedBeforeItsCarryIsCarriedByTheNextStart) {
    const auto saleSince = [](SqliteStore& s) { saveUnsent(s, QStringLiteral("since-the-backup")); };
    const QString backup = QDir(supportPath()).filePath(QStringLiteral("backup.db"));
    seed(backup, [](SqliteStore& s) { await(s.setValue(QStringLiteral("probe"), QStringLiteral("restored"))); });
    // The sale is only in the live file and the probe value only in the backup. Finding both after
    // the start proves that the backup was taken and the sale carried into it.
    seed(databasePath(), saleSince);
    DatabaseMaintenance::stageRestore(databasePath(), backup);
    // The files as the start leaves them before it carries anything: the restore applied, nothing carried.
    const DatabaseMaintenance::StartChange applied = DatabaseMaintenance::applyPendingRestore(databasePath(), clock);
    ASSERT_EQ(applied.kind, DatabaseMaintenance::StartChange::Kind::restored);
    // The set-aside file is the one place where the sale still exists at this moment, so the carry
    // depends on it.
    ASSERT_TRUE(QFile::exists(applied.keptAs));

    PosStartup startup(options());
    EXPECT_EQ(valueAfterStart(startup, QStringLiteral("probe")), QStringLiteral("restored"));
    const std::optional<PendingOrder> sale = await(startup.store().getOrder(QStringLiteral("since-the-backup")));
    ASSERT_TRUE(sale.has_value()) << "the sale made since the backup is carried";
    EXPECT_EQ(sale->status, QStringLiteral("pending"));
    // Once the carry is done nothing may be left pending, or each further start would take up the
    // same change again.
    EXPECT_FALSE(DatabaseMaintenance::hasPendingChange(databasePath()));
}

TEST(LaunchArgumentsTest, OnlyACompleteDisplayLaunchMakesTheCustomerDisplay) {
    struct Case {
        std::vector<const char*> argv;  // the program path first
        // The port expected from a valid display launch, or empty when the arguments must not make
        // a customer display. Port 0, trailing letters as in "12ab" and 65536, one more than a
        // 16-bit port can hold, are all turned down, as is either of the two main arguments
        // without the other.
        std::optional<int> displayPort;
    } cases[] = {
        {{"corvel_pos"}, std::nullopt},
        // The token comes on the display's standard input, never on its command line.
        {{"corvel_pos", "--customer-display", "--port=5123", "--monitor="}, 5123},
        {{"corvel_pos", "--customer-display", "--port=5123", "--monitor=HDMI-2"}, 5123},
        {{"corvel_pos", "--customer-display", "--port=0"}, std::nullopt},
        {{"corvel_pos", "--customer-display", "--port=12ab"}, std::nullopt},
        {{"corvel_pos", "--customer-display", "--port=65536"}, std::nullopt},
        {{"corvel_pos", "--customer-display"}, std::nullopt},
        {{"corvel_pos", "--port=5123"}, std::nullopt},
        // The program path is never read as an argument.
        {{"--customer-display", "--port=5123"}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const char* arg : c.argv) {
            // The cast only satisfies the argv signature. These are string literals, so fromArgv()
            // must not write to them.
            argv.push_back(const_cast<char*>(arg));
        }
        const QStringList arguments = LaunchArguments::fromArgv(static_cast<int>(argv.size()), argv.data());
        // One fewer than argv, because the program path is dropped. In the last case that removes
        // "--customer-display" and leaves just the port, which is not enough for a display.
        EXPECT_EQ(arguments.size(), static_cast<qsizetype>(c.argv.size()) - 1);
        const std::optional<DisplayLaunchArgs> display = LaunchArguments::display(arguments);
        EXPECT_EQ(display ? std::optional<int>(display->port) : std::nullopt, c.displayPort)
            << arguments.join(' ').toStdString();
    }
    char program[] = "corvel_pos";
    // The UTF-8 bytes of the four Arabic letters expected below, two bytes to each letter. Spelled
    // out, they show that arguments are decoded as UTF-8 and arrive as real characters.
    char arabic[] = "--monitor=\xd8\xb4\xd8\xa7\xd8\xb4\xd8\xa9";
    char* utf8[] = {program, arabic};
    EXPECT_EQ(LaunchArguments::fromArgv(2, utf8), QStringList{QStringLiteral("--monitor=شاشة")});
}

TEST(WindowSequenceTest, StepsInOrder) {
    struct Case {
        QString monitor;
        bool fullScreen;
        QStringList monitors;
        // The calls that reveal() is to add after the four made by prepare(). An empty monitor
        // name gives no "place" call at all, while an unknown one is still passed on and the
        // window operations deal with it.
        QStringList after;
    } cases[] = {
        {{}, false, {}, {"show", "focus"}},
        {{}, true, {}, {"show", "focus", "full screen"}},
        {"HDMI-2", false, {"HDMI-2"}, {"place HDMI-2", "show", "focus"}},
        // A monitor that is not connected changes nothing; the window still comes up.
        {"DP-9", true, {"HDMI-2"}, {"place DP-9", "show", "focus", "full screen"}},
    };
    for (const Case& c : cases) {
        RecordingWindowOperations window;
        window.monitors = c.monitors;
        WindowSequence::prepare(window);
        runTask(WindowSequence::reveal(window, c.monitor, c.fullScreen));
        // Compared as one whole list, so an extra, missing or swapped call fails. For HDMI-2
        // without full screen that is four calls from prepare() and three from reveal(), seven in
        // all.
        const QStringList expected =
            QStringList{"title Corvel POS", "minimum 1024x680", "resize 1366x800", "centre"} + c.after;
        EXPECT_EQ(window.calls, expected) << c.monitor.toStdString() << " " << c.fullScreen;
    }
}

// At exit no event loop is left to end a wait on the window manager: a close ends it inside its own call, and the
// steps after it do nothing.
TEST(QtWindowOperationsTest, ACloseEndsAWaitOnTheWindowManagerAtOnce) {
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);  // never exposed: the wait would last its whole moment
    QtWindowOperations operations(window, {});
    // Held as a task and not given to runTask(), which would wait for its end. Full screen is
    // asked for so that a step remains after the wait, for the close to suppress.
    auto reveal = WindowSequence::reveal(operations, QString(), true);
    // Proves that the sequence really is waiting; had it already finished, the close below would
    // show nothing.
    ASSERT_FALSE(reveal.isReady());
    operations.close();
    // Checked straight after close() with no event loop run in between, so the wait can only have
    // ended inside that call.
    EXPECT_TRUE(reveal.isReady());
    EXPECT_FALSE(window.isFullScreen()) << "a step after the close did something";
}

// A screen smaller than the window's least size: the window fits it whole.
TEST(QtWindowOperationsTest, TheWindowFitsAScreenSmallerThanItsLeastSize) {
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    QtWindowOperations operations(window, {});
    ASSERT_NE(window.screen(), nullptr);
    // The available area leaves out panels and task bars, so it can be smaller than the screen
    // itself.
    const QSize screen = window.screen()->availableGeometry().size();
    // Larger in both directions whatever the machine: with 1366x728 available, this asks for
    // 1566x808.
    const QSize larger(screen.width() + 200, screen.height() + 80);
    operations.setMinimumSize(larger);
    operations.resize(larger);
    // Comes last because centring depends on the size the window has ended up with.
    operations.centre();
    EXPECT_LE(window.minimumSize().height(), screen.height());
    EXPECT_LE(window.minimumSize().width(), screen.width());
    // Uses the geometry with the window frame, so a title bar reaching past the edge would count
    // as well.
    EXPECT_TRUE(window.screen()->availableGeometry().contains(window.frameGeometry()))
        << "the window reaches past the screen";
    // A screen that holds the least size keeps it.
    operations.setMinimumSize(QSize(screen.width() / 2, screen.height() / 2));
    // Half the screen fits, so it is taken unchanged, which also shows that the earlier limit does
    // not stick.
    EXPECT_EQ(window.minimumSize(), QSize(screen.width() / 2, screen.height() / 2));
}

}  // namespace
}  // namespace corvel::test
