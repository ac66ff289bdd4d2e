/*
 * Lets the user set up printing per document type and keeps a copy of the stored templates for the
 * controls to show. The constructor builds the rows with refresh steps that read this copy, then
 * starts the load that fills it. A change in a row goes to a copy of the template, then to the
 * store, and reaches the page's own templates only once it is saved; a refresh then brings the
 * controls in line. The coroutines check after their waits that the page still exists before they
 * touch it.
 */
#include "ui/screens/settings/printing_tab_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <utility>

#include "core/spawn.h"
#include "l10n/tr_context.h"
#include "printing/document_service.h"
#include "printing/printer_service.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/settings_controller.h"
#include "ui/controls/buttons.h"
#include "ui/controls/choice_box.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/icon_buttons.h"
#include "ui/controls/navigator.h"
#include "ui/controls/progress_ring.h"
#include "ui/controls/route.h"
#include "ui/screens/settings/printing_tab_model.h"
#include "ui/screens/settings/setting_row.h"
#include "ui/screens/settings/settings_section.h"
#include "ui/screens/settings/template_editor_screen.h"
#include "ui/screens/settings/toggle_switch.h"
#include "ui/theme/theme.h"

namespace corvel {

PrintingTabPage::PrintingTabPage(SettingsEnv env, QWidget* parent) : SettingsPage(std::move(env), parent) {
    m_ring = new ProgressRing(Theme::of(parent).px(36), this);
    m_ring->setObjectName(QStringLiteral("loadingRing"));
    addToColumn(m_ring, Qt::AlignHCenter);

    SettingsSection* defaults = addSection(QStringLiteral("print.defaults"));
    m_sections.push_back(defaults);
    QComboBox* type = addChoice(
        defaults, QStringLiteral("print.default_type"), QString(),
        [this](const AppSettings&) {
            std::vector<SettingChoice> choices;
            for (const QString& docType : PrintTemplate::docTypes()) {
                choices.push_back({docType, t(QStringLiteral("doc.type_") + docType)});
            }
            return choices;
        },
        [](const AppSettings& s) { return QVariant(s.defaultDocType()); },
        [](const QVariant& v) { return AppSettings::Changes{.defaultDocType = v.toString()}; });
    type->setObjectName(QStringLiteral("defaultDocType"));
    addSwitch(
        defaults, QStringLiteral("print.ask_after_sale"), QString(),
        [](const AppSettings& s) { return s.askDocTypeAfterSale(); },
        [](bool on) { return AppSettings::Changes{.askDocTypeAfterSale = on}; });
    m_noPrinters = new ErrorBanner(defaults);
    m_noPrinters->setObjectName(QStringLiteral("noPrinters"));
    m_noPrinters->setErrorKey(QStringLiteral("print.no_printers"));
    defaults->add(m_noPrinters);
    // Until the first load ends an empty list means "not read yet", so the banner waits for it.
    onRefresh([this] { m_noPrinters->setVisible(!m_loading && m_printers.isEmpty()); });

    for (const QString& docType : PrintTemplate::docTypes()) {
        buildTypeSection(docType);
    }
    onRefresh([this] {
        m_ring->setVisible(m_loading);
        for (QWidget* section : m_sections) {
            section->setVisible(!m_loading);
        }
    });
    // This comes last because a QCoro task runs at once up to its first real wait, and load ends
    // in a refresh that needs all the rows. The env parameter has been moved from, hence
    // this->env().
    spawn(load(), QStringLiteral("Printing settings"), this->env().context->services().logger());
}

void PrintingTabPage::buildTypeSection(const QString& docType) {
    SettingsSection* section = addSection(QStringLiteral("doc.type_") + docType);
    section->setObjectName(QStringLiteral("section_") + docType);
    m_sections.push_back(section);
    // Gives the template the page holds for this type, adding the defaults when there is none yet,
    // so the refresh steps work before load has finished. The type is captured by value because
    // the callbacks outlive this method's argument. The reference is for immediate use: load
    // replaces the whole map.
    const auto tplOf = [this, docType]() -> const PrintTemplate& {
        auto found = m_templates.find(docType);
        if (found == m_templates.end()) {
            found = m_templates.emplace(docType, PrintTemplate::defaults(docType)).first;
        }
        return found->second;
    };

    SettingRow* printerRow = addRow(section, t(QStringLiteral("print.printer")), QString());
    auto* printer = new ChoiceBox(printerRow);
    printer->setObjectName(QStringLiteral("printer_") + docType);
    printerRow->setTrailing(printer);
    // QComboBox emits activated for a user's choice and not when the code fills the box, so a
    // refresh does not save anything.
    connect(printer, &QComboBox::activated, this, [this, docType, printer](int index) {
        // The name comes from the item's data, since the label may carry the offline mark. No item
        // means the default printer.
        const QString name = index < 0 ? QString() : printer->itemData(index).toString();
        changeTemplate(docType, [name](PrintTemplate& tpl) { tpl.printerName = name; });
    });
    onRefresh([this, printer, tplOf] {
        fillChoices(printer, PrintingTabModel::printerChoices(m_printers, tplOf().printerName, texts()),
                    tplOf().printerName);
    });

    if (docType == PrintTemplate::thermal) {
        SettingRow* widthRow = addRow(section, t(QStringLiteral("print.roll_width")), QString());
        auto* width = new ChoiceBox(widthRow);
        width->setObjectName(QStringLiteral("rollWidth"));
        widthRow->setTrailing(width);
        connect(width, &QComboBox::activated, this, [this, docType, width](int index) {
            const double mm = index < 0 ? 80.0 : width->itemData(index).toDouble();
            changeTemplate(docType, [mm](PrintTemplate& tpl) { tpl.chooseRollWidth(mm); });
        });
        onRefresh([width, tplOf] {
            const double mm = tplOf().paperWidthMm;
            fillChoices(width, PrintingTabModel::rollWidths(), mm);
            // A box shows its placeholder while no item is current: a stored width of 72 then
            // reads "72.0 mm" instead of passing for 58 or 80.
            width->setPlaceholderText(PrintingTabModel::widthHint(mm));
        });
    }

    SettingRow* copiesRow = addRow(section, t(QStringLiteral("print.copies")), QString());
    auto* copies = new ChoiceBox(copiesRow);
    copies->setObjectName(QStringLiteral("copies_") + docType);
    copiesRow->setTrailing(copies);
    connect(copies, &QComboBox::activated, this, [this, docType, copies](int index) {
        const int n = index < 0 ? 1 : copies->itemData(index).toInt();
        changeTemplate(docType, [n](PrintTemplate& tpl) { tpl.copies = n; });
    });
    onRefresh([copies, tplOf] {
        std::vector<SettingChoice> choices;
        for (int n = 1; n <= 5; ++n) {
            choices.push_back({n, QString::number(n)});
        }
        fillChoices(copies, choices, tplOf().copies);
    });

    // Adds a switch for one bool of the template; the member pointer tells which, both for reading
    // it in a refresh and for writing it in a change. The lambda itself captures by reference and
    // is used only within this method, while the callbacks it connects take copies.
    const auto addTemplateSwitch = [&](const QString& titleKey, const QString& helpKey, bool PrintTemplate::*field,
                                       const QString& name) {
        SettingRow* row = addRow(section, t(titleKey), helpKey.isEmpty() ? QString() : t(helpKey));
        auto* toggle = new ToggleSwitch(row);
        toggle->setObjectName(name + QLatin1Char('_') + docType);
        toggle->setAccessibleName(row->title());
        row->setTrailing(toggle);
        connect(toggle, &QAbstractButton::toggled, this, [this, docType, field](bool on) {
            changeTemplate(docType, [field, on](PrintTemplate& tpl) { tpl.*field = on; });
        });
        onRefresh([toggle, tplOf, field] {
            // Unlike activated, toggled is also emitted when the code changes the state, so
            // without the blocker a refresh that flips the switch would start another save.
            const QSignalBlocker blocker(toggle);
            toggle->setChecked(tplOf().*field);
        });
    };
    addTemplateSwitch(QStringLiteral("print.auto"), QStringLiteral("print.auto_help"), &PrintTemplate::autoPrint,
                      QStringLiteral("autoPrint"));
    addTemplateSwitch(QStringLiteral("print.preview_before"), QString(), &PrintTemplate::preview,
                      QStringLiteral("preview"));

    auto* buttons = new QWidget(section);
    auto* line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 0, 0, 0);
    QPushButton* layout = Buttons::outlined(t(QStringLiteral("print.edit_layout")), buttons);
    IconButtons::setIcon(layout, Icon::Edit);
    layout->setObjectName(QStringLiteral("editLayout_") + docType);
    QPushButton* test = Buttons::outlined(t(QStringLiteral("print.test")), buttons);
    IconButtons::setIcon(test, Icon::Printer);
    test->setObjectName(QStringLiteral("testPrint_") + docType);
    line->addWidget(layout);
    line->addWidget(test);
    line->addStretch(1);
    section->add(buttons);
    Logger& logger = env().context->services().logger();
    connect(layout, &QPushButton::clicked, this,
            [this, docType, &logger] { spawn(openEditor(docType), QStringLiteral("Template editor"), logger); });
    connect(test, &QPushButton::clicked, this,
            [this, docType, &logger] { spawn(testPrint(docType), QStringLiteral("Test print"), logger); });
}

// Reads the printers and the templates into locals and hands them to the page together at the end,
// so a page closed during the waits is not touched and a visible one does not show half of the
// answer.
QCoro::Task<void> PrintingTabPage::load() {
    QPointer<PrintingTabPage> self = this;
    AppServices& services = env().context->services();
    const auto boot = appState().boot();
    const int read = ++m_printerReads;
    QList<PrinterInfo> printers = co_await services.printerService().printers();
    std::map<QString, PrintTemplate> templates;
    // Without boot data there is no configuration to read from; the map stays empty and the rows
    // fall back to the defaults.
    if (boot) {
        DocumentService docs(services.store(), services.printerService());
        for (const QString& docType : PrintTemplate::docTypes()) {
            PrintTemplate tpl = co_await docs.templateFor(boot->config().id(), docType);
            // The type is set to the key the template is filed under, because update later uses
            // tpl.docType to find its place in the map.
            tpl.docType = docType;
            templates.emplace(docType, tpl);
        }
    }
    if (!self) {
        co_return;
    }
    // A newer read may have begun during the waits. If load took number 1 and a new showing took
    // 2, the printers of load are dropped, but its templates are still wanted.
    if (read == m_printerReads) {
        m_printers = printers;
    }
    m_templates = templates;
    m_loading = false;
    refresh();
}

QCoro::Task<void> PrintingTabPage::readPrinters() {
    QPointer<PrintingTabPage> self = this;
    const int read = ++m_printerReads;
    QList<PrinterInfo> printers = co_await env().context->services().printerService().printers();
    // The page is checked first, as the counter is one of its members. An older read leaves the
    // list to the newer one.
    if (!self || read != m_printerReads) {
        co_return;
    }
    m_printers = printers;
    refresh();
}

void PrintingTabPage::showEvent(QShowEvent* event) {
    SettingsPage::showEvent(event);
    // The first showing has the read that load started.
    if (std::exchange(m_shownBefore, true) && !event->spontaneous()) {
        spawn(readPrinters(), QStringLiteral("Printers"), env().context->services().logger());
    }
}

// Applies one change to a copy of the template and starts saving it. The page's own template stays
// as it was until the save succeeds, which gives update something to return to on failure.
void PrintingTabPage::changeTemplate(const QString& docType, const std::function<void(PrintTemplate&)>& step) {
    auto found = m_templates.find(docType);
    PrintTemplate tpl = found == m_templates.end() ? PrintTemplate::defaults(docType) : found->second;
    step(tpl);
    spawn(update(tpl), QStringLiteral("Print template"), env().context->services().logger());
}

// Stores the whole template, not just the changed field, under the id of the current
// configuration. The argument is taken by value because the coroutine needs it after the caller
// has returned.
QCoro::Task<void> PrintingTabPage::update(PrintTemplate tpl) {
    QPointer<PrintingTabPage> self = this;
    const auto boot = appState().boot();
    if (!boot) {
        co_return;
    }
    AppServices& services = env().context->services();
    DocumentService docs(services.store(), services.printerService());
    try {
        co_await docs.saveTemplate(boot->config().id(), tpl);
    } catch (const std::exception& error) {
        if (self) {
            showToast(
                this,
                t(QStringLiteral("settings.save_failed"), {{QStringLiteral("error"), TrContext::trError(this, error)}}),
                true);
            // The control already shows the user's choice; since m_templates was not changed, a
            // refresh puts the stored value back.
            refresh();
        }
        // The toast informs the user, and the exception still reaches whoever runs the task.
        throw;
    }
    if (!self) {
        co_return;
    }
    // Done after the store has accepted the template, so the page does not show a value that was
    // not kept.
    m_templates[tpl.docType] = tpl;
    refresh();
}

QCoro::Task<void> PrintingTabPage::openEditor(QString docType) {
    QPointer<PrintingTabPage> self = this;
    Navigator* nav = Navigator::of(this);
    if (!nav) {
        co_return;
    }
    auto* editor = new TemplateEditorScreen(*env().context, docType, nav);
    co_await nav->push(new Route(Route::Kind::Page, editor));
    if (self) {
        // The editor works on the same stored templates. Without a new load the next change on
        // this page would save its older copy over a layout edited there.
        co_await load();
    }
}

// Prints sample data through the same service call that takes a document type, so the chosen
// type's stored settings can be tried out. It stops early when there is no boot data to build the
// sample from.
QCoro::Task<void> PrintingTabPage::testPrint(QString docType) {
    QPointer<PrintingTabPage> self = this;
    const auto boot = appState().boot();
    if (!boot) {
        co_return;
    }
    AppServices& services = env().context->services();
    DocumentService docs(services.store(), services.printerService());
    // The texts are copied and the translate function holds its own copy, so printing can go on
    // after the page is closed; only the toasts need the page.
    const S language = texts();
    Translate translate = [language](const QString& key, const TextParams& params) { return language.t(key, params); };
    try {
        ReceiptData sample = DocumentService::sample(*boot);
        const PrintOutcome outcome = co_await docs.printDocument(
            std::move(sample), docType, *boot, language.languageCode(), settings().showTaxes(), std::move(translate));
        if (self) {
            // Any outcome other than printed is reported as queued; failures arrive as exceptions.
            if (outcome == PrintOutcome::printed) {
                showToast(this, t(QStringLiteral("print.sent")));
            } else {
                showToast(this, t(QStringLiteral("print.queued")), false, true);
            }
        }
    } catch (const std::exception& error) {
        if (self) {
            showToast(this,
                      t(QStringLiteral("print.test_failed")) + QLatin1Char('\n') + TrContext::trError(this, error),
                      true);
        }
    }
}

}  // namespace corvel
