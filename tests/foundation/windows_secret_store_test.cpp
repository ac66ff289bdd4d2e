/*
 * Runs the secret store on files in a temporary folder. Values are written under a name, sealed
 * into secrets.dat with the key in secrets.key, and read back through a second store, which stands
 * for a restart. Some tests damage the files between two stores, others hand the store a protector
 * that throws on demand; both then check what the store returns, what it reports and what is left
 * on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/windows_secret_store.h"
#include "foundation/task_error.h"
#include "platform/file_system_error.h"
#include "platform/sodium_secret_protector.h"
#include "support/capture_logger.h"
#include "support/run_task.h"

namespace corvel {
namespace {

using test::runTask;

// Keeps only the permission bits, so a regular file with mode 0100600 gives 0600. A file that
// cannot be examined gives -1, which equals no mode.
int modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return -1;
    }
    return static_cast<int>(info.st_mode & 0777);
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is closed when the function returns, so a store created afterwards reads the complete
// bytes.
void putBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The real protector, made to fail with an input/output error a given number of times.
class FlakyProtector final : public SecretProtector {
public:
    // Works on the same folder as the plain stores, so what is sealed here can be opened by a
    // store from newStore().
    explicit FlakyProtector(const QString& folder) : m_real(SecretProtector::createDefault(folder)) {}

    // Each counter is the number of coming calls that will throw; at 0 the calls go through to the
    // real protector.
    int failProtect = 0;
    int failUnprotect = 0;

    QByteArray protect(const QByteArray& data, const QByteArray& associatedData) override {
        if (failProtect > 0) {
            --failProtect;
            // Thrown before the real protector is reached. The store must treat this error type as
            // a passing read or write failure, not as damaged content.
            throw FileSystemError("disk full", "secrets.dat.tmp");
        }
        return m_real->protect(data, associatedData);
    }
    QByteArray unprotect(const QByteArray& data, const QByteArray& associatedData) override {
        if (failUnprotect > 0) {
            --failUnprotect;
            throw FileSystemError("cannot read key", "secrets.key");
        }
        return m_real->unprotect(data, associatedData);
    }

private:
    std::unique_ptr<SecretProtector> m_real;
};

// Each test gets its own temporary folder. The support folder inside it is not created here, so
// the first save has to cope without it.
class SecretStoreTest : public ::testing::Test {
protected:
    QString support() const { return QDir(m_dir.path()).filePath("support"); }
    QString secretsFile() const { return QDir(support()).filePath("secrets.dat"); }
    QString keyFile() const { return QDir(support()).filePath("secrets.key"); }
    PlatformPaths paths() const { return PlatformPaths(support(), m_dir.path()); }

    // Stores made here share nothing but the folder and the logger, so a value found by a new one
    // must have come from disk.
    std::unique_ptr<WindowsSecretStore> newStore() { return std::make_unique<WindowsSecretStore>(paths(), m_log); }

    QTemporaryDir m_dir;
    test::CaptureLogger m_log;
};

TEST_F(SecretStoreTest, ValuesSurviveARestartAndStayPrivate) {
    // Quotes, a backslash, a line feed and Arabic letters must all pass unchanged through the JSON
    // text that is sealed.
    const QString awkward = QString::fromUtf8("pa\"ss'wo\\rd\nline two كلمة السر");
    {
        auto store = newStore();
        EXPECT_EQ(runTask(store->read("conn.url")), std::nullopt);
        runTask(store->write("conn.url", "https://shop.corvel.ma"));
        runTask(store->write("conn.secret", awkward));
        EXPECT_EQ(runTask(store->read("conn.secret")), awkward);
    }
    auto again = newStore();
    EXPECT_EQ(runTask(again->read("conn.url")), QString("https://shop.corvel.ma"));
    EXPECT_EQ(runTask(again->read("conn.secret")), awkward);
    EXPECT_EQ(runTask(again->read("conn.login")), std::nullopt);

    EXPECT_EQ(modeOf(secretsFile()), 0600);
    EXPECT_EQ(modeOf(keyFile()), 0600);
    EXPECT_EQ(QFileInfo(keyFile()).size(), 32);
    const QByteArray sealed = bytesOf(secretsFile());
    // Names are stored with the prefix corvel_pos. in front, so finding it would mean that the
    // file holds plain text.
    EXPECT_FALSE(sealed.contains("corvel_pos."));
    EXPECT_FALSE(sealed.contains("shop.corvel.ma"));
    EXPECT_FALSE(QFileInfo::exists(secretsFile() + ".tmp"));
}

TEST_F(SecretStoreTest, RemoveSavesOnlyWhenSomethingWasRemoved) {
    auto store = newStore();
    runTask(store->write("conn.db", "shop"));
    const QByteArray before = bytesOf(secretsFile());
    runTask(store->remove("conn.absent"));
    // Every save seals with a fresh nonce, so equal bytes mean the file was not written.
    EXPECT_EQ(bytesOf(secretsFile()), before);

    runTask(store->remove("conn.db"));
    EXPECT_NE(bytesOf(secretsFile()), before);
    // A fresh store proves that the removal reached the disk and not just the memory of the first
    // store.
    EXPECT_EQ(runTask(newStore()->read("conn.db")), std::nullopt);
}

TEST_F(SecretStoreTest, AnUnreadableFileIsSetAsideAndReadsAsEmpty) {
    // Uses the same key file as the stores, so a case can seal content that opens correctly and is
    // wrong only inside.
    SodiumSecretProtector protector(keyFile());
    auto sealedJson = [&](const QByteArray& json) {
        // The associated data must be the store's own; with any other the file would not open, and
        // the check of the JSON would not be reached.
        return protector.protect(json, WindowsSecretStore::associatedData);
    };
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    const std::vector<Case> cases = {
        {"key of another user", [&] { putBytes(keyFile(), QByteArray(32, 'k')); }},
        {"key missing", [&] { QFile::remove(keyFile()); }},
        {"not sealed", [&] { putBytes(secretsFile(), "{\"corvel_pos.conn.db\":\"x\"}"); }},
        {"other associated data", [&] { putBytes(secretsFile(), protector.protect("{}", "another use")); }},
        {"not an object", [&] { putBytes(secretsFile(), sealedJson("[\"x\"]")); }},
        {"a value that is not text", [&] { putBytes(secretsFile(), sealedJson("{\"corvel_pos.conn.config_id\":5}")); }},
        {"not UTF-8", [&] { putBytes(secretsFile(), sealedJson("{\"corvel_pos.conn.db\":\"\xff\"}")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runTask(newStore()->write("conn.db", "first"));
        c.damage();
        // Taken after the damage. In the two key cases secrets.dat itself is untouched, yet it is
        // set aside as well, because it can no longer be opened.
        const QByteArray damaged = bytesOf(secretsFile());
        // Drops earlier messages, so the warning checked below comes from this read.
        m_log.clear();

        auto store = newStore();
        EXPECT_EQ(runTask(store->read("conn.db")), std::nullopt);
        EXPECT_FALSE(QFileInfo::exists(secretsFile()));
        // The file is moved and not deleted: its bytes are still there under the new name.
        EXPECT_EQ(bytesOf(secretsFile() + ".unreadable"), damaged);
        EXPECT_TRUE(m_log.contains(LogLevel::warning, "secrets.dat.unreadable"));
        // Told once, so the empty connection form can say why.
        EXPECT_EQ(store->takeTrouble(), SecretStore::Trouble::setAside);
        // Taking the trouble also clears it.
        EXPECT_EQ(store->takeTrouble(), SecretStore::Trouble::none);

        // The next save starts afresh and is readable again; the set-aside file stays as it was.
        runTask(store->write("conn.login", "admin"));
        EXPECT_EQ(runTask(newStore()->read("conn.login")), QString("admin"));
        EXPECT_EQ(bytesOf(secretsFile() + ".unreadable"), damaged);
        // Removed so that the next case cannot pass on a file left by this one.
        QFile::remove(secretsFile() + ".unreadable");
    }
}

TEST_F(SecretStoreTest, ACrashBeforeTheRenameLeavesTheOldFileReadable) {
    runTask(newStore()->write("conn.url", "https://old.corvel.ma"));
    // What a save leaves behind when it stops after writing the temporary file.
    putBytes(secretsFile() + ".tmp", "half-written");
    // Gives the leftover mode 0604. The next save must not carry that mode over to secrets.dat,
    // which is checked for 0600 below.
    ASSERT_TRUE(QFile::setPermissions(secretsFile() + ".tmp",
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));

    auto store = newStore();
    EXPECT_EQ(runTask(store->read("conn.url")), QString("https://old.corvel.ma"));
    runTask(store->write("conn.url", "https://new.corvel.ma"));
    EXPECT_FALSE(QFileInfo::exists(secretsFile() + ".tmp"));
    EXPECT_EQ(modeOf(secretsFile()), 0600);
    EXPECT_EQ(runTask(newStore()->read("conn.url")), QString("https://new.corvel.ma"));
}

TEST_F(SecretStoreTest, AReadFailureIsTriedAgainAndNeverOverwritesTheFile) {
    runTask(newStore()->write("conn.db", "shop"));
    const QByteArray original = bytesOf(secretsFile());

    auto flaky = std::make_unique<FlakyProtector>(support());
    // Taken before the move, because flaky is empty afterwards; the object itself now belongs to
    // the store and must not be used after it.
    FlakyProtector& protector = *flaky;
    WindowsSecretStore store(paths(), m_log, std::move(flaky));
    // One failure for the read and one for the write, which has to load the file before it can
    // save. The third attempt, at the end of the test, succeeds.
    protector.failUnprotect = 2;
    EXPECT_EQ(runTask(store.read("conn.db")), std::nullopt);
    EXPECT_EQ(store.takeTrouble(), SecretStore::Trouble::unreadable);
    EXPECT_TRUE(test::runForError(store.write("conn.login", "admin")).has_value());
    // Saving without having read the file would have replaced conn.db with a file that holds just
    // conn.login, so the write must fail instead.
    EXPECT_EQ(bytesOf(secretsFile()), original);
    // A failed read says nothing about the content, so the file stays in place and is not set
    // aside.
    EXPECT_FALSE(QFileInfo::exists(secretsFile() + ".unreadable"));

    EXPECT_EQ(runTask(store.read("conn.db")), QString("shop"));
}

TEST_F(SecretStoreTest, AFailedSaveRaisesAndTheNextSaveKeepsTheChange) {
    auto flaky = std::make_unique<FlakyProtector>(support());
    FlakyProtector& protector = *flaky;
    WindowsSecretStore store(paths(), m_log, std::move(flaky));
    runTask(store.write("conn.db", "shop"));

    protector.failProtect = 1;
    EXPECT_TRUE(test::runForError(store.write("conn.login", "admin")).has_value());
    // The failed save left nothing on disk for a new store to find.
    EXPECT_EQ(runTask(newStore()->read("conn.login")), std::nullopt);

    // The store still holds conn.login in memory, so saving another value writes both.
    runTask(store.write("conn.config_id", "3"));
    auto again = newStore();
    EXPECT_EQ(runTask(again->read("conn.login")), QString("admin"));
    EXPECT_EQ(runTask(again->read("conn.config_id")), QString("3"));
}

}  // namespace
}  // namespace corvel
