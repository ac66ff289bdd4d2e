/*
 * Lays out the point-of-sale settings page and connects its controls to the settings, the hooks
 * and the application controller. The constructor adds the sections once, in display order; later
 * changes reach the widgets through the callbacks given to onRefresh, several of which read a
 * newly computed PosTabModel::View. Plain options give addSwitch or addChoice a reader and a
 * function that builds the change, while automatic synchronisation and loyalty pass an action
 * instead, because more work follows their save. Asynchronous work is started with spawn, and what
 * may end after the page is gone checks a QPointer before showing a message.
 */
#include "ui/screens/settings/pos_tab_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "core/scan_sounds.h"
#include "core/spawn.h"
#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "ui/controls/buttons.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/screens/settings/setting_row.h"
#include "ui/screens/settings/settings_navigation.h"
#include "ui/screens/settings/settings_section.h"
#include "ui/screens/settings/settings_slider.h"
#include "ui/screens/settings/toggle_switch.h"
#include "ui/theme/theme.h"

namespace corvel {

PosTabPage::PosTabPage(SettingsEnv env, QWidget* parent) : SettingsPage(std::move(env), parent) {
    buildSelectedPos();
    buildWorkstation();
    buildScanner();
    buildSync();
    buildStock();
    buildNomenclature();
    buildLoyalty();
    buildCashierTools();
    auto* taxes = addSection(QStringLiteral("settings.taxes_section"));
    // The first function reads the value to show and the second turns the new position into a
    // change that names this one field. The other plain options of the page follow the same
    // pattern.
    addSwitch(
        taxes, QStringLiteral("settings.show_taxes"), QStringLiteral("settings.show_taxes_help"),
        [](const AppSettings& s) { return s.showTaxes(); },
        [](bool on) { return AppSettings::Changes{.showTaxes = on}; });
    buildSaleOrders();
}

// Computes the whole view at each call, so every refresh callback sees the state of that moment
// and none depends on another having run first.
PosTabModel::View PosTabPage::view() const {
    return PosTabModel::view(settings(), appState(), env().hooks, texts());
}

void PosTabPage::buildSelectedPos() {
    // Decided once, at construction: a page built before the bootstrap is loaded has no such
    // section, and a later refresh does not add it.
    if (!appState().boot()) {
        return;
    }
    auto* section = addSection(QStringLiteral("settings.selected_pos"));
    // Title and help start empty; the refresh callback takes them from the loaded point of sale.
    SettingRow* row = addRow(section, QString(), QString());
    auto* change = Buttons::outlined(t(QStringLiteral("config.change")));
    change->setObjectName(QStringLiteral("changePointOfSale"));
    // The wrapper with its trailing stretch keeps the button at its natural width instead of
    // letting it fill the row.
    auto* line = new QWidget();
    auto* lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->addWidget(change);
    lineLayout->addStretch(1);
    row->addBelow(line);
    connect(change, &QPushButton::clicked, this, &PosTabPage::changePointOfSale);
    onRefresh([this, row, change] {
        const PosTabModel::View v = view();
        row->setTitle(v.posTitle);
        row->setHelp(v.posLines);
        change->setVisible(v.showChangePos);
    });
}

// The field is filled once and has no refresh callback, so a save cannot replace the text while
// someone types. Typing "Till " saves "Till" but leaves the blank in place, and "Till 2" can
// follow.
void PosTabPage::buildWorkstation() {
    auto* section = addSection(QStringLiteral("settings.workstation"));
    SettingRow* row =
        addRow(section, t(QStringLiteral("settings.terminal_name")), t(QStringLiteral("settings.terminal_name_help")));
    auto* field = new QLineEdit(settings().terminalName());
    field->setObjectName(QStringLiteral("terminalName"));
    field->setAccessibleName(row->title());
    field->setMinimumWidth(Theme::of(this).px(240));
    row->setTrailing(field);
    // The field keeps what is typed; the setting gets it without the blanks around it.
    const auto save = [writer = env().writer, field] { writer.start({.terminalName = field->text().trimmed()}); };
    // textEdited comes from the user's typing and not from setText(), so the initial value causes
    // no save. Each edit starts a write, and Enter starts one more with the same text.
    connect(field, &QLineEdit::textEdited, this, save);
    connect(field, &QLineEdit::returnPressed, this, save);
}

// While the handle is held, the label alone follows it and the write waits for the release.
// Changes without a held handle, such as the arrow keys, are saved at once.
void PosTabPage::buildScanner() {
    auto* section = addSection(QStringLiteral("settings.scanner"));
    SettingRow* row = addRow(section, t(QStringLiteral("settings.scanner_delay")), QString());
    auto* value = new QLabel();
    value->setProperty("role", "body");
    // A number with its unit reads left to right in every language.
    value->setLayoutDirection(Qt::LeftToRight);
    row->setTrailing(value);
    auto* slider = new SettingsSlider();
    slider->setObjectName(QStringLiteral("scannerDelay"));
    slider->setRange(PosTabModel::kScannerMinMs, PosTabModel::kScannerMaxMs);
    slider->setSingleStep(PosTabModel::kScannerStepMs);
    slider->setPageStep(PosTabModel::kScannerStepMs);
    slider->setTickInterval(PosTabModel::kScannerStepMs);
    slider->setAccessibleName(row->title());
    row->addBelow(slider);
    const auto label = [](int64_t ms) { return QString::number(ms) + QStringLiteral(" ms"); };
    connect(slider, &QSlider::valueChanged, this, [this, slider, value, label](int raw) {
        // Dragging can stop between two steps, so the raw value is rounded first: at 47 the label
        // reads 50 ms and 50 is what gets saved.
        const int64_t ms = PosTabModel::scannerDelayOf(raw);
        value->setText(label(ms));
        // The comparison spares a write when rounding leads back to the stored delay, as a move
        // from 50 to 52 does.
        if (!slider->isSliderDown() && ms != settings().scannerMaxDelayMs()) {
            env().writer.start({.scannerMaxDelayMs = ms});
        }
    });
    // The last valueChanged of a drag came while the handle was still down and saved nothing, so
    // the release has to do it.
    connect(slider, &QSlider::sliderReleased, this, [this, slider] {
        const int64_t ms = PosTabModel::scannerDelayOf(slider->value());
        if (ms != settings().scannerMaxDelayMs()) {
            env().writer.start({.scannerMaxDelayMs = ms});
        }
    });
    onRefresh([this, slider, value, label] {
        // A refresh can come from another change in the middle of a drag; setting the value then
        // would pull the handle away from the user.
        if (slider->isSliderDown()) {
            return;
        }
        // Without the blocker, setValue() would run the handler above. If the setting held 200,
        // the slider would stop at 150 and that 150 would be saved merely because the page was
        // shown.
        const QSignalBlocker blocker(slider);
        slider->setValue(PosTabModel::scannerSliderValue(settings().scannerMaxDelayMs()));
        // Set directly because the blocked signal does not update the label. It shows the stored
        // delay itself, not the slider's limited position.
        value->setText(label(settings().scannerMaxDelayMs()));
    });
    // The choices are built from the settings because the stored length takes part in them. The
    // value is wrapped as qlonglong, the type the choices hold, so that the two can match.
    addChoice(
        section, QStringLiteral("settings.scanner_min_length"), QString(),
        [](const AppSettings& s) { return PosTabModel::scannerMinLengths(s.scannerMinLength()); },
        [](const AppSettings& s) { return QVariant(qlonglong(s.scannerMinLength())); },
        [](const QVariant& v) { return AppSettings::Changes{.scannerMinLength = v.toLongLong()}; });
    addSwitch(
        section, QStringLiteral("settings.merge_lines"), QStringLiteral("settings.merge_lines_help"),
        [](const AppSettings& s) { return s.mergeIdenticalLines(); },
        [](bool on) { return AppSettings::Changes{.mergeIdenticalLines = on}; });
    addSwitch(
        section, QStringLiteral("settings.search_as_you_type"), QString(),
        [](const AppSettings& s) { return s.searchAsYouType(); },
        [](bool on) { return AppSettings::Changes{.searchAsYouType = on}; });
}

void PosTabPage::buildSync() {
    auto* section = addSection(QStringLiteral("settings.sync"));
    // The change function is left empty and an action is given instead: the timer has to restart
    // after the save, and setAutoSync does both in that order.
    addChoice(
        section, QStringLiteral("settings.auto_sync"), QString(),
        [this](const AppSettings& s) { return PosTabModel::autoSyncChoices(s.autoSyncMinutes(), texts()); },
        [](const AppSettings& s) { return QVariant(qlonglong(s.autoSyncMinutes())); }, {},
        [this](const QVariant& v) {
            spawn(PosTabModel::setAutoSync(env().writer, controller(), v.toLongLong()),
                  QStringLiteral("Automatic synchronization setting"), env().context->services().logger());
        });
    addSwitch(
        section, QStringLiteral("settings.sync_on_login"), QStringLiteral("settings.sync_on_login_help"),
        [](const AppSettings& s) { return s.syncOnLogin(); },
        [](bool on) { return AppSettings::Changes{.syncOnLogin = on}; });
    SettingRow* last = addRow(section, t(QStringLiteral("settings.last_sync")), QString());
    auto* buttons = new QWidget();
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    auto* sync = Buttons::outlined(t(QStringLiteral("menu.sync")));
    sync->setObjectName(QStringLiteral("syncNow"));
    auto* full = Buttons::outlined(t(QStringLiteral("settings.full_sync")));
    full->setObjectName(QStringLiteral("fullSync"));
    buttonsLayout->addWidget(sync);
    buttonsLayout->addWidget(full);
    buttonsLayout->addStretch(1);
    // Both buttons and the bar go below the same row, under the time of the last synchronisation.
    last->addBelow(buttons);
    auto* progress = new QProgressBar();
    progress->setObjectName(QStringLiteral("syncProgress"));
    progress->setTextVisible(false);
    progress->setMaximumHeight(Theme::of(this).px(6));
    last->addBelow(progress);
    connect(sync, &QPushButton::clicked, this, [this] { runSync(false); });
    connect(full, &QPushButton::clicked, this, [this] { runSync(true); });
    // One view serves all the widgets of the row, so the time, the buttons and the bar describe
    // the same moment.
    onRefresh([this, last, sync, full, progress] {
        const PosTabModel::View v = view();
        last->setHelp(v.lastSync);
        sync->setEnabled(v.syncEnabled);
        full->setEnabled(v.syncEnabled);
        progress->setVisible(v.progress != PosTabModel::Progress::none);
        if (v.progress == PosTabModel::Progress::indeterminate) {
            // A range from 0 to 0 is how QProgressBar shows a busy indicator without a percentage.
            progress->setRange(0, 0);
        } else {
            // The bar takes whole numbers, so the fraction is scaled: 0.25 becomes 250 of 1000.
            // The range is set each time because the previous refresh may have left it at 0 to 0.
            progress->setRange(0, 1000);
            progress->setValue(static_cast<int>(v.progressValue * 1000));
        }
    });
}

void PosTabPage::buildStock() {
    auto* section = addSection(QStringLiteral("settings.stock"));
    addSwitch(
        section, QStringLiteral("settings.stock_display"), QString(),
        [](const AppSettings& s) { return s.stockDisplay(); },
        [](bool on) { return AppSettings::Changes{.stockDisplay = on}; });
    addSwitch(
        section, QStringLiteral("settings.block_out_of_stock"), QStringLiteral("settings.block_out_of_stock_help"),
        [](const AppSettings& s) { return s.blockOutOfStock(); },
        [](bool on) { return AppSettings::Changes{.blockOutOfStock = on}; });
    addSwitch(
        section, QStringLiteral("settings.low_stock_warning"), QStringLiteral("settings.low_stock_warning_help"),
        [](const AppSettings& s) { return s.lowStockWarning(); },
        [](bool on) { return AppSettings::Changes{.lowStockWarning = on}; });
    ToggleSwitch* sounds = addSwitch(
        section, QStringLiteral("settings.scan_sounds"), QStringLiteral("settings.scan_sounds_help"),
        [](const AppSettings& s) { return s.scanSounds(); },
        [](bool on) { return AppSettings::Changes{.scanSounds = on}; });
    auto* test = Buttons::text(t(QStringLiteral("settings.scan_sounds_test")));
    test->setObjectName(QStringLiteral("soundTest"));
    test->setToolTip(test->text());
    // The cast relies on the switch being a direct child of its SettingRow. static_cast does not
    // check this, so a container placed between them would break this line and the other sections
    // that reach their row in the same way.
    static_cast<SettingRow*>(sounds->parentWidget())->setTrailing(test);
    connect(test, &QPushButton::clicked, this, &PosTabPage::testSounds);
}

// The row is created with empty texts and filled on refresh, so a nomenclature that changes later
// shows up without rebuilding the page. Without one, the title says so and the rules are empty.
void PosTabPage::buildNomenclature() {
    auto* section = addSection(QStringLiteral("settings.nomenclature"));
    SettingRow* row = addRow(section, QString(), QString());
    row->setSelectable(true);
    onRefresh([this, row] {
        const PosTabModel::View v = view();
        row->setTitle(v.nomenclatureTitle);
        row->setHelp(v.nomenclatureRules);
    });
}

void PosTabPage::buildLoyalty() {
    auto* section = addSection(QStringLiteral("loyalty.title"));
    // The change function is empty because setLoyalty saves the switch itself and must finish that
    // before the cart is recomputed.
    ToggleSwitch* toggle = addSwitch(
        section, QStringLiteral("loyalty.enable"), QStringLiteral("loyalty.enable_help"),
        [](const AppSettings& s) { return s.loyaltyEnabled(); }, {},
        [this](bool on) {
            spawn(PosTabModel::setLoyalty(env().writer, env().hooks, on), QStringLiteral("Loyalty setting"),
                  env().context->services().logger());
        });
    auto* row = static_cast<SettingRow*>(toggle->parentWidget());
    onRefresh([this, row] {
        const QString status = view().loyaltyStatus;
        const QString help = t(QStringLiteral("loyalty.enable_help"));
        // The text is put together from the translated help each time, not added to what the row
        // already shows, so the status line is replaced and does not pile up.
        row->setHelp(status.isEmpty() ? help : help + QLatin1Char('\n') + status);
    });
}

void PosTabPage::buildCashierTools() {
    auto* section = addSection(QStringLiteral("settings.cashier_tools"));
    addSwitch(
        section, QStringLiteral("settings.numpad_qty"), QStringLiteral("settings.numpad_qty_help"),
        [](const AppSettings& s) { return s.numpadQty(); },
        [](bool on) { return AppSettings::Changes{.numpadQty = on}; });
    // The modes are fixed, so the settings passed to the first function are not used; texts() is
    // read when the choices are asked for.
    addChoice(
        section, QStringLiteral("report.setting"), QStringLiteral("report.setting_help"),
        [this](const AppSettings&) { return PosTabModel::sessionReportChoices(texts()); },
        [](const AppSettings& s) { return QVariant(s.sessionReport()); },
        [](const QVariant& v) { return AppSettings::Changes{.sessionReport = v.toString()}; });
    addSwitch(
        section, QStringLiteral("cost.setting"), QStringLiteral("cost.setting_help"),
        [](const AppSettings& s) { return s.showCost(); },
        [](bool on) { return AppSettings::Changes{.showCost = on}; });
    addSwitch(
        section, QStringLiteral("settings.card_slips"), QStringLiteral("settings.card_slips_help"),
        [](const AppSettings& s) { return s.cardSlips(); },
        [](bool on) { return AppSettings::Changes{.cardSlips = on}; });
    addSwitch(
        section, QStringLiteral("settings.last_sale_reprint"), QStringLiteral("settings.last_sale_reprint_help"),
        [](const AppSettings& s) { return s.lastSaleReprint(); },
        [](bool on) { return AppSettings::Changes{.lastSaleReprint = on}; });
    ToggleSwitch* create = addSwitch(
        section, QStringLiteral("settings.product_create"), QStringLiteral("settings.product_create_help"),
        [](const AppSettings& s) { return s.productCreate(); },
        [](bool on) { return AppSettings::Changes{.productCreate = on}; });
    auto* row = static_cast<SettingRow*>(create->parentWidget());
    // The note appears when the point of sale does not allow creating products. It only adds a
    // line to the help; this callback leaves the switch itself enabled.
    onRefresh([this, row] {
        const QString note = view().productCreateNote;
        const QString help = t(QStringLiteral("settings.product_create_help"));
        row->setHelp(note.isEmpty() ? help : help + QLatin1Char('\n') + note);
    });
}

// The first switch governs the default mode and the printing option below it. The proforma switch
// does not depend on it.
void PosTabPage::buildSaleOrders() {
    auto* section = addSection(QStringLiteral("so.section"));
    ToggleSwitch* enable = addSwitch(
        section, QStringLiteral("so.enable"), QStringLiteral("so.enable_help"),
        [](const AppSettings& s) { return s.saleOrders(); },
        [](bool on) { return AppSettings::Changes{.saleOrders = on}; });
    auto* enableRow = static_cast<SettingRow*>(enable->parentWidget());
    QComboBox* mode = addChoice(
        section, QStringLiteral("so.default_mode"), QString(),
        [this](const AppSettings&) { return PosTabModel::saleOrderModes(texts()); },
        [](const AppSettings& s) { return QVariant(s.saleOrderMode()); },
        [](const QVariant& v) { return AppSettings::Changes{.saleOrderMode = v.toString()}; });
    mode->setObjectName(QStringLiteral("saleOrderMode"));
    ToggleSwitch* print = addSwitch(
        section, QStringLiteral("so.print"), QString(), [](const AppSettings& s) { return s.saleOrderPrint(); },
        [](bool on) { return AppSettings::Changes{.saleOrderPrint = on}; });
    print->setObjectName(QStringLiteral("saleOrderPrint"));
    addSwitch(
        section, QStringLiteral("proforma.enable"), QStringLiteral("proforma.enable_help"),
        [](const AppSettings& s) { return s.proforma(); },
        [](bool on) { return AppSettings::Changes{.proforma = on}; });
    onRefresh([this, enableRow, mode, print] {
        const PosTabModel::View v = view();
        const QString help = t(QStringLiteral("so.enable_help"));
        enableRow->setHelp(v.saleOrdersNote.isEmpty() ? help : help + QLatin1Char('\n') + v.saleOrdersNote);
        // Disabling the parent row also disables its children, so the caption and the control
        // change together.
        mode->parentWidget()->setEnabled(v.saleOrderOptionsEnabled);
        print->parentWidget()->setEnabled(v.saleOrderOptionsEnabled);
    });
}

void PosTabPage::changePointOfSale() {
    // Everything the task needs is taken from the page before the pages are closed, since this
    // page may be one of them. After closePagesAboveFirst() nothing here reads a member any more.
    Navigator* nav = Navigator::of(this);
    AppContext* context = env().context;
    closePagesAboveFirst(nav);
    // The lambda captures nothing and gets its data as parameters: parameters are kept in the
    // coroutine's frame, while captures would live in the temporary lambda, gone once this
    // statement ends.
    spawn(
        [](AppContext* context, QPointer<Navigator> nav) -> QCoro::Task<void> {
            const auto failure = co_await PosTabModel::changePointOfSale(context->appController());
            // The navigator may have been destroyed during the wait, and then the failure has no
            // place to be shown. Success needs no message here.
            if (failure && nav) {
                showToast(nav, TrContext::trError(nav, *failure), true);
            }
        }(context, nav),
        QStringLiteral("Change of point of sale"), context->services().logger());
}

void PosTabPage::runSync(bool full) {
    // The synchronisation can outlast the page, so the task holds a pointer that turns null when
    // the page is destroyed.
    QPointer<PosTabPage> self = this;
    spawn(
        [](QPointer<PosTabPage> self, AppController* controller, bool full) -> QCoro::Task<void> {
            const auto failure = co_await PosTabModel::runSync(*controller, full);
            // Checked after the wait and for both outcomes: a user who has left the page gets no
            // message from it, neither for success nor for failure.
            if (!self || !self->isVisible()) {
                co_return;
            }
            if (failure) {
                showToast(self, TrContext::trError(self, *failure), true);
            } else {
                showToast(self, TrContext::tr(self, QStringLiteral("notice.sync_done")));
            }
        }(self, &controller(), full),
        QStringLiteral("Manual synchronization"), env().context->services().logger());
}

// Plays the success sound, then the error sound, through the hook when one is set and otherwise
// through the application's own sounds.
void PosTabPage::testSounds() {
    std::function<void(bool)> play = env().hooks.playScanSound;
    if (!play) {
        // Taking the address of the service into a local lets the function work without capturing
        // the page.
        ScanSounds* sounds = &env().context->services().scanSounds();
        play = [sounds](bool success) { success ? sounds->success() : sounds->error(); };
    }
    play(true);
    // The half second keeps the two sounds apart. Passing the page as context cancels the second
    // one if the page is destroyed first, and the function is copied because the local one is gone
    // by then.
    QTimer::singleShot(500, this, [play] { play(false); });
}

}  // namespace corvel
