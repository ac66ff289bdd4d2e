// The box of a start stopped by a damaged database, with a backup to offer and without one, and by a full disk.

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <deque>
#include <memory>

#include "app/database_failure_box.h"
#include "screen_registry.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/settings/database_tab_model.h"

namespace corvel {

namespace {

// The box drawn inside the window, as the toolkit draws it on its own.
void showBox(RenderContext& ctx, bool withBackup,
             const QString& database = QStringLiteral("/home/caisse/.local/share/Corvel POS/corvel_pos.db"),
             const QString& documents = QStringLiteral("/home/caisse/Documents"),
             const QString& details = QStringLiteral("statement rejected: database disk image is malformed (code 11)"),
             bool settingsOnly = false) {
    // Without a backup the box names the folder where backups would be: a fixed one, so the picture (and the text
    // check's report of it) is the same at every run.
    static std::deque<std::unique_ptr<QTemporaryDir>> folders;
    folders.push_back(std::make_unique<QTemporaryDir>());
    const QString backups = DatabaseTabModel::backupFolderOf(withBackup ? folders.back()->path() : documents);
    if (withBackup) {
        QDir().mkpath(backups);
        QFile file(QDir(backups).filePath(QStringLiteral("corvel_pos_2026-02-28_18-05.db")));
        file.open(QIODevice::WriteOnly);
        file.setFileTime(QDateTime(QDate(2026, 2, 28), QTime(18, 5)), QFileDevice::FileModificationTime);
    }
    const DatabaseStartFailure failure(database, backups, details, settingsOnly);
    QPushButton* restore = nullptr;
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    QMessageBox* box = makeDatabaseFailureBox(failure, S::of(ctx.nav), &restore).release();
    box->setParent(page, Qt::Widget);
    column->addStretch(1);
    column->addWidget(box, 0, Qt::AlignCenter);
    column->addStretch(1);
    ctx.nav->show(new Route(Route::Kind::Page, page));
    // On its own the box takes the toolkit's look; drawn inside the window it takes the interface's, whose button
    // fonts the box does not see when it sizes itself: the buttons keep the width their text needs.
    for (QAbstractButton* button : box->buttons()) {
        button->ensurePolished();
        button->setMinimumWidth(button->sizeHint().width());
    }
}

}  // namespace

CORVEL_RENDER_SCREEN("startup.database_damaged", "A start stopped by a damaged database, its newest backup offered",
                     [](RenderContext& ctx) { showBox(ctx, true); });

CORVEL_RENDER_SCREEN("startup.database_damaged_no_backup", "A start stopped by a damaged database, no backup",
                     [](RenderContext& ctx) { showBox(ctx, false); });

// Only the settings' row on a damaged page: the box offers the backup or to go on with the default settings.
CORVEL_RENDER_SCREEN("startup.settings_damaged", "A start stopped by settings on a damaged page, its backup offered",
                     [](RenderContext& ctx) {
                         showBox(ctx, true, QStringLiteral("/home/caisse/.local/share/Corvel POS/corvel_pos.db"),
                                 QStringLiteral("/home/caisse/Documents"),
                                 QStringLiteral("statement failed: database disk image is malformed (code 11)"), true);
                     });

// A full disk: told as one, with no backup offered (a backup brings no room).
CORVEL_RENDER_SCREEN("startup.database_disk_full", "A start stopped by a full disk, a backup in the folder",
                     [](RenderContext& ctx) {
                         showBox(ctx, true, QStringLiteral("/home/caisse/.local/share/Corvel POS/corvel_pos.db"),
                                 QStringLiteral("/home/caisse/Documents"),
                                 QStringLiteral("statement failed: database or disk is full (code 13)"));
                     });

// A support folder and a documents folder deep in a shared drive: paths far longer than a line.
CORVEL_RENDER_SCREEN("startup.database_damaged_long_paths", "A start stopped by a damaged database in deep folders",
                     [](RenderContext& ctx) {
                         showBox(ctx, false,
                                 QStringLiteral("/media/caisse/Stockage de la boutique/Postes de caisse/Caisse numéro "
                                                "2 du rez-de-chaussée/Corvel POS/corvel_pos.db"),
                                 QStringLiteral("/media/caisse/Stockage de la boutique/Documents partagés de "
                                                "l'équipe du magasin"));
                     });

// The same file found damaged while the till runs: the offer in the window, over the choice of the point of sale.
CORVEL_RENDER_SCREEN("startup.database_damaged_running", "A database found damaged while running, its backup offered",
                     [](RenderContext& ctx) {
                         static std::deque<std::unique_ptr<QTemporaryDir>> folders;
                         folders.push_back(std::make_unique<QTemporaryDir>());
                         const QString backups = DatabaseTabModel::backupFolderOf(folders.back()->path());
                         QDir().mkpath(backups);
                         QFile file(QDir(backups).filePath(QStringLiteral("corvel_pos_2026-02-28_18-05.db")));
                         file.open(QIODevice::WriteOnly);
                         file.setFileTime(QDateTime(QDate(2026, 2, 28), QTime(18, 5)),
                                          QFileDevice::FileModificationTime);
                         const DatabaseStartFailure failure(
                             QStringLiteral("/home/caisse/.local/share/Corvel POS/corvel_pos.db"), backups,
                             QStringLiteral("statement failed: database disk image is malformed (code 11)"));
                         auto* page = new QLabel();
                         page->setObjectName(QStringLiteral("salePage"));
                         ctx.nav->show(new Route(Route::Kind::Page, page));
                         const Translate tr = S::of(ctx.nav).translator();
                         ConfirmOptions options;
                         options.confirmLabel = failure.restoreLabel(tr);
                         options.danger = true;
                         confirmDialog(ctx.nav, failure.title(tr), failure.message(tr, true), options);
                     });

}  // namespace corvel
