/*
 * Lets the user set up a label print and shows at once how many labels it would give and which
 * ones would not print well. The controls write into one working copy, m_s, through edit, and
 * redraw then sets the controls, the count, the warning and the buttons again from that copy and
 * the current cart. The printer list arrives later from a background task, which ends in one more
 * redraw. Preview and Print save the copy first and finish the route afterwards, because the
 * caller reads the stored settings once the dialog has closed.
 */
#include "ui/screens/settings/label_print_dialog.h"

#include <qcoro/qcorotask.h>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/spawn.h"
#include "l10n/tr_context.h"
#include "printing/printer_service.h"
#include "state/app_context.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"
#include "ui/controls/buttons.h"
#include "ui/controls/choice_box.h"
#include "ui/controls/icon_note.h"
#include "ui/controls/route.h"
#include "ui/screens/settings/label_job.h"
#include "ui/screens/settings/label_printing.h"
#include "ui/screens/settings/label_stepper.h"
#include "ui/screens/settings/printing_tab_model.h"
#include "ui/screens/settings/segmented_choice.h"
#include "ui/screens/settings/settings_page.h"
#include "ui/screens/settings/toggle_switch.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// A scroll area as tall as its content when there is room for it.
class FittingScroll : public QScrollArea {
public:
    explicit FittingScroll(QWidget* parent) : QScrollArea(parent) {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // QScrollArea limits its own hint to a size based on the font, which would make tall content
    // scroll even with room to spare. The content's full hint is given instead, plus the width of
    // the vertical bar so that the bar does not cover or squeeze the choices.
    QSize sizeHint() const override {
        return widget() ? widget()->sizeHint() + QSize(verticalScrollBar()->sizeHint().width(), 0)
                        : QScrollArea::sizeHint();
    }
    // The width cannot go below the content's minimum, since there is no horizontal bar to reach
    // what is cut off. The height may shrink to about four lines of text, and the rest scrolls.
    QSize minimumSizeHint() const override {
        return QSize(widget() ? widget()->minimumSizeHint().width() : 0, fontMetrics().height() * 4);
    }
};

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", "subtitle");
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

}  // namespace

LabelPrintDialog::LabelPrintDialog(AppContext& context, QWidget* parent)
    : DialogCard(TrContext::tr(parent, QStringLiteral("labels.title")), parent),
      m_context(context),
      m_s(LabelPrinting::storedSettings(context)) {
    setObjectName(QStringLiteral("labelPrintDialog"));
    // The same 560 is used below for the width of the wrapped help text and for the number of
    // chips in a row, so these places have to change together.
    setDesignWidth(560);
    setTitleIcon(Icon::Tag);
    const auto t = [parent](const QString& key) { return TrContext::tr(parent, key); };
    const Theme& theme = Theme::of(parent ? parent : this);
    // The choices scroll when the window is too short for them (a small screen, a large zoom); the buttons stay.
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("labelChoices"));
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, theme.px(4), 0);
    box->setSpacing(theme.px(8));
    auto* scroll = new FittingScroll(this);
    scroll->setWidget(content);
    body()->addWidget(scroll, 1);

    // Each caption's text key is the prefix followed by the stored value, so a new value in the
    // settings lists needs a matching translation. The order of the values matters too: redraw
    // reaches the choice for the selected line by its position.
    const auto segments = [&](const QString& prefix, const QStringList& values) {
        std::vector<SettingChoice> choices;
        for (const QString& value : values) {
            choices.push_back({value, t(prefix + value)});
        }
        return new SegmentedChoice(choices, this);
    };
    box->addWidget(heading(t(QStringLiteral("labels.scope")), this));
    m_scope = segments(QStringLiteral("labels.scope_"), LabelSettings::scopes());
    m_scope->setObjectName(QStringLiteral("scope"));
    box->addWidget(m_scope);
    // The inner lambda may hold v by reference because edit runs it before returning.
    connect(m_scope, &SegmentedChoice::chosen, this,
            [this](const QVariant& v) { edit([&v](LabelSettings& s) { s.scope = v.toString(); }); });

    box->addWidget(heading(t(QStringLiteral("labels.quantity")), this));
    m_quantity = segments(QStringLiteral("labels.qty_"), LabelSettings::quantityModes());
    m_quantity->setObjectName(QStringLiteral("quantityMode"));
    box->addWidget(m_quantity);
    connect(m_quantity, &SegmentedChoice::chosen, this,
            [this](const QVariant& v) { edit([&v](LabelSettings& s) { s.quantityMode = v.toString(); }); });
    m_customRow = new QWidget(this);
    auto* customLine = new QHBoxLayout(m_customRow);
    customLine->setContentsMargins(0, 0, 0, 0);
    customLine->addWidget(new QLabel(t(QStringLiteral("labels.qty_per_product")), m_customRow), 1);
    // The stepper hands over a double while the setting is an int. Rounding to the nearest keeps a
    // value such as 3.9999999 at 4, where a plain cast would give 3.
    m_custom = new LabelStepper(
        {1, 999, 1, 0, QString()},
        [this](double v) { edit([v](LabelSettings& s) { s.customQty = int(std::lround(v)); }); }, m_customRow);
    customLine->addWidget(m_custom);
    box->addWidget(m_customRow);

    box->addWidget(heading(t(QStringLiteral("labels.format")), this));
    m_format = segments(QStringLiteral("labels.format_"), LabelSettings::formats());
    m_format->setObjectName(QStringLiteral("format"));
    box->addWidget(m_format);
    connect(m_format, &SegmentedChoice::chosen, this,
            [this](const QVariant& v) { edit([&v](LabelSettings& s) { s.format = v.toString(); }); });
    auto* bigLine = new QWidget(this);
    auto* big = new QHBoxLayout(bigLine);
    big->setContentsMargins(0, 0, 0, 0);
    auto* bigTexts = new QLabel(
        t(QStringLiteral("labels.big_price")) + QLatin1Char('\n') + t(QStringLiteral("labels.big_price_help")),
        bigLine);
    // The height set below is worked out for 432 design pixels: 560 less 24 on each side and 80
    // left for the switch. A change of the margins or of the switch's room has to be made there as
    // well.
    bigTexts->setWordWrap(true);
    // The card gives its rows their plain height: the wrapped help asks for the lines it takes beside the switch.
    bigTexts->setMinimumHeight(bigTexts->heightForWidth(theme.px(560 - 2 * 24 - 80)));
    big->addWidget(bigTexts, 1);
    m_bigPrice = new ToggleSwitch(bigLine);
    m_bigPrice->setObjectName(QStringLiteral("bigPrice"));
    big->addWidget(m_bigPrice);
    box->addWidget(bigLine);
    connect(m_bigPrice, &QAbstractButton::toggled, this,
            [this](bool on) { edit([on](LabelSettings& s) { s.bigPrice = on; }); });

    box->addWidget(heading(t(QStringLiteral("labels.size")), this));
    auto* chips = new QWidget(this);
    auto* chipGrid = new QGridLayout(chips);
    chipGrid->setContentsMargins(0, 0, 0, 0);
    chipGrid->setSpacing(theme.px(6));
    // The chips wrap on as many rows as their labels need in the card's width.
    int widest = 0;
    // A first pass builds each chip only to measure it and deletes it again. Polishing applies the
    // style before the size is read; without it the hint could come from the unstyled button and
    // be too narrow.
    for (const LabelJob::Size& size : LabelJob::sizePresets) {
        QPushButton* chip = Buttons::outlined(LabelJob::presetCaption(size), chips);
        chip->ensurePolished();
        widest = std::max(widest, chip->sizeHint().width());
        delete chip;
    }
    // A row of n chips takes n widths and n - 1 gaps, so adding one gap to the available width
    // lets a plain division find n. At a scale of 1 with a widest chip of 80, (512 + 6) / (80 + 6)
    // gives 6 chips, which take 510 of the 512. The outer minimum of 1 also keeps the row and
    // column arithmetic below from dividing by zero.
    const int perRow = std::max(1, (theme.px(560 - 2 * 24) + theme.px(6)) / std::max(1, widest + theme.px(6)));
    int at = 0;
    for (const LabelJob::Size& size : LabelJob::sizePresets) {
        QPushButton* chip = Buttons::outlined(LabelJob::presetCaption(size), chips);
        chip->setCheckable(true);
        chip->setObjectName(QStringLiteral("chip_") + LabelJob::presetLabel(size));
        chipGrid->addWidget(chip, at / perRow, at % perRow);
        ++at;
        // The chips are stored in the order of sizePresets, and redraw pairs the two by index.
        m_chips.push_back(chip);
        // The clicked signal comes from the user and not from setChecked, so marking chips in
        // redraw does not lead back here. Clicking the chip that is already marked unchecks it for
        // a moment, and the redraw inside edit marks it again.
        connect(chip, &QPushButton::clicked, this, [this, size] {
            edit([size](LabelSettings& s) {
                s.width = size.width;
                s.height = size.height;
            });
        });
    }
    box->addWidget(chips);
    auto* sizes = new QWidget(this);
    auto* sizeLine = new QHBoxLayout(sizes);
    sizeLine->setContentsMargins(0, 0, 0, 0);
    sizeLine->addWidget(new QLabel(t(QStringLiteral("labels.width")), sizes));
    m_width = new LabelStepper(
        {15, 210, 1, 0, QStringLiteral(" mm")}, [this](double v) { edit([v](LabelSettings& s) { s.width = v; }); },
        sizes);
    sizeLine->addWidget(m_width);
    sizeLine->addStretch(1);
    sizeLine->addWidget(new QLabel(t(QStringLiteral("labels.height")), sizes));
    m_height = new LabelStepper(
        {10, 300, 1, 0, QStringLiteral(" mm")}, [this](double v) { edit([v](LabelSettings& s) { s.height = v; }); },
        sizes);
    sizeLine->addWidget(m_height);
    box->addWidget(sizes);

    box->addWidget(heading(t(QStringLiteral("labels.printer")), this));
    m_printer = new ChoiceBox(this);
    m_printer->setObjectName(QStringLiteral("printer"));
    box->addWidget(m_printer);
    // The activated signal is sent for a choice made by the user, not when redraw fills the box,
    // so refilling cannot overwrite the stored printer name.
    connect(m_printer, &QComboBox::activated, this, [this](int index) {
        const QString name = index < 0 ? QString() : m_printer->itemData(index).toString();
        edit([name](LabelSettings& s) { s.printer = name; });
    });
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("countLine"));
    m_count->setAlignment(Qt::AlignCenter);
    box->addWidget(m_count);
    // Last of the choices, just above the buttons it disables: it names every product that would not print, so on a
    // short window it scrolls with the choices (brought into view when it appears) rather than being cut.
    m_unfit = new IconNote(Icon::Warning, StatusColors::warning(), true, content);
    m_unfit->setObjectName(QStringLiteral("unfitNote"));
    box->addWidget(m_unfit);
    m_choices = scroll;

    QPushButton* cancel = addButton(ButtonKind::Text, t(QStringLiteral("common.cancel")));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    m_preview = addButton(ButtonKind::Outlined, t(QStringLiteral("labels.preview")));
    m_preview->setObjectName(QStringLiteral("previewButton"));
    m_print = addButton(ButtonKind::Filled, t(QStringLiteral("labels.print")));
    m_print->setObjectName(QStringLiteral("printButton"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (Route* route = Route::of(this)) {
            route->cancel();
        }
    });
    // The word passed on becomes the route's result. showDialog asks for a preview on "preview";
    // with "print" the stored preview setting still decides whether one is shown.
    connect(m_preview, &QPushButton::clicked, this, [this] { close(QStringLiteral("preview")); });
    connect(m_print, &QPushButton::clicked, this, [this] { close(QStringLiteral("print")); });

    // The first drawing happens before the printers are known, with m_printersRead still false, so
    // the dialog can be used while the list is being read.
    redraw();
    QPointer<LabelPrintDialog> self = this;
    // The pointers are passed as parameters and not captured: parameters are copied into the
    // coroutine's frame, while captures would die with this temporary lambda at the first
    // suspension. The dialog may be closed before the list arrives, hence the test of self after
    // the wait.
    spawn(
        [](QPointer<LabelPrintDialog> self, PrinterService* service) -> QCoro::Task<void> {
            QList<PrinterInfo> printers = co_await service->printers();
            if (self) {
                self->m_printers = printers;
                self->m_printersRead = true;
                self->redraw();
            }
        }(self, &context.services().printerService()),
        QStringLiteral("Label printers"), context.services().logger());
}

// Changes to m_s go through here, so the controls are not left showing an older state. The step
// runs at once, before the redraw.
void LabelPrintDialog::edit(const std::function<void(LabelSettings&)>& step) {
    step(m_s);
    redraw();
}

QString LabelPrintDialog::countText() const {
    return m_count->text();
}

QString LabelPrintDialog::unfitText() const {
    // isHidden tells whether the note itself was hidden. isVisible would also be false while the
    // dialog has not been shown yet, and the text would then be missing.
    return m_unfit->isHidden() ? QString() : m_unfit->text();
}

void LabelPrintDialog::redraw() {
    const Cart& cart = m_context.posController().state().cart();
    const bool selected = cart.selectedLine() != nullptr;
    // The second button is the scope of the selected line, which has no meaning without a
    // selection. The cart scope is then shown as current while m_s.scope keeps its value;
    // linesInScope falls back to the whole cart in the same case, so the count agrees with what is
    // shown.
    m_scope->button(1)->setEnabled(selected);
    m_scope->setCurrent(selected ? m_s.scope : LabelSettings::scopeCart);
    m_quantity->setCurrent(m_s.quantityMode);
    m_customRow->setVisible(m_s.quantityMode == LabelSettings::quantityCustom);
    m_custom->setValue(m_s.customQty);
    m_format->setCurrent(m_s.format);
    {
        // Without the blocker, a changed check mark would send toggled, and that would call edit
        // and this method again from within itself.
        const QSignalBlocker blocker(m_bigPrice);
        m_bigPrice->setChecked(m_s.bigPrice);
    }
    // The switch is only disabled for the barcode format. m_s.bigPrice keeps its value, so the
    // earlier choice is back when another format is picked.
    m_bigPrice->setEnabled(m_s.format != LabelSettings::formatBarcode);
    // At most one chip is marked, the first match, even if two presets had the same size. Exact
    // comparison works for a chip's click because it stores the preset's own numbers; a size that
    // equals no preset leaves the chips unmarked.
    bool marked = false;
    for (size_t i = 0; i < m_chips.size(); ++i) {
        const bool same =
            !marked && LabelJob::sizePresets[i].width == m_s.width && LabelJob::sizePresets[i].height == m_s.height;
        marked = marked || same;
        m_chips[i]->setChecked(same);
    }
    m_width->setValue(m_s.width);
    m_height->setValue(m_s.height);
    {
        const QSignalBlocker blocker(m_printer);
        // The printer the labels go to is the one shown: a stored printer not listed is offered as not connected,
        // never replaced by the default printer on screen only.
        SettingsPage::fillChoices(
            m_printer, PrintingTabModel::printerChoices(m_printers, m_s.printer, S::of(this), m_printersRead),
            m_s.printer, true);
    }
    // The items are built again on each redraw with the same functions the print uses, so the
    // count follows the cart and the working copy.
    const std::vector<LabelItem> items = LabelJob::items(cart, m_s, m_context.posController().calculator());
    const qint64 total = LabelJob::total(items);
    m_count->setText(
        TrContext::tr(this, QStringLiteral("labels.count"),
                      {{QStringLiteral("count"), total}, {QStringLiteral("products"), int(items.size())}}));
    // A label that would print without its name or with a code that does not scan is told, never printed.
    const QString unfit = LabelPrinting::unfitNotice(this, m_context, items, m_s);
    // This has to be read before the note's visibility changes below. It is true only when the
    // note goes from hidden to shown, so later edits do not scroll the choices away from where the
    // user is working.
    const bool appears = m_unfit->isHidden() && !unfit.isEmpty();
    m_unfit->setText(unfit);
    m_unfit->setVisible(!unfit.isEmpty());
    if (appears) {
        QPointer<LabelPrintDialog> self = this;
        // Once the layout has placed the note.
        QTimer::singleShot(0, this, [self] {
            // Another redraw may have hidden the note again before the timer runs, so its state is
            // tested once more.
            if (self && self->m_choices && !self->m_unfit->isHidden()) {
                self->m_choices->ensureWidgetVisible(self->m_unfit, 0, 0);
            }
        });
    }
    // Only an empty job or an unfit label disables the buttons. A total above the limit leaves
    // them enabled, and printItems then refuses the job with a message.
    m_preview->setEnabled(total > 0 && unfit.isEmpty());
    m_print->setEnabled(total > 0 && unfit.isEmpty());
}

void LabelPrintDialog::close(const QString& result) {
    QPointer<LabelPrintDialog> self = this;
    SettingsController* holder = &m_context.settings();
    // The whole application settings are copied with just the labels replaced, so the other
    // settings are saved as they stand now.
    const AppSettings next = holder->state().copyWith({.labels = m_s});
    spawn(
        [](QPointer<LabelPrintDialog> self, SettingsController* holder, AppSettings next,
           QString result) -> QCoro::Task<void> {
            // The save has to end before the route finishes, because showDialog reads the stored
            // settings as soon as it has the result. If the save throws, finish is not reached and
            // the route gets no result from here.
            co_await holder->save(next);
            if (self) {
                if (Route* route = Route::of(self)) {
                    route->finish(result);
                }
            }
        }(self, holder, next, result),
        QStringLiteral("Label settings"), m_context.services().logger());
}

}  // namespace corvel
