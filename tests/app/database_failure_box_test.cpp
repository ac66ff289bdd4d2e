// The box of a start stopped by its database, as the toolkit shows it on a screen: every word of its text inside
// the box and the box inside the screen, its keys too, whatever the length of the paths it names and at 100 to 160 %.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

#include "core/app_exception.h"
#include "core/db_error.h"
#include "core/fmt.h"
#include "data/store/sqlite_connection.h"

#include "app/database_failure_box.h"
#include "app/database_start_failure.h"
#include "l10n/s.h"
#include "ui/screens/settings/database_tab_model.h"

namespace corvel {
namespace {

// The application's font, grown for the length of a test.
class GrownFont {
public:
    explicit GrownFont(double factor) : m_font(QApplication::font()) {
        QFont grown = m_font;
        grown.setPointSizeF(m_font.pointSizeF() * factor);
        QApplication::setFont(grown);
    }
    ~GrownFont() { QApplication::setFont(m_font); }

private:
    QFont m_font;
};

TEST(DatabaseFailureBox, EveryWordShowsWithinTheScreenWhateverThePaths) {
    const QString deepFolder = QStringLiteral(
        "/media/caisse/Stockage de la boutique/Postes de caisse/Caisse numéro 2 du rez-de-chaussée/Corvel POS");
    const DatabaseStartFailure failure(deepFolder + QStringLiteral("/corvel_pos.db"),
                                       deepFolder + QStringLiteral("/Documents partagés/Sauvegardes"),
                                       QStringLiteral("database disk image is malformed (code 11)"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const double zoom : {1.0, 1.2, 1.4, 1.6}) {
        for (const QString language : {QStringLiteral("fr"), QStringLiteral("ar"), QStringLiteral("en")}) {
            SCOPED_TRACE(language.toStdString() + " at " + std::to_string(zoom));
            const GrownFont grown(zoom);
            QPushButton* restore = nullptr;
            const std::unique_ptr<QMessageBox> box = makeDatabaseFailureBox(failure, S(language), &restore);
            EXPECT_EQ(restore, nullptr) << "no backup to offer";
            box->show();
            QApplication::processEvents();
            EXPECT_LE(box->frameGeometry().width(), screen.width());
            // Its keys on the screen too: the text wraps on lines wide enough not to run past the screen's foot.
            EXPECT_LE(box->sizeHint().height(), screen.height());
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(box->rect().contains(QRect(label->mapTo(box.get(), QPoint()), label->size())));
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            // The words after the paths: what to do.
            const QString advice = S(language).t(QStringLiteral("startfail.no_backup")).section(QLatin1Char('.'), 1);
            EXPECT_TRUE(label->text().contains(advice.trimmed())) << label->text().toStdString();
            box->hide();
        }
    }
}

// What SQLite says when a write finds the disk full, as a start that stops on it reports it.
QString diskFullDetails(const QString& path) {
    SqliteConnection file(path.toStdString(), SqliteConnection::Mode::readWriteCreate);
    file.execute("CREATE TABLE filler (data BLOB)");
    const int64_t pages = *file.query("PRAGMA page_count").front().at(0).toInteger();
    file.query("PRAGMA max_page_count = " + std::to_string(pages));
    try {
        file.execute("INSERT INTO filler VALUES (zeroblob(100000))");
    } catch (const DbError& error) {
        EXPECT_EQ(error.primaryCode(), DbError::kDiskFull);
        return errorText(error);
    }
    ADD_FAILURE() << "the disk did not fill";
    return {};
}

// A backup file of that name whose modification time is now, as a copy brought back from elsewhere has.
void copiedBackup(const QString& folder, const QString& name) {
    QFile file(folder + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("SQLite format 3");
}

TEST(DatabaseStartFailure, AFullDiskIsToldAsOneWithNoRestoreOffered) {
    QTemporaryDir dir;
    const QString backups = dir.filePath(QStringLiteral("Sauvegardes"));
    ASSERT_TRUE(QDir().mkpath(backups));
    copiedBackup(backups, QStringLiteral("corvel_pos_2026-03-01_09-30.db"));
    const DatabaseStartFailure failure(dir.filePath(QStringLiteral("corvel_pos.db")), backups,
                                       diskFullDetails(dir.filePath(QStringLiteral("full.db"))));
    EXPECT_EQ(failure.kind(), DatabaseStartFailure::Kind::diskFull);
    EXPECT_FALSE(failure.newestBackup()) << "a backup brings no room";
    for (const QString& language : {QStringLiteral("fr"), QStringLiteral("ar"), QStringLiteral("en")}) {
        SCOPED_TRACE(language.toStdString());
        const S texts(language);
        const QString told = failure.message(texts.translator());
        EXPECT_TRUE(told.startsWith(texts.t(QStringLiteral("err.disk_full")))) << told.toStdString();
        EXPECT_TRUE(told.contains(texts.t(QStringLiteral("startfail.support_folder")).section(QLatin1Char('\n'), 0, 0)))
            << told.toStdString();
        EXPECT_TRUE(told.contains(DatabaseStartFailure::shownPath(dir.path())));
        EXPECT_FALSE(told.contains(texts.t(QStringLiteral("startfail.unopenable")).section(QLatin1Char('\n'), 0, 0)));
        QPushButton* restore = nullptr;
        const std::unique_ptr<QMessageBox> box = makeDatabaseFailureBox(failure, texts, &restore);
        EXPECT_EQ(restore, nullptr);
    }
}

TEST(DatabaseStartFailure, TheBackupOfferedIsDatedByItsName) {
    QTemporaryDir dir;
    const QString backups = dir.filePath(QStringLiteral("Sauvegardes"));
    ASSERT_TRUE(QDir().mkpath(backups));
    // Both copied today, the older one last: the names say which is the newest and when it was taken.
    copiedBackup(backups, QStringLiteral("corvel_pos_2026-03-01_09-30.db"));
    copiedBackup(backups, QStringLiteral("corvel_pos_2026-02-01_18-05.db"));
    QFile older(backups + QStringLiteral("/corvel_pos_2026-02-01_18-05.db"));
    ASSERT_TRUE(older.open(QIODevice::ReadWrite));
    ASSERT_TRUE(older.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    older.close();
    const DatabaseStartFailure failure(dir.filePath(QStringLiteral("corvel_pos.db")), backups,
                                       QStringLiteral("database disk image is malformed (code 11)"));
    ASSERT_TRUE(failure.newestBackup());
    EXPECT_EQ(failure.newestBackup()->fileName, QStringLiteral("corvel_pos_2026-03-01_09-30.db"));
    const QDateTime taken(QDate(2026, 3, 1), QTime(9, 30), Qt::LocalTime);
    EXPECT_EQ(failure.newestBackup()->taken, taken);
    const QString told = failure.message(S(QStringLiteral("fr")).translator());
    EXPECT_TRUE(told.contains(Fmt::dateTime(taken))) << told.toStdString();
    // A name that holds no time is dated by the file.
    EXPECT_EQ(DatabaseTabModel::timeOfName(QStringLiteral("ma sauvegarde.db")), std::nullopt);
    EXPECT_EQ(DatabaseTabModel::timeOfName(QStringLiteral("corvel_pos_2026-13-01_09-30.db")), std::nullopt);
}

// Only a damaged page under the settings' row, the file itself open, lets the start go on past the offer: the box
// says so and its second answer goes on instead of quitting. Any other failure keeps the start stopped.
TEST(DatabaseStartFailure, OnlySettingsOnADamagedPageLetTheStartGoOn) {
    QTemporaryDir dir;
    const QString backups = dir.filePath(QStringLiteral("Sauvegardes"));
    ASSERT_TRUE(QDir().mkpath(backups));
    copiedBackup(backups, QStringLiteral("corvel_pos_2026-03-01_09-30.db"));
    const QString malformed = QStringLiteral("database disk image is malformed (code 11)");
    const struct Case {
        QString details;
        bool settingsOnly;
        bool goesOn;
        const char* told;
    } cases[] = {
        {malformed, true, true, "startfail.settings_damaged"},
        {malformed, false, false, "startfail.damaged"},
        {QStringLiteral("file is not a database (code 26)"), false, false, "startfail.damaged"},
        {QStringLiteral("unable to open database file (code 14)"), true, false, "startfail.unopenable"},
    };
    for (const Case& c : cases) {
        const DatabaseStartFailure failure(dir.filePath(QStringLiteral("corvel_pos.db")), backups, c.details,
                                           c.settingsOnly);
        EXPECT_EQ(failure.canGoOn(), c.goesOn) << c.details.toStdString();
        for (const QString& language : {QStringLiteral("fr"), QStringLiteral("ar")}) {
            SCOPED_TRACE(c.details.toStdString() + " in " + language.toStdString());
            const S texts(language);
            const QString told = failure.message(texts.translator());
            EXPECT_TRUE(told.startsWith(texts.t(QString::fromLatin1(c.told)).section(QLatin1Char('\n'), 0, 0)))
                << told.toStdString();
            QPushButton* restore = nullptr;
            const std::unique_ptr<QMessageBox> box = makeDatabaseFailureBox(failure, texts, &restore);
            ASSERT_NE(restore, nullptr);
            ASSERT_NE(box->defaultButton(), nullptr);
            EXPECT_EQ(box->defaultButton()->text(),
                      texts.t(c.goesOn ? QStringLiteral("startfail.go_on") : QStringLiteral("startfail.quit")));
            // Found while running, the same damage is told as the running program's.
            EXPECT_FALSE(
                failure.message(texts.translator(), true)
                    .contains(texts.t(QStringLiteral("startfail.settings_damaged")).section(QLatin1Char('\n'), 0, 0)));
        }
    }
}

TEST(DatabaseStartFailure, APathLongerThanALineKeepsItsStartAndItsFile) {
    struct Case {
        const char* path;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"/home/caisse/.local/share/corvel_pos.db", "/home/caisse/.local/share/corvel_pos.db"},
        {"/media/caisse/Stockage de la boutique/Postes de caisse/Caisse 2/Corvel POS/corvel_pos.db",
         "/media/caisse/Stoc…/Corvel POS/corvel_pos.db"},
        {"/media/caisse/un-dossier-sans-separateur-aussi-long-que-la-ligne-entiere.db",
         "/media/caisse/…-long-que-la-ligne-entiere.db"},
    };
    for (const Case& c : cases) {
        const QString shown = DatabaseStartFailure::shownPath(QString::fromUtf8(c.path));
        EXPECT_EQ(shown, QString::fromUtf8(c.shown));
        EXPECT_LE(shown.size(), DatabaseStartFailure::kShownPathChars);
    }
}

}  // namespace
}  // namespace corvel
