/*
 * Builds a settings page whose controls are tied to the label record from two sides: a handler
 * saves the user's change through set(), and a closure given to onRefresh() puts the stored value
 * back on the control. Rows that matter only under certain other settings are shown or hidden by
 * the same refresh. The list of printers comes separately, from an asynchronous read whose answer
 * ends in another refresh. The test buttons use the same sample items as the warning below them,
 * so the warning speaks of the very labels they would print.
 */
#include "ui/screens/settings/labels_tab_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <cmath>
#include <utility>

#include "core/spawn.h"
#include "printing/printer_service.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "ui/controls/buttons.h"
#include "ui/controls/choice_box.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/flow_layout.h"
#include "ui/controls/icon_buttons.h"
#include "ui/controls/icon_note.h"
#include "ui/screens/settings/label_job.h"
#include "ui/screens/settings/label_printing.h"
#include "ui/screens/settings/printing_tab_model.h"
#include "ui/screens/settings/setting_row.h"
#include "ui/screens/settings/settings_section.h"
#include "ui/screens/settings/toggle_switch.h"
#include "ui/theme/theme.h"

namespace corvel {

// One name in Latin script and one in Arabic, so that a test shows text in both reading
// directions.
std::vector<LabelItem> LabelsTabPage::sampleItems() {
    return {{QStringLiteral("Eau minérale 1,5 L"), 6.5, QStringLiteral("6111234567892"), QStringLiteral("EAU15"),
             QStringLiteral("Unités"), 1},
            {QStringLiteral("قهوة مطحونة 250 غ"), 45.5, QStringLiteral("6111111111116"), QStringLiteral("CAF250"),
             QStringLiteral("Unités"), 1}};
}

// Only builds controls and registers closures; the values are read from current() inside those
// closures, so nothing here depends on what is stored while the page is being made. m_printers is
// still empty at this point and is filled by the read started on the last line.
LabelsTabPage::LabelsTabPage(SettingsEnv env, QWidget* parent) : SettingsPage(std::move(env), parent) {
    using L = LabelSettings;
    // These conditions capture nothing and look only at the settings they are given, so copies of
    // them can live on in the refresh closures after the constructor has returned.
    const Shown sheet = [](const L& s) { return s.paper == L::paperSheet; };
    const Shown name = [](const L& s) { return s.showName; };
    const Shown barcode = [](const L& s) { return s.showBarcode; };
    const QString mm = QStringLiteral(" mm");

    // The banner stays hidden while no point of sale is loaded: only a loaded configuration that
    // disallows labels shows it.
    SettingsSection* general = addSection(QStringLiteral("labels.sec_general"));
    auto* banner = new ErrorBanner(general);
    banner->setObjectName(QStringLiteral("labelsDisabled"));
    banner->setErrorKey(QStringLiteral("labels.disabled_odoo"));
    general->add(banner);
    onRefresh([this, banner] {
        const auto& boot = appState().boot();
        banner->setVisible(boot && !boot->config().labelsAllowed());
    });
    addLabelSwitch(general, QStringLiteral("labels.enabled"), QStringLiteral("labels.enabled_help"), &L::enabled);
    {
        SettingRow* row = addRow(general, t(QStringLiteral("labels.printer")), QString());
        auto* printer = new ChoiceBox(row);
        printer->setObjectName(QStringLiteral("labelPrinter"));
        row->setTrailing(printer);
        connect(printer, &QComboBox::activated, this, [this, printer](int index) {
            // No chosen entry is stored as an empty name, the same as having no printer set.
            const QString chosen = index < 0 ? QString() : printer->itemData(index).toString();
            set([chosen](L& s) { s.printer = chosen; });
        });
        // Runs once more when readPrinters() has its answer, so the box goes from the stored name
        // alone to the full list without losing the choice.
        onRefresh([this, printer] {
            const QString stored = current().printer;
            fillChoices(printer, PrintingTabModel::printerChoices(m_printers, stored, texts(), m_printersRead), stored,
                        true);
        });
    }
    addLabelSwitch(general, QStringLiteral("labels.preview_first"), QString(), &L::preview);
    {
        auto* buttons = new QWidget(general);
        auto* line = new QHBoxLayout(buttons);
        line->setContentsMargins(0, 0, 0, 0);
        QPushButton* preview = Buttons::outlined(t(QStringLiteral("labels.test_preview")), buttons);
        IconButtons::setIcon(preview, Icon::Search);
        preview->setObjectName(QStringLiteral("testPreview"));
        QPushButton* print = Buttons::filled(t(QStringLiteral("labels.test_print")), buttons);
        IconButtons::setIcon(print, Icon::Printer);
        print->setObjectName(QStringLiteral("testPrint"));
        line->addWidget(preview);
        line->addWidget(print);
        line->addStretch(1);
        general->add(buttons);
        // The settings are taken at the click, by value, so a change made while the test is
        // running does not reach the labels already under way.
        const auto test = [this](bool forcePreview) {
            // The coroutine lambda captures nothing, because the lambda object is a temporary that
            // is gone once this statement ends, while the coroutine may still be suspended. Its
            // parameters are kept in the coroutine's own frame, and the QPointer turns null if the
            // page is destroyed meanwhile.
            spawn(
                [](QPointer<LabelsTabPage> self, AppContext* context, LabelSettings settings,
                   bool forcePreview) -> QCoro::Task<void> {
                    co_await LabelPrinting::printItems(self, *context, sampleItems(), settings, forcePreview);
                }(this, this->env().context, current(), forcePreview),
                QStringLiteral("Test labels"), this->env().context->services().logger());
        };
        connect(preview, &QPushButton::clicked, this, [test] { test(true); });
        connect(print, &QPushButton::clicked, this, [test] { test(false); });
        // Settings under which the sample labels would not print readably are told here, before a test print.
        auto* unfit = new IconNote(Icon::Warning, StatusColors::warning(), true, general);
        unfit->setObjectName(QStringLiteral("unfitNote"));
        general->add(unfit);
        onRefresh([this, preview, print, unfit] {
            // The notice is also empty when no point of sale is loaded, so an empty notice alone
            // does not mean that the samples can be printed. Both conditions are needed before the
            // buttons are enabled.
            const bool loaded = appState().boot() != nullptr;
            const QString notice = LabelPrinting::unfitNotice(this, *this->env().context, sampleItems(), current());
            unfit->setText(notice);
            unfit->setVisible(!notice.isEmpty());
            preview->setEnabled(loaded && notice.isEmpty());
            print->setEnabled(loaded && notice.isEmpty());
        });
    }

    SettingsSection* paper = addSection(QStringLiteral("labels.sec_paper"));
    addLabelChoice(paper, QStringLiteral("labels.paper"), QStringLiteral("labels.paper_"), L::papers(), &L::paper);
    {
        SettingRow* row = addRow(paper, t(QStringLiteral("labels.size")), QString());
        auto* chips = new QWidget(row);
        // The sizes go on as many lines as the page's width needs: on one they are cut past 140 %.
        auto* line = new FlowLayout(chips, 6);
        // Kept in the order of sizePresets, since the refresh below finds the preset of a button
        // by its index.
        std::vector<QPushButton*> buttons;
        for (const LabelJob::Size& size : LabelJob::sizePresets) {
            QPushButton* chip = Buttons::outlined(LabelJob::presetCaption(size), chips);
            chip->setCheckable(true);
            chip->setObjectName(QStringLiteral("chip_") + LabelJob::presetLabel(size));
            line->addWidget(chip);
            buttons.push_back(chip);
            connect(chip, &QPushButton::clicked, this, [this, size] {
                set([size](L& s) {
                    // Both sides go into one mutation, so a preset is saved as a whole and never
                    // as the new width with the old height.
                    s.width = size.width;
                    s.height = size.height;
                });
            });
        }
        row->addBelow(chips);
        onRefresh([this, buttons] {
            const L s = current();
            for (size_t i = 0; i < buttons.size(); ++i) {
                // A chip is checked only when both sides match its preset exactly. Moving the
                // width or height with the steppers below therefore unchecks it, and a size that
                // is no preset leaves all chips unchecked.
                buttons[i]->setChecked(LabelJob::sizePresets[i].width == s.width &&
                                       LabelJob::sizePresets[i].height == s.height);
            }
        });
    }
    // The range reads minimum, maximum, step, decimals, suffix: here 15 to 210 in steps of 1, with
    // no decimals, followed by the unit.
    addStepper(
        paper, QStringLiteral("labels.width"), {15, 210, 1, 0, mm}, [](const L& s) { return s.width; },
        [](L& s, double v) { s.width = v; });
    addStepper(
        paper, QStringLiteral("labels.height"), {10, 300, 1, 0, mm}, [](const L& s) { return s.height; },
        [](L& s, double v) { s.height = v; });
    addLabelSwitch(paper, QStringLiteral("labels.rotate"), QStringLiteral("labels.rotate_help"), &L::rotate);
    // The step of 0.5 goes with one decimal; with none, 1.5 could not be told from a whole number
    // on the control.
    addStepper(
        paper, QStringLiteral("labels.padding"), {0, 10, 0.5, 1, mm}, [](const L& s) { return s.padding; },
        [](L& s, double v) { s.padding = v; });
    addLabelSwitch(paper, QStringLiteral("labels.border"), QString(), &L::border);
    // This stepper and the next three take the sheet condition, so they show only for sheet paper.
    // Their values stay stored while hidden and are back when the paper is changed again.
    addStepper(
        paper, QStringLiteral("labels.sheet_width"), {50, 420, 1, 0, mm}, [](const L& s) { return s.sheetWidth; },
        [](L& s, double v) { s.sheetWidth = v; }, sheet);
    addStepper(
        paper, QStringLiteral("labels.sheet_height"), {50, 600, 1, 0, mm}, [](const L& s) { return s.sheetHeight; },
        [](L& s, double v) { s.sheetHeight = v; }, sheet);
    addStepper(
        paper, QStringLiteral("labels.sheet_margin"), {0, 40, 0.5, 1, mm}, [](const L& s) { return s.sheetMargin; },
        [](L& s, double v) { s.sheetMargin = v; }, sheet);
    addStepper(
        paper, QStringLiteral("labels.gap"), {0, 20, 0.5, 1, mm}, [](const L& s) { return s.gap; },
        [](L& s, double v) { s.gap = v; }, sheet);
    {
        auto* grid = new QLabel(paper);
        grid->setObjectName(QStringLiteral("gridLine"));
        grid->setProperty("role", "caption");
        paper->add(grid);
        onRefresh([this, grid] {
            // Worked out from the settings at each refresh, so the line follows the size, margin
            // and gap steppers; 3 columns and 8 rows give a count of 24.
            const L::Grid g = current().grid();
            grid->setText(t(QStringLiteral("labels.grid"), {{QStringLiteral("cols"), g.columns},
                                                            {QStringLiteral("rows"), g.rows},
                                                            {QStringLiteral("count"), g.columns * g.rows}}));
        });
        // The label is not made by one of the row helpers, which call showWhen() themselves, so it
        // has to be called here.
        showWhen(grid, sheet);
    }

    SettingsSection* content = addSection(QStringLiteral("labels.sec_content"));
    addLabelChoice(content, QStringLiteral("labels.format"), QStringLiteral("labels.format_"), L::formats(),
                   &L::format);
    addLabelSwitch(content, QStringLiteral("labels.big_price"), QStringLiteral("labels.big_price_help"), &L::bigPrice);
    addLabelSwitch(content, QStringLiteral("labels.show_name"), QString(), &L::showName);
    // The steppers work in doubles while this field is an int. Rounding on the way back keeps a
    // value such as 2.9999 at 3, where a plain cast would cut it to 2.
    addStepper(
        content, QStringLiteral("labels.name_lines"), {1, 4, 1, 0, QString()},
        [](const L& s) { return double(s.nameLines); }, [](L& s, double v) { s.nameLines = int(std::lround(v)); },
        name);
    addStepper(
        content, QStringLiteral("labels.name_size"), {4, 40, 0.5, 1, QString()}, [](const L& s) { return s.nameSize; },
        [](L& s, double v) { s.nameSize = v; }, name);
    addLabelSwitch(content, QStringLiteral("labels.name_upper"), QString(), &L::nameUpper, name);
    addLabelSwitch(content, QStringLiteral("labels.show_code"), QString(), &L::showCode);
    addLabelSwitch(content, QStringLiteral("labels.show_company"), QString(), &L::showCompany);
    addLabelSwitch(content, QStringLiteral("labels.show_date"), QString(), &L::showDate);

    SettingsSection* code = addSection(QStringLiteral("labels.sec_barcode"));
    addLabelSwitch(code, QStringLiteral("labels.show_barcode"), QString(), &L::showBarcode);
    addLabelChoice(code, QStringLiteral("labels.barcode_type"), QStringLiteral("labels.bc_"), L::barcodeTypes(),
                   &L::barcodeType, barcode);
    // Stored as a fraction but shown as a percentage: 0.35 appears as 35, and a new value of 40 is
    // stored as 0.4. The rounding removes the floating-point remainder of the multiplication, so
    // the stepper works from a whole number.
    addStepper(
        code, QStringLiteral("labels.barcode_height"), {10, 70, 5, 0, QStringLiteral(" %")},
        [](const L& s) { return double(std::lround(s.barcodeHeight * 100)); },
        [](L& s, double v) { s.barcodeHeight = v / 100.0; }, barcode);
    addLabelSwitch(code, QStringLiteral("labels.show_barcode_text"), QString(), &L::showBarcodeText, barcode);
    // Needs both switches: the text size has no use when the barcode is off or when its text is
    // off.
    addStepper(
        code, QStringLiteral("labels.barcode_text_size"), {4, 20, 0.5, 1, QString()},
        [](const L& s) { return s.barcodeTextSize; }, [](L& s, double v) { s.barcodeTextSize = v; },
        [](const L& s) { return s.showBarcode && s.showBarcodeText; });

    SettingsSection* price = addSection(QStringLiteral("labels.sec_price"));
    // The empty first condition keeps the row visible in every format; the second one only
    // disables the switch for the barcode format. The stored choice is not changed by that.
    addLabelSwitch(price, QStringLiteral("labels.show_price"), QString(), &L::showPrice, {},
                   [](const L& s) { return s.format != L::formatBarcode; });
    addStepper(
        price, QStringLiteral("labels.price_size"), {5, 80, 1, 0, QString()}, [](const L& s) { return s.priceSize; },
        [](L& s, double v) { s.priceSize = v; });
    addStepper(
        price, QStringLiteral("labels.big_price_size"), {8, 120, 1, 0, QString()},
        [](const L& s) { return s.bigPriceSize; }, [](L& s, double v) { s.bigPriceSize = v; });
    addLabelSwitch(price, QStringLiteral("labels.small_decimals"), QString(), &L::smallDecimals);
    addLabelSwitch(price, QStringLiteral("labels.show_currency"), QString(), &L::showCurrency);
    addLabelSwitch(price, QStringLiteral("labels.tax_included"), QStringLiteral("labels.tax_included_help"),
                   &L::taxIncluded);
    addLabelSwitch(price, QStringLiteral("labels.show_uom"), QString(), &L::showUom);

    SettingsSection* defaults = addSection(QStringLiteral("labels.sec_defaults"));
    addLabelChoice(defaults, QStringLiteral("labels.quantity"), QStringLiteral("labels.qty_"), L::quantityModes(),
                   &L::quantityMode);
    // Shown only in the custom quantity mode; like the name lines, the count is an int and is
    // rounded on the way back.
    addStepper(
        defaults, QStringLiteral("labels.qty_per_product"), {1, 999, 1, 0, QString()},
        [](const L& s) { return double(s.customQty); }, [](L& s, double v) { s.customQty = int(std::lround(v)); },
        [](const L& s) { return s.quantityMode == L::quantityCustom; });
    addLabelChoice(defaults, QStringLiteral("labels.scope"), QStringLiteral("labels.scope_"), L::scopes(), &L::scope);

    spawn(readPrinters(), QStringLiteral("Label printers"), this->env().context->services().logger());
}

// Safe to start again while an earlier read is pending. If read 1 answers after read 2 has begun,
// its number no longer equals m_printerReads and its list is dropped, so a late answer cannot
// replace a newer one.
QCoro::Task<void> LabelsTabPage::readPrinters() {
    QPointer<LabelsTabPage> self = this;
    const int read = ++m_printerReads;
    QList<PrinterInfo> printers = co_await env().context->services().printerService().printers();
    // The pointer is tested first: m_printerReads belongs to the page and must not be read once
    // the page is destroyed.
    if (!self || read != m_printerReads) {
        co_return;
    }
    m_printers = printers;
    // Both members are set before refresh(), because the printer box reads them together there.
    m_printersRead = true;
    refresh();
}

void LabelsTabPage::showEvent(QShowEvent* event) {
    SettingsPage::showEvent(event);
    // The first showing has the read the page started when it was made.
    if (std::exchange(m_shownBefore, true) && !event->spontaneous()) {
        spawn(readPrinters(), QStringLiteral("Label printers"), env().context->services().logger());
    }
}

LabelSettings LabelsTabPage::current() const {
    return settings().labels();
}

// Starts from the writer's settings and not from current(), which is what the page displays. With
// a width change followed at once by a height change, the second copy must already hold the new
// width, since the whole labels record is written back.
void LabelsTabPage::set(const std::function<void(LabelSettings&)>& mutation) {
    LabelSettings next = env().writer.current().labels();
    mutation(next);
    env().writer.start({.labels = next});
}

// Without a condition nothing is registered and the row stays as it was made. Only the visibility
// changes, never the stored value.
void LabelsTabPage::showWhen(QWidget* row, Shown shown) {
    if (shown) {
        onRefresh([this, row, shown] { row->setVisible(shown(current())); });
    }
}

// The member pointer names the one bool this switch reads and writes, so the same helper serves
// all of them. An empty enabled condition means that the switch can always be used.
void LabelsTabPage::addLabelSwitch(SettingsSection* section, const QString& key, const QString& help,
                                   bool LabelSettings::*field, Shown shown, Shown enabled) {
    SettingRow* row = addRow(section, t(key), help.isEmpty() ? QString() : t(help));
    auto* toggle = new ToggleSwitch(row);
    toggle->setObjectName(key);
    toggle->setAccessibleName(row->title());
    row->setTrailing(toggle);
    connect(toggle, &QAbstractButton::toggled, this,
            [this, field](bool on) { set([field, on](LabelSettings& s) { s.*field = on; }); });
    onRefresh([this, toggle, field, enabled] {
        const LabelSettings s = current();
        // Unlike a click signal, toggled is also emitted when code changes the state. Without the
        // blocker, showing a stored value would call set() and save it again from within a
        // refresh.
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(s.*field);
        toggle->setEnabled(!enabled || enabled(s));
    });
    showWhen(row, std::move(shown));
}

// The caption is the translation of prefix plus value, while the raw value travels as the item's
// data and is what gets stored. Each value in the list thus needs a translation under that prefix.
void LabelsTabPage::addLabelChoice(SettingsSection* section, const QString& key, const QString& prefix,
                                   const QStringList& values, QString LabelSettings::*field, Shown shown) {
    SettingRow* row = addRow(section, t(key), QString());
    auto* combo = new ChoiceBox(row);
    combo->setObjectName(key);
    for (const QString& value : values) {
        combo->addItem(t(prefix + value), value);
    }
    row->setTrailing(combo);
    // activated comes only from a choice by the user, so filling the box or setting its index from
    // a refresh saves nothing.
    connect(combo, &QComboBox::activated, this, [this, combo, field](int index) {
        const QVariant value = combo->itemData(index);
        if (index >= 0 && value.isValid()) {
            set([field, chosen = value.toString()](LabelSettings& s) { s.*field = chosen; });
        }
    });
    onRefresh([this, combo, field] {
        const QSignalBlocker blocker(combo);
        // A stored value that is not in the list gives index -1: the box then shows no selection
        // and the setting is left alone until the user picks one.
        combo->setCurrentIndex(combo->findData(current().*field));
    });
    showWhen(row, std::move(shown));
}

// get and put translate between the field and the double on the control, which allows int and
// percentage fields. A key press goes through put and set(), and the control shows the new value
// only when a refresh calls setValue(). That call does not run the change callback, so no signal
// blocker is needed here.
void LabelsTabPage::addStepper(SettingsSection* section, const QString& key, LabelStepper::Range range,
                               std::function<double(const LabelSettings&)> get,
                               std::function<void(LabelSettings&, double)> put, Shown shown) {
    SettingRow* row = addRow(section, t(key), QString());
    auto* stepper = new LabelStepper(
        std::move(range), [this, put](double v) { set([put, v](LabelSettings& s) { put(s, v); }); }, row);
    stepper->setObjectName(key);
    row->setTrailing(stepper);
    onRefresh([this, stepper, get] { stepper->setValue(get(current())); });
    showWhen(row, std::move(shown));
}

}  // namespace corvel
