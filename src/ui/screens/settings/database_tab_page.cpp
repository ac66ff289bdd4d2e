/*
 * Builds the database page and runs its actions as coroutines started from button clicks. Reload
 * asks the model for the figures and stores them in m_figures; showFigures then redraws the page
 * from them and from m_busy, the flag that disables Export and Wipe while either runs. Restore and
 * wipe ask first, let the model stage the change, reload, then offer to quit, as the next start
 * applies it. The page may be destroyed during a wait, so a task that touches it afterwards holds
 * a QPointer and tests it first.
 */
#include "ui/screens/settings/database_tab_page.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/app_exception.h"
#include "core/fmt.h"
#include "core/spawn.h"
#include "l10n/tr_context.h"
#include "platform/platform_paths.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "ui/controls/button_progress.h"
#include "ui/controls/buttons.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/flow_layout.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/settings/setting_row.h"
#include "ui/screens/settings/settings_section.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// takeAt passes ownership of the item to the caller, so both the widget and its item are deleted
// here. Taking index 0 until it gives null empties the layout but keeps the layout itself for the
// next fill.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

QLabel* smallLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", "caption");
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The wipe's question: the confirmation word must be typed. True only for the word, trimmed, in any case.
QCoro::Task<bool> askWipe(QWidget* context, QString word, int64_t unsent) {
    auto* card = new DialogCard(TrContext::tr(context, QStringLiteral("db.wipe_title")));
    card->setParent(Navigator::of(context));
    card->setDesignWidth(460);
    auto* text = new QLabel(TrContext::tr(context, QStringLiteral("db.wipe_text")), card);
    text->setWordWrap(true);
    card->body()->addWidget(text);
    // What becomes of the sales the server does not hold yet: sent first, or nothing is wiped.
    if (unsent > 0) {
        auto* warning = new QLabel(
            TrContext::tr(context, QStringLiteral("db.wipe_unsynced"), {{QStringLiteral("n"), qlonglong(unsent)}}),
            card);
        warning->setObjectName(QStringLiteral("wipeWarning"));
        warning->setWordWrap(true);
        warning->setStyleSheet(QStringLiteral("color: #DC2626; font-weight: 700;"));
        card->body()->addWidget(warning);
    }
    auto* prompt =
        new QLabel(TrContext::tr(context, QStringLiteral("db.wipe_type"), {{QStringLiteral("word"), word}}), card);
    prompt->setWordWrap(true);
    card->body()->addWidget(prompt);
    auto* field = new QLineEdit(card);
    field->setObjectName(QStringLiteral("wipeWord"));
    card->body()->addWidget(field);
    QPushButton* cancel = card->addButton(ButtonKind::Text, TrContext::tr(context, QStringLiteral("common.cancel")));
    QPushButton* confirm = card->addButton(ButtonKind::Filled, TrContext::tr(context, QStringLiteral("db.wipe")));
    confirm->setObjectName(QStringLiteral("confirmButton"));
    Buttons::setDanger(confirm, true);
    // Both buttons end the dialog through its route, which gives the answer to the push waiting
    // below. The route is looked up at the click, because it is only made after the buttons are
    // wired.
    auto finish = [card](bool yes) {
        if (Route* route = Route::of(card)) {
            route->finish(yes);
        }
    };
    QObject::connect(cancel, &QPushButton::clicked, card, [finish] { finish(false); });
    // Confirm closes the dialog whatever was typed: a wrong word answers false, just like Cancel.
    // Both sides are put in capitals, so " abc " matches the word "Abc".
    QObject::connect(confirm, &QPushButton::clicked, card,
                     [finish, field, word] { finish(field->text().trimmed().toUpper() == word.toUpper()); });
    Navigator* nav = Navigator::of(context);
    if (!nav) {
        // Without a navigator the card was given no parent, so nothing else would delete it; the
        // question then counts as refused.
        delete card;
        co_return false;
    }
    auto* route = new Route(Route::Kind::Dialog, card, false);
    route->setInitialFocus(field);
    const QVariant answer = co_await nav->push(route);
    co_return answer.toBool();
}

}  // namespace

// Lays out two sections, the database and its backups, then starts the first reload. The widgets
// start without figures; those whose content changes are kept as members for showFigures, while
// the others are fixed here.
DatabaseTabPage::DatabaseTabPage(SettingsEnv env, QWidget* parent) : SettingsPage(std::move(env), parent) {
    AppServices& services = this->env().context->services();
    QString documents = this->env().hooks.documentsDir;
    if (documents.isEmpty()) {
        documents = PlatformPaths::system().documentsDir();
    }
    m_model = std::make_unique<DatabaseTabModel>(services.store(), services.clock(), services.supportPath(), documents);
    const Theme& theme = Theme::of(parent);

    SettingsSection* first = addSection(QStringLiteral("db.title"));
    auto* where = new QWidget(first);
    auto* whereLayout = new QVBoxLayout(where);
    whereLayout->setContentsMargins(0, 0, 0, 0);
    // A path reads left to right in every language.
    m_path = new QLabel(QChar(0x2066) + m_model->databasePath() + QChar(0x2069), where);
    m_path->setObjectName(QStringLiteral("databasePath"));
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setWordWrap(true);
    m_size = smallLabel(QString(), where);
    m_size->setObjectName(QStringLiteral("databaseSize"));
    whereLayout->addWidget(m_path);
    whereLayout->addWidget(m_size);
    first->add(where);
    // The counts and the keys go on to a new line where a large zoom leaves the page too narrow for them.
    m_chips = new QWidget(first);
    new FlowLayout(m_chips, theme.px(8));
    first->add(m_chips);
    m_unsent = new QLabel(first);
    m_unsent->setObjectName(QStringLiteral("unsentLine"));
    m_unsent->setWordWrap(true);
    m_unsent->setStyleSheet(QStringLiteral("color: #EA580C; font-weight: 600;"));
    first->add(m_unsent);
    m_pending = new QWidget(first);
    m_pending->setObjectName(QStringLiteral("pendingLine"));
    auto* pending = new QHBoxLayout(m_pending);
    pending->setContentsMargins(0, 0, 0, 0);
    auto* pendingIcon = new QLabel(m_pending);
    pendingIcon->setPixmap(IconSet::pixmap(Icon::Restore, QColor(0xFFEA580Cu), theme.px(20), devicePixelRatioF()));
    pending->addWidget(pendingIcon);
    auto* pendingText = new QLabel(t(QStringLiteral("db.restore_pending")), m_pending);
    pendingText->setStyleSheet(QStringLiteral("color: #EA580C; font-weight: 600;"));
    pendingText->setWordWrap(true);
    pending->addWidget(pendingText, 1);
    QPushButton* cancel = Buttons::outlined(t(QStringLiteral("common.cancel")), m_pending);
    cancel->setObjectName(QStringLiteral("cancelPending"));
    pending->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, [this] { run(cancelPending(), QStringLiteral("Cancel restore")); });
    first->add(m_pending);

    SettingsSection* second = addSection(QStringLiteral("db.backups"));
    second->add(smallLabel(t(QStringLiteral("db.backups_help")), second));
    auto* buttons = new QWidget(second);
    buttons->setObjectName(QStringLiteral("backupKeys"));
    auto* buttonRow = new FlowLayout(buttons, theme.px(8));
    m_export = Buttons::filled(t(QStringLiteral("db.export")), buttons);
    m_export->setObjectName(QStringLiteral("exportButton"));
    m_exportProgress = new ButtonProgress(m_export);
    QPushButton* open = Buttons::outlined(t(QStringLiteral("db.open_folder")), buttons);
    open->setObjectName(QStringLiteral("openFolder"));
    QPushButton* refresh = Buttons::text(t(QStringLiteral("screens.refresh")), buttons);
    refresh->setObjectName(QStringLiteral("refreshBackups"));
    buttonRow->addWidget(m_export);
    buttonRow->addWidget(open);
    buttonRow->addWidget(refresh);
    second->add(buttons);
    connect(m_export, &QPushButton::clicked, this, [this] { run(exportNow(), QStringLiteral("Database export")); });
    connect(open, &QPushButton::clicked, this, [this] {
        // The folder is empty until the first reload has come back; until then the click does
        // nothing.
        if (!m_figures.backupDir.isEmpty()) {
            // Detached, so the opened program is not tied to this one's life. The path goes as one
            // list element, so the space in the folder's name does not split it.
            QProcess::startDetached(QStringLiteral("xdg-open"), {m_figures.backupDir});
        }
    });
    connect(refresh, &QPushButton::clicked, this, [this] { run(reload(), QStringLiteral("Database refresh")); });
    m_folder = smallLabel(QString(), second);
    m_folder->setObjectName(QStringLiteral("backupFolder"));
    second->add(m_folder);
    m_wipe = Buttons::filled(t(QStringLiteral("db.wipe")), second);
    m_wipe->setObjectName(QStringLiteral("wipeButton"));
    Buttons::setDanger(m_wipe, true);
    auto* wipeRow = new QWidget(second);
    auto* wipeLayout = new QHBoxLayout(wipeRow);
    wipeLayout->setContentsMargins(0, 0, 0, 0);
    wipeLayout->addWidget(m_wipe);
    wipeLayout->addStretch(1);
    second->add(wipeRow);
    connect(m_wipe, &QPushButton::clicked, this, [this] { run(wipe(), QStringLiteral("Database wipe")); });
    second->addDivider();
    m_backups = new QWidget(second);
    m_backups->setObjectName(QStringLiteral("backupList"));
    auto* list = new QVBoxLayout(m_backups);
    list->setContentsMargins(0, 0, 0, 0);
    second->add(m_backups);

    // The areas with buttons to press; showEvent gives them to the route so that toasts keep clear
    // of them.
    m_actions = {m_pending, buttons, wipeRow, m_backups};

    // A refresh of the page redraws the figures already held; only reload asks the model for new
    // ones.
    onRefresh([this] { showFigures(); });
    run(reload(), QStringLiteral("Database refresh"));
}

void DatabaseTabPage::showEvent(QShowEvent* event) {
    SettingsPage::showEvent(event);
    if (Route* route = Route::of(this)) {
        route->setToastClearOf(m_actions);
    }
}

DatabaseTabPage::~DatabaseTabPage() = default;

// Takes the task over and hands it to spawn with a label and the logger. The page's buttons start
// their tasks here because a click's slot cannot wait for a coroutine.
void DatabaseTabPage::run(QCoro::Task<void> task, const QString& label) {
    spawn(std::move(task), label, env().context->services().logger());
}

QCoro::Task<void> DatabaseTabPage::reload() {
    QPointer<DatabaseTabPage> self = this;
    // Received in a local first: m_figures belongs to the page, which may be gone by now. If the
    // model raises, the old figures stay on screen.
    const DatabaseTabModel::Figures figures = co_await m_model->refresh();
    if (!self) {
        co_return;
    }
    m_figures = figures;
    showFigures();
}

// Redraws what varies from m_figures and m_busy, without waiting, so it also works before the
// first figures exist. The size on disk is the one value read afresh.
void DatabaseTabPage::showFigures() {
    m_size->setText(DatabaseTabModel::sizeText(DatabaseTabModel::databaseBytes(m_model->databasePath())));
    clearLayout(m_chips->layout());
    for (const auto& [table, count] : m_figures.counts) {
        // The kv table gets no chip. The others take their label from a text key made of the
        // table's name, so a table added to the counts needs its text: orders uses
        // db.table_orders.
        if (table == QStringLiteral("kv")) {
            continue;
        }
        auto* chip = new QLabel(t(QStringLiteral("db.table_") + table) + QStringLiteral(" : ") + QString::number(count),
                                m_chips);
        chip->setProperty("role", "chip");
        chip->setStyleSheet(QStringLiteral("border: 1px solid palette(mid); border-radius: 12px; padding: 3px 10px;"));
        m_chips->layout()->addWidget(chip);
    }
    m_unsent->setVisible(m_figures.unsent > 0);
    m_unsent->setText(t(QStringLiteral("db.unsynced"), {{QStringLiteral("n"), qlonglong(m_figures.unsent)}}));
    m_pending->setVisible(m_figures.pending);
    if (!m_busy) {
        m_export->setText(t(QStringLiteral("db.export")));
    }
    // A wipe sets m_busy too, so the Export button shows progress during both, and neither can be
    // started on top of the other.
    m_exportProgress->setBusy(m_busy);
    m_export->setEnabled(!m_busy);
    m_wipe->setEnabled(!m_busy);
    m_folder->setText(QChar(0x2066) + m_figures.backupDir + QChar(0x2069));

    clearLayout(m_backups->layout());
    if (m_figures.backups.empty()) {
        m_backups->layout()->addWidget(smallLabel(t(QStringLiteral("db.no_backup")), m_backups));
    }
    for (const DatabaseTabModel::Backup& backup : m_figures.backups) {
        auto* row = new SettingRow(
            backup.fileName,
            Fmt::dateTime(backup.taken) + QStringLiteral(" · ") + DatabaseTabModel::sizeText(backup.size), m_backups);
        row->setObjectName(QStringLiteral("backup"));
        QPushButton* restoreButton = Buttons::outlined(t(QStringLiteral("db.restore")), row);
        restoreButton->setObjectName(QStringLiteral("restoreButton"));
        row->setTrailing(restoreButton);
        // The path is copied into the slot: backup refers into m_figures, which the next reload
        // replaces.
        connect(restoreButton, &QPushButton::clicked, this,
                [this, path = backup.path] { run(restore(path), QStringLiteral("Database restore")); });
        m_backups->layout()->addWidget(row);
    }
}

QCoro::Task<void> DatabaseTabPage::exportNow() {
    QPointer<DatabaseTabPage> self = this;
    // Set and drawn before the wait, so a second click cannot start another export while this one
    // writes.
    m_busy = true;
    showFigures();
    const DatabaseTabModel::Export result = co_await m_model->exportBackup();
    if (!self) {
        co_return;
    }
    if (result.file) {
        showToast(this, t(QStringLiteral("db.exported"), {{QStringLiteral("file"), *result.file}}));
    } else {
        showToast(this, t(QStringLiteral("db.export_failed")) + QLatin1Char('\n') + result.error, true);
    }
    // Cleared before the reload, whose redraw reads it to enable the buttons again.
    m_busy = false;
    co_await reload();
}

// Prepares, asks, then commits, so nothing is staged before the yes. The path comes by value
// because the coroutine may outlive the row whose button started it: a redraw deletes the rows.
QCoro::Task<void> DatabaseTabPage::restore(QString backupFile) {
    QPointer<DatabaseTabPage> self = this;
    // The file is copied once and that copy checked: what the next start applies is what was checked here.
    RestoreCheck check;
    std::exception_ptr failure;
    try {
        check = co_await m_model->prepareRestore(backupFile);
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before the failure is looked at, since both the logging and the toast go through the
    // page.
    if (!self) {
        co_return;
    }
    if (failure) {
        // The cashier gets one sentence naming the kind of fault; SQLite's and the checker's details go to the log.
        env().context->services().logger().warning(QStringLiteral("Restore refused: ") + errorText(failure));
        showToast(this, t(DatabaseTabModel::refusalKey(failure)), true);
        co_return;
    }
    TextParams params{{QStringLiteral("file"), QFileInfo(backupFile).fileName()}};
    // Each table gets a parameter even when the backup does not count it: with 120 products and 8
    // partners listed and no orders, the text receives 120, 8 and 0.
    for (const char* table : {"products", "partners", "orders"}) {
        int64_t n = 0;
        for (const auto& [name, count] : check.counts) {
            if (name == QLatin1String(table)) {
                n = count;
            }
        }
        params.emplace_back(QString::fromLatin1(table), qlonglong(n));
    }
    QString message = t(QStringLiteral("db.restore_confirm"), params);
    // Another workstation's backup is told before anything is staged.
    const QString owner = DatabaseTabModel::ownerWarning(check, texts().translator());
    if (!owner.isEmpty()) {
        message += QStringLiteral("\n\n") + owner;
    }
    // The restore replaces the database that holds these sales, so the question names their
    // number, as of the last reload.
    if (m_figures.unsent > 0) {
        message += QStringLiteral("\n\n") + t(QStringLiteral("db.restore_unsynced_warning"),
                                              {{QStringLiteral("n"), qlonglong(m_figures.unsent)}});
    }
    // Every argument is made before its wait: GCC 12 may destroy a temporary inside a co_await expression twice,
    // and a text shared with the text table would then be freed under it.
    const QString title = t(QStringLiteral("db.restore_title"));
    ConfirmOptions confirmOptions;
    confirmOptions.danger = true;
    const bool confirmed = co_await confirmDialog(this, title, message, confirmOptions);
    if (!self) {
        co_return;
    }
    if (!confirmed) {
        // The prepared copy already lies beside the database, so a no has to discard it.
        m_model->discardRestore();
        co_return;
    }
    try {
        // Once this succeeds, the next start applies the copy. A failure is logged with its
        // details and told in one sentence, and no restart is offered.
        m_model->commitRestore();
    } catch (const std::exception& error) {
        env().context->services().logger().warning(QStringLiteral("Restore not staged: ") +
                                                   QString::fromUtf8(error.what()));
        showToast(this, t(QStringLiteral("db.refused_disk")), true);
        co_return;
    }
    // Brings up the pending line, with its Cancel button, before the restart question: answering
    // no there leaves the restore staged.
    co_await reload();
    if (!self) {
        co_return;
    }
    const QString restartTitle = t(QStringLiteral("db.restart_title"));
    const QString restartText = t(QStringLiteral("db.restart_text"));
    ConfirmOptions quitOptions;
    quitOptions.confirmLabel = t(QStringLiteral("db.quit_now"));
    const bool quitNow = co_await confirmDialog(this, restartTitle, restartText, quitOptions);
    if (self && quitNow) {
        quit();
    }
}

QCoro::Task<void> DatabaseTabPage::wipe() {
    QPointer<DatabaseTabPage> self = this;
    const QString word = t(QStringLiteral("db.wipe_word"));
    // Used only for the warning in the dialog; the model counts again before it decides.
    const int64_t unsent = m_figures.unsent;
    const bool yes = co_await askWipe(this, word, unsent);
    if (!self || !yes) {
        co_return;
    }
    m_busy = true;
    showFigures();
    // Fetched before the wait, while the page is sure to exist; the model itself watches whether
    // the controller lives on.
    AppController* appController = &controller();
    // Named before the wait: a lambda made inside a co_await's expression is destroyed twice by this compiler, and
    // its copy of the page's guard with it (the page's shared count was freed while the page lived: the settings
    // aborted when they closed).
    std::function<void(const DatabaseTabModel::Export&)> told = [self](const DatabaseTabModel::Export& backup) {
        // The model calls this in the middle of its wipe, which goes on without the page; the
        // toast is then left out.
        if (!self) {
            return;
        }
        if (backup.file) {
            showToast(self,
                      TrContext::tr(self, QStringLiteral("db.exported"), {{QStringLiteral("file"), *backup.file}}));
        } else {
            showToast(self, TrContext::tr(self, QStringLiteral("db.export_failed")) + QLatin1Char('\n') + backup.error,
                      true);
        }
    };
    DatabaseTabModel::Wiped wiped;
    try {
        wiped = co_await m_model->wipe(appController, std::move(told));
    } catch (...) {
        // Left as failed: the result is only set once the wipe has decided.
    }
    if (!self) {
        co_return;
    }
    // Cleared on every path: Export and Wipe must never stay disabled after a failure.
    m_busy = false;
    const DatabaseTabModel::WipeResult result = wiped.result;
    if (result == DatabaseTabModel::WipeResult::refusedUnsent) {
        // This count was taken after the try to send: with 5 announced in the dialog and 3 sent
        // since, the message says 2.
        showToast(this, t(QStringLiteral("db.wipe_refused_unsent"), {{QStringLiteral("n"), qlonglong(wiped.unsent)}}),
                  true);
    } else if (result == DatabaseTabModel::WipeResult::failed) {
        showToast(this, t(QStringLiteral("db.wipe_failed")), true);
    }
    co_await reload();
    // Only a staged wipe needs a restart; a refused or failed one ends here, its toast already
    // shown.
    if (!self || result != DatabaseTabModel::WipeResult::staged) {
        co_return;
    }
    const QString restartTitle = t(QStringLiteral("db.restart_title"));
    const QString restartText = t(QStringLiteral("db.wipe_restart"));
    ConfirmOptions quitOptions;
    quitOptions.confirmLabel = t(QStringLiteral("db.quit_now"));
    const bool quitNow = co_await confirmDialog(this, restartTitle, restartText, quitOptions);
    if (self && quitNow) {
        quit();
    }
}

// The model drops the staged change at once, without a wait; the reload then hides the pending
// line. If the dropping raises, the reload is not reached.
QCoro::Task<void> DatabaseTabPage::cancelPending() {
    m_model->cancelPending();
    co_await reload();
}

void DatabaseTabPage::quit() {
    // A hook replaces the plain exit. Otherwise exit(0) tells the event loop to end, and the call
    // itself returns.
    if (env().hooks.quit) {
        env().hooks.quit();
    } else {
        QCoreApplication::exit(0);
    }
}

}  // namespace corvel
