// A start stopped by a damaged database, restored from its newest backup through the start's own box: the
// restarted program is an ordinary one, which ends when asked (SIGTERM) with status 0.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "fake_odoo_fixture.h"
#include "l10n/s.h"
#include "till_driver.h"
#include "virtual_display.h"

namespace corvel::test {
namespace {

// Drives the real program twice over one temporary support folder, so the second start meets what
// the first one left there. Between the two, the test copies the database into the backups folder
// and overwrites the live file. The log tells it when each start has reached the connection
// screen. The fixture supplies the display, the folders and the driver.
class RestoredStart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_display.started()) << m_display.error().toStdString();
        const QString shots = QStringLiteral(CORVEL_BINARY_DIR) + QStringLiteral("/e2e-screenshots/restored-start");
        QDir(shots).removeRecursively();
        m_till = std::make_unique<TillDriver>(m_display, m_work.path(), shots);
    }

    void TearDown() override {
        // Null when the display did not start, since the ASSERT in SetUp returns before the driver
        // is made.
        if (m_till) {
            m_till->stop();
        }
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVEL_SUPPORT_DIR"), support());
        env.insert(QStringLiteral("HOME"), m_work.path() + QStringLiteral("/home"));
        // An inherited value could name a documents folder outside the temporary home, where
        // backups() does not look.
        env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("fr_FR.UTF-8"));
        env.insert(QStringLiteral("CORVEL_ALLOWED_DOMAIN"), QStringLiteral("localhost"));
        env.insert(QStringLiteral("CORVEL_CA_FILE"), FakeOdoo::caFile());
        return env;
    }
    QString support() const { return m_work.path() + QStringLiteral("/support"); }
    QString backups() const { return m_work.path() + QStringLiteral("/home/Documents/Corvel POS/Sauvegardes"); }

    // Members are destroyed in reverse order: the driver goes before the display and the folder it
    // was built from.
    QTemporaryDir m_work;
    VirtualDisplay m_display;
    std::unique_ptr<TillDriver> m_till;
};

TEST_F(RestoredStart, TheRestartedProgramEndsWhenAsked) {
    TillDriver& till = *m_till;
    // A first start makes a sound database, kept as the newest backup; the live one is then damaged.
    till.start(environment());
    till.waitUntil([&] { return till.logText().contains(QStringLiteral("Screen shown: AppPhase.connect")); }, 60000,
                   QStringLiteral("the connection screen"));
    // The program must have ended before the copy below, which takes the .db file alone and would
    // miss commits still in a -wal file.
    ASSERT_EQ(till.endWhenAsked(15000), 0);
    ASSERT_TRUE(QDir().mkpath(backups()));
    const QString database = QDir(support()).filePath(QStringLiteral("corvel_pos.db"));
    ASSERT_TRUE(QFile::copy(database, QDir(backups()).filePath(QStringLiteral("corvel_pos_2026-02-28_18-05.db"))));
    QFile::remove(database + QStringLiteral("-wal"));
    QFile::remove(database + QStringLiteral("-shm"));
    QFile damaged(database);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Bytes without SQLite's file header, so the file cannot be read as a database.
    damaged.write(QByteArray(8192, 'x'));
    damaged.close();

    till.start(environment());
    const Find restore = Find::showing(S(QStringLiteral("fr")).t(QStringLiteral("startfail.restore")));
    till.waitClickable(restore, 60000);
    till.shot(QStringLiteral("box"));
    till.click(restore);
    // The log still holds the first start's line, so the restored start is the second match; a
    // mere contains() would pass at once.
    till.waitUntil([&] { return till.logText().count(QStringLiteral("Screen shown: AppPhase.connect")) == 2; }, 60000,
                   QStringLiteral("the connection screen after the restore"));
    till.shot(QStringLiteral("restored"));
    EXPECT_EQ(till.endWhenAsked(15000), 0) << till.logText().toStdString();
}

}  // namespace
}  // namespace corvel::test
