/*
 * Edits the print template of one document type with a preview beside the form. The constructor
 * builds the bar and both panes and starts load, which fetches the template, builds the form and
 * renders for the first time. After that a form control hands its edit to change, which alters
 * m_template, runs the refresh steps and restarts a timer; when it fires, render draws a sample
 * document and shows the result if its ticket is still the newest. The coroutines hold a QPointer
 * to the screen and test it after a wait, as the screen may have closed meanwhile. Edits stay in
 * memory until save.
 */
#include "ui/screens/settings/template_editor_screen.h"
#include "core/text_limits.h"
#include "ui/controls/plain_text_cap.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>

#include "core/spawn.h"
#include "l10n/s.h"
#include "l10n/tr_context.h"
#include "printing/document_service.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/settings_controller.h"
#include "ui/controls/buttons.h"
#include "ui/controls/choice_box.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/icon_buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/progress_ring.h"
#include "ui/controls/route.h"
#include "ui/screens/settings/pdf_pages.h"
#include "ui/screens/settings/segmented_choice.h"
#include "ui/screens/settings/settings_slider.h"
#include "ui/screens/settings/toggle_switch.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// The quiet time in milliseconds after the last edit before the preview renders, so a burst of
// keystrokes costs one render instead of one for each key.
constexpr int kQuietMs = 400;
// The form's width beside the preview, and the least the preview needs there (in design pixels): a narrower
// window shows one pane at a time.
constexpr int kFormWidth = 420;
constexpr int kLeastPreviewWidth = 320;
// The margin around the preview's pages, and the widest a page is drawn.
constexpr int kPageMargin = 24;
constexpr int kWidestPage = 560;
// These names are also the values of the pane choice: it hands the picked one to showPane, which
// compares it with them.
const QString kFormPane = QStringLiteral("form");
const QString kPreviewPane = QStringLiteral("preview");

QLabel* lineTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: palette(mid);"));
    return line;
}

}  // namespace

// Builds the frame around a form that is still empty. The rows need the template's values, so they
// wait for load; until then the body is hidden and the loading ring takes its place.
TemplateEditorScreen::TemplateEditorScreen(AppContext& context, QString docType, QWidget* parent)
    : QWidget(parent), m_context(context), m_docType(std::move(docType)) {
    setObjectName(QStringLiteral("templateEditor"));
    const Theme& theme = Theme::of(parent ? parent : this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barLine = new QHBoxLayout(bar);
    barLine->setContentsMargins(theme.px(8), theme.px(8), theme.px(16), theme.px(8));
    QPushButton* back = Buttons::make(ButtonKind::Icon, QString(), bar);
    back->setObjectName(QStringLiteral("back"));
    Route::markEscapeKey(back);
    back->setIcon(IconSet::icon(Icon::Back, theme.scheme.onSurface, theme.direction()));
    back->setIconSize(QSize(theme.px(24), theme.px(24)));
    // The route is looked up at the click rather than here, so the screen need not be inside one
    // while it is being built. Without a route the key does nothing.
    connect(back, &QPushButton::clicked, this, [this] {
        if (Route* route = Route::of(this)) {
            route->cancel();
        }
    });
    barLine->addWidget(back);
    auto* title = new QLabel(
        t(QStringLiteral("print.edit_layout")) + QStringLiteral(" — ") + t(QStringLiteral("doc.type_") + m_docType),
        bar);
    title->setObjectName(QStringLiteral("editorTitle"));
    title->setProperty("role", "barTitle");
    // A large zoom leaves the title two lines rather than the keys less than their texts.
    title->setWordWrap(true);
    barLine->addWidget(title, 1);
    m_reset = Buttons::text(t(QStringLiteral("print.reset")), bar);
    IconButtons::setIcon(m_reset, Icon::Restart);
    m_reset->setObjectName(QStringLiteral("resetButton"));
    m_save = Buttons::filled(t(QStringLiteral("common.save")), bar);
    IconButtons::setIcon(m_save, Icon::Save);
    m_save->setObjectName(QStringLiteral("saveButton"));
    // Both keys stay off until load has a template, as there is nothing to store or reset before.
    m_reset->setEnabled(false);
    m_save->setEnabled(false);
    barLine->addWidget(m_reset);
    barLine->addWidget(m_save);
    outer->addWidget(bar);
    m_paneRow = new QWidget(this);
    auto* paneLine = new QHBoxLayout(m_paneRow);
    paneLine->setContentsMargins(theme.px(16), 0, theme.px(16), theme.px(8));
    m_pane = kFormPane;
    m_paneChoice = new SegmentedChoice(
        {{kFormPane, t(QStringLiteral("print.edit_layout"))}, {kPreviewPane, t(QStringLiteral("print.preview"))}},
        m_paneRow);
    m_paneChoice->setObjectName(QStringLiteral("editorPanes"));
    m_paneChoice->setCurrent(m_pane);
    paneLine->addStretch(1);
    paneLine->addWidget(m_paneChoice);
    paneLine->addStretch(1);
    m_paneRow->hide();
    outer->addWidget(m_paneRow);
    connect(m_paneChoice, &SegmentedChoice::chosen, this, [this](const QVariant& pane) { showPane(pane.toString()); });
    connect(m_save, &QPushButton::clicked, this,
            [this] { spawn(save(), QStringLiteral("Template save"), m_context.services().logger()); });
    connect(m_reset, &QPushButton::clicked, this,
            [this] { spawn(resetToDefaults(), QStringLiteral("Template reset"), m_context.services().logger()); });

    m_body = new QWidget(this);
    auto* row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* formScroll = new QScrollArea(m_body);
    formScroll->setWidgetResizable(true);
    formScroll->setFrameShape(QFrame::NoFrame);
    // The form takes the width of its pane and its titles wrap, so it scrolls only up and down.
    formScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    formScroll->setObjectName(QStringLiteral("editorFormPane"));
    m_formPane = formScroll;
    auto* form = new QWidget(formScroll);
    form->setObjectName(QStringLiteral("editorForm"));
    m_form = new QVBoxLayout(form);
    m_form->setContentsMargins(theme.px(16), theme.px(12), theme.px(16), theme.px(24));
    m_form->setSpacing(theme.px(10));
    formScroll->setWidget(form);
    formScroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget, because QScrollArea turns the fill of its widget on there; set
    // earlier, it would be undone and the form would paint its own background over the screen's.
    form->setAutoFillBackground(false);
    row->addWidget(formScroll);
    auto* rule = new QFrame(m_body);
    rule->setFrameShape(QFrame::VLine);
    rule->setStyleSheet(QStringLiteral("color: palette(mid);"));
    row->addWidget(rule);
    m_rule = rule;
    auto* previewScroll = new QScrollArea(m_body);
    previewScroll->setWidgetResizable(true);
    previewScroll->setFrameShape(QFrame::NoFrame);
    previewScroll->setObjectName(QStringLiteral("preview"));
    m_previewPane = previewScroll;
    auto* pages = new QWidget(previewScroll);
    auto* pageColumn = new QVBoxLayout(pages);
    pageColumn->setContentsMargins(theme.px(kPageMargin), theme.px(kPageMargin), theme.px(kPageMargin),
                                   theme.px(kPageMargin));
    // The ring holds the place of the pages until the first preview arrives. Later renders do not
    // bring it back: the previous pages stay in view while a new one is made.
    m_waiting = new ProgressRing(theme.px(36), pages);
    m_waiting->setObjectName(QStringLiteral("previewRing"));
    pageColumn->addWidget(m_waiting, 0, Qt::AlignHCenter);
    m_pages = new PdfPages(pages);
    m_pages->hide();
    pageColumn->addWidget(m_pages);
    pageColumn->addStretch(1);
    previewScroll->setWidget(pages);
    row->addWidget(previewScroll, 1);
    m_body->hide();
    outer->addWidget(m_body, 1);
    m_loading = new ProgressRing(theme.px(36), this);
    m_loading->setObjectName(QStringLiteral("loadingRing"));
    outer->addWidget(m_loading, 1, Qt::AlignCenter);

    // A single shot that is started again begins its wait anew, which is what lets change put the
    // render off while edits keep coming.
    m_renderTimer.setSingleShot(true);
    m_renderTimer.setInterval(kQuietMs);
    connect(&m_renderTimer, &QTimer::timeout, this,
            [this] { spawn(render(), QStringLiteral("Template preview"), m_context.services().logger()); });
    // Needs both panes, the rule and the pane row, so it follows their construction. load comes
    // last because a QCoro task starts running at the call and may reach the form, the body and
    // the timer before the constructor is done.
    arrangePanes();
    spawn(load(), QStringLiteral("Template load"), m_context.services().logger());
}

TemplateEditorScreen::~TemplateEditorScreen() = default;

void TemplateEditorScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangePanes();
}

// Decides whether form and preview fit side by side, then lets showPane apply the result. It runs
// once at construction and again at each resize.
void TemplateEditorScreen::arrangePanes() {
    const Theme& theme = Theme::of(this);
    // The rule's size hint is used because the rule may be hidden. At a scale of 1 with a rule 1
    // pixel wide, a width of 741 leaves the preview exactly 320 and keeps both panes, while 740
    // leaves 319 and shows one.
    m_narrow = width() - theme.px(kFormWidth) - m_rule->sizeHint().width() < theme.px(kLeastPreviewWidth);
    m_paneRow->setVisible(m_narrow);
    m_rule->setVisible(!m_narrow);
    if (m_narrow) {
        // setFixedWidth in the other branch pins the minimum and the maximum alike, so both are
        // released here; otherwise a lone form would keep its 420 design pixels and not fill the
        // window.
        m_formPane->setMinimumWidth(0);
        m_formPane->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        m_formPane->setFixedWidth(theme.px(kFormWidth));
    }
    // The pick is kept through a wide layout, so a window made narrow again returns to the pane
    // last chosen.
    showPane(m_pane);
}

void TemplateEditorScreen::showPane(const QString& pane) {
    m_pane = pane;
    m_paneChoice->setCurrent(m_pane);
    m_formPane->setVisible(!m_narrow || m_pane == kFormPane);
    m_previewPane->setVisible(!m_narrow || m_pane == kPreviewPane);
    // The pages are drawn for one width, so they are drawn again only when that width changed. A
    // change of height alone, or a pane switch at the same width, costs nothing, and before the
    // first render there is nothing to draw.
    if (!m_preview.isEmpty() && previewPageWidth() != m_pageWidth) {
        showPreview();
    }
}

// Works the width out from the screen instead of asking the preview pane, whose visibility or
// neighbour's width arrangePanes may just have changed while the layout applies that only later.
int TemplateEditorScreen::previewPageWidth() const {
    const Theme& theme = Theme::of(this);
    const int pane = m_narrow ? width() : width() - theme.px(kFormWidth) - m_rule->sizeHint().width();
    // The scroll bar's width is set aside whether or not it shows, so its appearance does not push
    // the pages out sideways. At a scale of 1, a screen of 1000 with a rule of 1 and a bar of 16
    // gives 579 - 48 - 16 = 515.
    const int room = pane - 2 * theme.px(kPageMargin) -
                     m_previewPane->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_previewPane);
    // At a scale of 1 the bounds are 320 - 48 = 272 and 560, so a very wide window still draws
    // pages of 560. std::clamp needs the lower bound to stay at or below the upper one, which
    // matters when the constants change.
    return std::clamp(room, theme.px(kLeastPreviewWidth) - 2 * theme.px(kPageMargin), theme.px(kWidestPage));
}

QString TemplateEditorScreen::t(const QString& key) const {
    return TrContext::tr(parentWidget() ? parentWidget() : this, key);
}

// Fetches the template and brings the editor to life, in a fixed order: the template is set first,
// then the form is built from it, and only then do the body and the keys become available.
QCoro::Task<void> TemplateEditorScreen::load() {
    // Taken before the first wait. After a co_await the screen may have been deleted, and no
    // member may be touched until this pointer has been tested.
    QPointer<TemplateEditorScreen> self = this;
    const auto boot = m_context.appController().state().boot();
    if (!boot) {
        co_return;
    }
    DocumentService docs(m_context.services().store(), m_context.services().printerService());
    PrintTemplate loaded = co_await docs.templateFor(boot->config().id(), m_docType);
    if (!self) {
        co_return;
    }
    // The type asked for wins over the one that came with the template, because the visible rows
    // and the reset both go by docType.
    loaded.docType = m_docType;
    m_template = loaded;
    // Must run once only, since each call would append all rows and refresh steps again, and after
    // m_template is set, since it ends by filling the rows from it.
    buildForm();
    m_loading->hide();
    m_body->show();
    m_save->setEnabled(true);
    m_reset->setEnabled(true);
    // The first preview is rendered directly, without the quiet time that follows an edit.
    co_await render();
}

// The path of each form control's edit. The step alters the template in place, the refresh then
// updates titles and the rows that depend on the value, and the timer starts over. Edits at 0, 200
// and 500 ms lead to one render, at 900 ms.
void TemplateEditorScreen::change(const std::function<void(PrintTemplate&)>& step) {
    if (!m_template) {
        return;
    }
    step(*m_template);
    refreshForm();
    m_renderTimer.start();
}

// Renders a sample document with the template as it stands, edits not yet saved included. A second
// render can start while this one waits, so the result is published only after its ticket has been
// checked.
QCoro::Task<void> TemplateEditorScreen::render() {
    QPointer<TemplateEditorScreen> self = this;
    const auto boot = m_context.appController().state().boot();
    if (!m_template || !boot) {
        co_return;
    }
    // Drawn before the wait, so tickets follow the order in which renders began. If render 1 ends
    // after render 2 has started, the last ticket is 2 and the result of render 1 is dropped, be
    // it pages or an error.
    const int64_t ticket = m_model.startRender();
    const S texts = S::of(this);
    const bool showTaxes = m_context.settings().state().showTaxes();
    DocumentService docs(m_context.services().store(), m_context.services().printerService());
    std::exception_ptr failure;
    QByteArray bytes;
    try {
        ReceiptData sample = DocumentService::sample(*boot);
        // The texts are captured by value, so the translation still works when the screen closes
        // during the render.
        Translate translate = [texts](const QString& key, const TextParams& params) { return texts.t(key, params); };
        bytes = co_await docs.render(std::move(sample), *m_template, *boot, texts.languageCode(), showTaxes,
                                     std::move(translate));
    } catch (...) {
        // Held back rather than shown at once: the check below comes first, or an outdated render
        // could raise an error over a newer, good preview.
        failure = std::current_exception();
    }
    // The pointer is tested first, because the ticket check already reads a member of the screen.
    if (!self || !m_model.mayPublish(ticket)) {
        co_return;
    }
    if (failure) {
        // The last good pages are left in place and the error joins them; the next render that
        // succeeds clears it.
        m_renderError = failure;
    } else {
        m_preview = bytes;
        m_renderError = nullptr;
        showPreview();
    }
    // The banner has a refresh step of its own, so this call is what makes the new error state
    // visible, after a success as well as after a failure.
    refreshForm();
}

void TemplateEditorScreen::showPreview() {
    m_waiting->hide();
    m_pages->show();
    // Remembered so that showPane can tell whether a later layout calls for pages of another
    // width.
    m_pageWidth = previewPageWidth();
    m_pages->setDocument(m_preview, m_pageWidth);
}

// Stores the template and reports the outcome in a toast. The editor stays open either way, and
// after a failure the edits are still in m_template, so saving can be tried again.
QCoro::Task<void> TemplateEditorScreen::save() {
    QPointer<TemplateEditorScreen> self = this;
    const auto boot = m_context.appController().state().boot();
    if (!m_template || !boot) {
        co_return;
    }
    DocumentService docs(m_context.services().store(), m_context.services().printerService());
    // Taken before the wait: a failure is logged even when the editor closed meanwhile.
    Logger* logger = &m_context.services().logger();
    try {
        co_await docs.saveTemplate(boot->config().id(), *m_template);
    } catch (const std::exception& error) {
        // Logging goes through the pointer taken earlier and needs no living screen; the toast
        // does, so it is shown only after the test.
        logger->error(QStringLiteral("Template save failed"), QString::fromUtf8(error.what()));
        if (self) {
            showToast(this,
                      TrContext::tr(this, QStringLiteral("settings.save_failed"),
                                    {{QStringLiteral("error"), TrContext::trError(this, error)}}),
                      true);
        }
        co_return;
    }
    if (self) {
        showToast(this, t(QStringLiteral("print.template_saved")));
    }
}

// Replaces the template by its type's defaults once the user agrees. What is stored stays as it
// was until save is called.
QCoro::Task<void> TemplateEditorScreen::resetToDefaults() {
    QPointer<TemplateEditorScreen> self = this;
    if (!m_template) {
        co_return;
    }
    const bool confirmed =
        co_await confirmDialog(this, t(QStringLiteral("print.reset")), t(QStringLiteral("print.reset_confirm")));
    // The dialog is a wait like any other, so the screen is tested before the template is read
    // again; a refusal leaves everything untouched.
    if (!self || !confirmed || !m_template) {
        co_return;
    }
    m_template = TemplateEditorModel::reset(*m_template);
    // An edit made shortly before may have left the timer running. Stopping it avoids a second
    // render of the same template right after the one below.
    m_renderTimer.stop();
    refreshForm();
    co_await render();
}

// Appends a row to the form. With a condition the row also gets a refresh step that shows or hides
// it by the current template; without one it stays visible. The rows are children of the form, so
// the pointers held by the steps stay valid as long as it does.
void TemplateEditorScreen::addLine(QWidget* line, std::function<bool(const PrintTemplate&)> shown) {
    m_form->addWidget(line);
    if (shown) {
        m_refreshSteps.push_back([this, line, shown] { line->setVisible(shown(*m_template)); });
    }
}

// Adds a title and a slider tied to one field of type double. The field is named by a member
// pointer, so the same code reads it in the refresh step and writes it in the edit.
void TemplateEditorScreen::addSlider(const QString& labelKey, double PrintTemplate::*field,
                                     TemplateEditorModel::Slider range, const QString& unit, bool whole,
                                     std::function<bool(const PrintTemplate&)> shown) {
    auto* line = new QWidget(m_form->parentWidget());
    auto* column = new QVBoxLayout(line);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = lineTitle(QString(), line);
    auto* slider = new SettingsSlider(line);
    slider->setObjectName(QStringLiteral("slider_") + labelKey);
    // The slider itself knows only step numbers from 0 to divisions; range turns them into the
    // field's unit and back.
    slider->setRange(0, range.divisions);
    column->addWidget(title);
    column->addWidget(slider);
    const QString label = t(labelKey);
    connect(slider, &QSlider::valueChanged, this, [this, field, range, whole](int step) {
        double value = range.valueAt(step);
        // Clears what the division may leave behind the point, so a roll width is handed on as
        // exactly 80 rather than a value close to it.
        if (whole) {
            value = std::round(value);
        }
        change([field, value](PrintTemplate& tpl) { TemplateEditorModel::setSliderValue(tpl, field, value); });
    });
    // The title reads the template, not the slider, so a value between two steps is shown as it
    // is. In 0 to 30 with 40 divisions, 7.3 is titled 7.3 while the thumb stands at step 10, which
    // is 7.5.
    m_refreshSteps.push_back([this, title, slider, label, field, range, unit] {
        // With an empty label the title starts with a blank, a colon and a blank; mid(3) cuts
        // those three characters, so the direction marks enclose just the number and its unit.
        const double value = (*m_template).*field;
        // The number and its unit read left to right in every language.
        title->setText(label + QStringLiteral(" : ") + QChar(0x2066) +
                       TemplateEditorModel::sliderTitle(QString(), value, unit).mid(3) + QChar(0x2069));
        // Without the blocker, moving the thumb here would count as an edit: 7.3 would be
        // overwritten by 7.5, and change would be entered again from within its own refresh.
        const QSignalBlocker blocker(slider);
        slider->setValue(range.stepOf(value));
    });
    addLine(line, std::move(shown));
}

// Adds a title with a switch tied to one bool field, following the same pattern as the sliders: an
// edit through change, a refresh step for the way back.
void TemplateEditorScreen::addSwitch(const QString& labelKey, bool PrintTemplate::*field,
                                     std::function<bool(const PrintTemplate&)> shown) {
    auto* line = new QWidget(m_form->parentWidget());
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(lineTitle(t(labelKey), line), 1);
    auto* toggle = new ToggleSwitch(line);
    toggle->setObjectName(QStringLiteral("switch_") + labelKey);
    // The visible title is a separate label, so the switch needs the name itself for screen
    // readers.
    toggle->setAccessibleName(t(labelKey));
    row->addWidget(toggle);
    connect(toggle, &QAbstractButton::toggled, this,
            [this, field](bool on) { change([field, on](PrintTemplate& tpl) { tpl.*field = on; }); });
    m_refreshSteps.push_back([this, toggle, field] {
        // toggled is emitted by setChecked too, so an unblocked refresh would come back as an
        // edit.
        const QSignalBlocker blocker(toggle);
        toggle->setChecked((*m_template).*field);
    });
    addLine(line, std::move(shown));
}

// Adds a text field, a one-line box or a taller plain text box depending on lines. Both write each
// keystroke to the template and are rewritten by the refresh only when their text differs from it.
void TemplateEditorScreen::addText(const QString& labelKey, QString PrintTemplate::*field, int lines) {
    auto* line = new QWidget(m_form->parentWidget());
    auto* column = new QVBoxLayout(line);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(lineTitle(t(labelKey), line));
    if (lines <= 1) {
        auto* edit = new QLineEdit(line);
        edit->setObjectName(QStringLiteral("text_") + labelKey);
        edit->setMaxLength(TextLimits::kTemplateLine);
        column->addWidget(edit);
        // textEdited reports typing but not setText, so the refresh does not set off an edit
        // through this connection.
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
            change([field, text](PrintTemplate& tpl) {
                tpl.*field = TextLimits::capped(text, TextLimits::kTemplateLine);
            });
        });
        m_refreshSteps.push_back([this, edit, field] {
            // setText moves the cursor to the end. As each keystroke triggers a refresh, writing
            // an equal text back would throw the cursor out of the middle of a word.
            if (edit->text() != (*m_template).*field) {
                const QSignalBlocker blocker(edit);
                edit->setText((*m_template).*field);
            }
        });
    } else {
        auto* edit = new QPlainTextEdit(line);
        edit->setObjectName(QStringLiteral("text_") + labelKey);
        // Room for the given number of text lines plus a fixed allowance: three lines of 16 pixels
        // at a scale of 1 give 48 + 18 = 66.
        edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + Theme::of(this).px(18));
        column->addWidget(edit);
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, field] {
            // A header pasted whole from somewhere would print a receipt metres long and slow every keystroke.
            capPlainText(edit, TextLimits::kTemplateText);
            // Read after the cap, so the template receives the shortened text and agrees with the
            // box.
            const QString text = edit->toPlainText();
            change([field, text](PrintTemplate& tpl) { tpl.*field = text; });
        });
        m_refreshSteps.push_back([this, edit, field] {
            // Equal text is left alone here as well: setPlainText would reset both the cursor and
            // the undo history at each keystroke.
            if (edit->toPlainText() != (*m_template).*field) {
                // textChanged is emitted for setPlainText too, unlike textEdited of the one-line
                // box, so the signal has to be held back.
                const QSignalBlocker blocker(edit);
                edit->setPlainText((*m_template).*field);
            }
        });
    }
    addLine(line);
}

// Creates the rows from top to bottom in the order of the calls, each with its refresh steps. Rows
// for another paper type or mode are made as well and merely hidden, so a change of mode needs no
// rebuilding and hidden fields keep their values.
void TemplateEditorScreen::buildForm() {
    using Tpl = PrintTemplate;
    // The conditions get the template as an argument and are asked again at each refresh, so rows
    // come and go as soon as a value they depend on changes.
    const auto thermal = [](const Tpl& tpl) { return TemplateEditorModel::showsThermalLines(tpl); };
    const auto notThermal = [](const Tpl& tpl) { return !TemplateEditorModel::showsThermalLines(tpl); };
    const auto escPos = [](const Tpl& tpl) { return TemplateEditorModel::showsEscPosLines(tpl); };
    const QString mm = QStringLiteral("mm");
    const QString pt = QStringLiteral("pt");
    // The braces hold minimum, maximum and divisions: 112 - 40 = 72, so one step is one millimetre
    // and 80 mm is step 40.
    addSlider(QStringLiteral("print.paper_width"), &Tpl::paperWidthMm, {40, 112, 72}, mm, true, thermal);
    // The margins move by 30 / 40 = 0.75 mm a step, which the one-decimal title rounds while the
    // field keeps the full value.
    addSlider(QStringLiteral("print.margin_top"), &Tpl::marginTopMm, {0, 30, 40}, mm, false);
    addSlider(QStringLiteral("print.margin_bottom"), &Tpl::marginBottomMm, {0, 30, 40}, mm, false);
    addSlider(QStringLiteral("print.margin_left"), &Tpl::marginLeftMm, {0, 30, 40}, mm, false);
    addSlider(QStringLiteral("print.margin_right"), &Tpl::marginRightMm, {0, 30, 40}, mm, false);
    // 11 points in 22 divisions make half a point a step; the title size below moves by 24 / 24 =
    // 1 point.
    addSlider(QStringLiteral("print.font_size"), &Tpl::fontSize, {5, 16, 22}, pt, false);
    addSlider(QStringLiteral("print.title_font_size"), &Tpl::titleFontSize, {6, 30, 24}, pt, false);
    addLine(divider(m_form->parentWidget()));
    addSwitch(QStringLiteral("print.show_logo"), &Tpl::showLogo);
    // Shared by the logo's width and alignment, which disappear together when the logo is switched
    // off.
    const auto logo = [](const Tpl& tpl) { return tpl.showLogo; };
    addSlider(QStringLiteral("print.logo_width"), &Tpl::logoWidthMm, {5, 120, 40}, mm, false, logo);
    {
        auto* line = new QWidget(m_form->parentWidget());
        auto* column = new QVBoxLayout(line);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(lineTitle(t(QStringLiteral("print.logo_align")), line));
        std::vector<SettingChoice> choices;
        // The English word is the stored value and also the end of the translation key; only the
        // label is translated, so a template does not depend on the language it was edited in.
        for (const char* align : {"left", "center", "right"}) {
            choices.push_back({QString::fromLatin1(align), t(QStringLiteral("print.align_") + QLatin1String(align))});
        }
        auto* segments = new SegmentedChoice(choices, line);
        segments->setObjectName(QStringLiteral("logoAlign"));
        // Left, centre and right name sides of the paper, not of the reading direction: "left" stays on the left.
        segments->setLayoutDirection(Qt::LeftToRight);
        column->addWidget(segments);
        connect(segments, &SegmentedChoice::chosen, this, [this](const QVariant& value) {
            change([align = value.toString()](Tpl& tpl) { tpl.logoAlign = align; });
        });
        m_refreshSteps.push_back([this, segments] { segments->setCurrent(m_template->logoAlign); });
        addLine(line, logo);
    }
    addText(QStringLiteral("print.title"), &Tpl::title, 1);
    {
        auto* help = new QLabel(t(QStringLiteral("print.title_help")), m_form->parentWidget());
        help->setProperty("role", "caption");
        help->setWordWrap(true);
        addLine(help);
    }
    addText(QStringLiteral("print.header"), &Tpl::headerText, 3);
    addText(QStringLiteral("print.footer"), &Tpl::footerText, 3);
    addLine(divider(m_form->parentWidget()));
    {
        auto* line = new QWidget(m_form->parentWidget());
        auto* column = new QVBoxLayout(line);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(lineTitle(t(QStringLiteral("print.mode")), line));
        auto* segments = new SegmentedChoice({{PrintTemplate::modeEscPos, t(QStringLiteral("print.mode_escpos"))},
                                              {PrintTemplate::modeDriver, t(QStringLiteral("print.mode_driver"))}},
                                             line);
        segments->setObjectName(QStringLiteral("printMode"));
        column->addWidget(segments);
        auto* help = new QLabel(line);
        help->setProperty("role", "caption");
        help->setWordWrap(true);
        column->addWidget(help);
        // Picking a mode also decides, through the refresh, whether the rows for printer dots,
        // darkness and automatic cut are shown.
        connect(segments, &SegmentedChoice::chosen, this, [this](const QVariant& value) {
            change([mode = value.toString()](Tpl& tpl) { tpl.printMode = mode; });
        });
        // The help text depends on the value, so it is set at each refresh instead of once when
        // the row is built.
        m_refreshSteps.push_back([this, segments, help] {
            segments->setCurrent(m_template->printMode);
            help->setText(t(m_template->printMode == PrintTemplate::modeEscPos
                                ? QStringLiteral("print.mode_escpos_help")
                                : QStringLiteral("print.mode_driver_help")));
        });
        addLine(line, thermal);
    }
    {
        auto* line = new QWidget(m_form->parentWidget());
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(lineTitle(t(QStringLiteral("print.printer_width")), line), 1);
        auto* dots = new ChoiceBox(line);
        dots->setObjectName(QStringLiteral("printerDots"));
        for (const auto& [text, dots576] : {std::pair{"80 mm (576 points)", 576}, std::pair{"80 mm (512 points)", 512},
                                            std::pair{"58 mm (384 points)", 384}}) {
            // The direction marks keep number, unit and bracket in this order in a right-to-left
            // language. The dot count travels as item data, so the text is never parsed.
            dots->addItem(QChar(0x2066) + QString::fromLatin1(text) + QChar(0x2069), dots576);
        }
        row->addWidget(dots);
        // activated is emitted for a pick by the user, even of the entry already current, and not
        // for setCurrentIndex. Confirming the shown width therefore sets printerDotsChosen too.
        connect(dots, &QComboBox::activated, this, [this, dots](int index) {
            const QVariant value = dots->itemData(index);
            if (value.isValid()) {
                change([n = value.toInt()](Tpl& tpl) {
                    tpl.printerDots = n;
                    tpl.printerDotsChosen = true;
                });
            }
        });
        m_refreshSteps.push_back([this, dots] {
            const QSignalBlocker blocker(dots);
            // A count that is not in the list gives -1, which leaves the box without a selection
            // and the template's value untouched.
            dots->setCurrentIndex(dots->findData(m_template->printerDots));
        });
        addLine(line, escPos);
    }
    {
        auto* line = new QWidget(m_form->parentWidget());
        auto* column = new QVBoxLayout(line);
        column->setContentsMargins(0, 0, 0, 0);
        auto* title = lineTitle(QString(), line);
        auto* slider = new SettingsSlider(line);
        slider->setObjectName(QStringLiteral("slider_print.darkness"));
        // 160 in 32 divisions is 5 a step: step 8 gives 120. The row is built by hand because
        // addSlider would title the value with a decimal.
        const TemplateEditorModel::Slider range{80, 240, 32};
        slider->setRange(0, range.divisions);
        column->addWidget(title);
        column->addWidget(slider);
        connect(slider, &QSlider::valueChanged, this, [this, range](int step) {
            change([value = int(std::lround(range.valueAt(step)))](Tpl& tpl) { tpl.printDarkness = value; });
        });
        m_refreshSteps.push_back([this, title, slider, range] {
            title->setText(t(QStringLiteral("print.darkness")) + QStringLiteral(" : ") +
                           QString::number(m_template->printDarkness));
            // Blocked for the same reason as in addSlider: a stored 123 puts the thumb at step 9,
            // and the signal would turn it into 125.
            const QSignalBlocker blocker(slider);
            slider->setValue(range.stepOf(m_template->printDarkness));
        });
        addLine(line, escPos);
    }
    addSwitch(QStringLiteral("print.auto_cut"), &Tpl::autoCut, escPos);
    {
        auto* line = new QWidget(m_form->parentWidget());
        auto* column = new QVBoxLayout(line);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(lineTitle(t(QStringLiteral("print.roll_layout")), line));
        auto* segments = new SegmentedChoice(
            {{PrintTemplate::layoutNormal, QStringLiteral("☰ ") + t(QStringLiteral("print.layout_normal"))},
             {PrintTemplate::layoutTable, QStringLiteral("▦ ") + t(QStringLiteral("print.layout_table"))}},
            line);
        segments->setObjectName(QStringLiteral("rollLayout"));
        column->addWidget(segments);
        connect(segments, &SegmentedChoice::chosen, this, [this](const QVariant& value) {
            change([layout = value.toString()](Tpl& tpl) { tpl.rollLayout = layout; });
        });
        m_refreshSteps.push_back([this, segments] { segments->setCurrent(m_template->rollLayout); });
        addLine(line, thermal);
    }
    addSwitch(QStringLiteral("print.show_company"), &Tpl::showCompanyDetails);
    addSwitch(QStringLiteral("print.show_customer"), &Tpl::showCustomer);
    addSwitch(QStringLiteral("print.show_code"), &Tpl::showProductCode);
    // The images and the tax column are offered for paper types other than thermal; for a thermal
    // template the switches are hidden, not turned off.
    addSwitch(QStringLiteral("print.show_images"), &Tpl::showProductImages, notThermal);
    addSwitch(QStringLiteral("print.show_unit_price"), &Tpl::showUnitPrice);
    addSwitch(QStringLiteral("print.show_discount"), &Tpl::showDiscountColumn);
    addSwitch(QStringLiteral("print.show_tax_column"), &Tpl::showTaxColumn, notThermal);
    addSwitch(QStringLiteral("print.show_tax_breakdown"), &Tpl::showTaxBreakdown);
    addSwitch(QStringLiteral("print.show_payments"), &Tpl::showPayments);
    addSwitch(QStringLiteral("print.show_barcode"), &Tpl::showBarcode);
    addSwitch(QStringLiteral("print.show_qr"), &Tpl::showQrCode);
    addSwitch(QStringLiteral("print.show_offline_notice"), &Tpl::showOfflineNotice);
    // The banner stands at the end of the form, so it appears without pushing the rows above it
    // away from the pointer.
    m_banner = new ErrorBanner(m_form->parentWidget());
    m_banner->setObjectName(QStringLiteral("renderError"));
    m_form->addWidget(m_banner);
    // Render sets or clears m_renderError before it refreshes the form, and this step then carries
    // the state over to the banner.
    m_refreshSteps.push_back([this] {
        m_banner->setVisible(static_cast<bool>(m_renderError));
        if (m_renderError) {
            m_banner->setError(m_renderError);
        }
    });
    m_form->addStretch(1);
    // The controls were created blank; this first pass gives them the template's values and hides
    // the rows that do not apply.
    refreshForm();
}

// Brings the whole form in line with the template by running the steps in the order they were
// added. Repeating it is harmless, since the steps only copy state into the controls.
void TemplateEditorScreen::refreshForm() {
    // The steps read m_template without testing it, so this check stands for all of them.
    if (!m_template) {
        return;
    }
    for (const auto& step : m_refreshSteps) {
        step();
    }
}

}  // namespace corvel
