// The box of a start stopped by its database, as the toolkit shows it on a screen: every word of its text inside
// the box and the box inside the screen, whatever the length of the paths it names and at 100 to 160 %.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "app/database_failure_box.h"
#include "app/database_start_failure.h"
#include "l10n/s.h"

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
