/*
 * Builds the interface page of the settings and ties each control to the stored settings. Plain
 * rows hand addChoice or addSwitch one function that reads the setting and one that turns the new
 * value into a change to write. Full screen and zoom need more: the first waits for the window
 * before anything is saved, the second writes when a drag ends rather than during it. What must
 * follow the settings later is registered with onRefresh, so the controls are brought back to the
 * stored values from there.
 */
#include "ui/screens/settings/interface_tab_page.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QWindow>

#include "core/fmt.h"
#include "core/spawn.h"
#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_services.h"
#include "ui/controls/buttons.h"
#include "ui/controls/dialogs.h"
#include "ui/screens/common/full_screen.h"
#include "ui/screens/settings/appearance_tiles.h"
#include "ui/screens/settings/setting_row.h"
#include "ui/screens/settings/settings_section.h"
#include "ui/screens/settings/settings_slider.h"
#include "ui/screens/settings/toggle_switch.h"

namespace corvel {

InterfaceTabPage::InterfaceTabPage(SettingsEnv env, QWidget* parent) : SettingsPage(std::move(env), parent) {
    auto* appearance = addSection(QStringLiteral("settings.appearance"));
    // The parameter env was moved into the base class above and hides the method of the same name,
    // so this->env() is needed to reach the page's own copy.
    m_appearance = new AppearanceTiles(this->env(), appearance);
    appearance->add(m_appearance);
    onRefresh([this] { m_appearance->refresh(); });
    buildInterface();
    buildTouch();
}

void InterfaceTabPage::buildInterface() {
    auto* section = addSection(QStringLiteral("settings.tab_interface"));
    QComboBox* language = addChoice(
        section, QStringLiteral("settings.language"), QStringLiteral("settings.digits_note"),
        [](const AppSettings& s) { return InterfaceTabModel::languages(s.language()); },
        [](const AppSettings& s) { return QVariant(s.language()); },
        [](const QVariant& v) { return AppSettings::Changes{.language = v.toString()}; });
    language->setObjectName(QStringLiteral("language"));
    // The function that would turn the switch into a change is left empty here, and an action
    // takes its place: the setting may be written only after the window has answered.
    ToggleSwitch* full = addSwitch(
        section, QStringLiteral("menu.fullscreen"), QString(), [](const AppSettings& s) { return s.fullScreen(); }, {},
        [this](bool on) {
            QPointer<InterfaceTabPage> self = this;
            // Read at each toggle, not when the page is built, so a request set later through
            // setFullScreenRequest is used from the next toggle on.
            InterfaceTabModel::FullScreenRequest request = m_fullScreen;
            if (!request) {
                QPointer<QWidget> window = this->window();
                QPointer<QWidget> page = this;
                request = [window, page](bool wanted) { return askWindow(window, page, wanted); };
            }
            // The coroutine's lambda captures nothing and gets all it needs as parameters.
            // Parameters are copied into the coroutine's frame, while captures would stay in the
            // temporary lambda, which is gone once this statement ends and the coroutine is still
            // waiting.
            spawn(
                [](QPointer<InterfaceTabPage> self, SettingsWriter writer, InterfaceTabModel::FullScreenRequest request,
                   bool on) -> QCoro::Task<void> {
                    // The page can be destroyed during this wait. The writer and the request are
                    // the coroutine's own copies, so the work goes on without the page, and self
                    // is tested before it is used again.
                    const bool saved = co_await InterfaceTabModel::setFullScreen(writer, request, on);
                    if (!saved && self) {
                        // The window stayed as it was: the switch shows the setting again.
                        self->refresh();
                    }
                }(self, env().writer, request, on),
                QStringLiteral("Full screen setting"), env().context->services().logger());
        });
    full->setObjectName(QStringLiteral("fullScreen"));
    addSwitch(
        section, QStringLiteral("settings.product_images"), QString(),
        [](const AppSettings& s) { return s.productImages(); },
        [](bool on) { return AppSettings::Changes{.productImages = on}; });
    addSwitch(
        section, QStringLiteral("settings.category_images"), QStringLiteral("settings.category_images_help"),
        [](const AppSettings& s) { return s.categoryImages(); },
        [](bool on) { return AppSettings::Changes{.categoryImages = on}; });
    // The captured page supplies texts() whenever the list is made, for the label of the automatic
    // choice, whose value is 0.
    addChoice(
        section, QStringLiteral("settings.grid_columns"), QString(),
        [this](const AppSettings& s) { return InterfaceTabModel::gridColumns(s.gridColumns(), texts()); },
        [](const AppSettings& s) { return QVariant(qlonglong(s.gridColumns())); },
        [](const QVariant& v) { return AppSettings::Changes{.gridColumns = v.toLongLong()}; });
    auto* note = new QLabel(t(QStringLiteral("settings.logo_note")));
    note->setProperty("role", "caption");
    note->setWordWrap(true);
    section->add(note);
}

void InterfaceTabPage::buildTouch() {
    auto* section = addSection(QStringLiteral("settings.touch_section"));
    addSwitch(
        section, QStringLiteral("settings.touch_mode"), QStringLiteral("settings.touch_mode_help"),
        [](const AppSettings& s) { return s.touchMode(); },
        [](bool on) { return AppSettings::Changes{.touchMode = on}; });
    addChoice(
        section, QStringLiteral("settings.virtual_keyboard"), QStringLiteral("settings.virtual_keyboard_help"),
        [this](const AppSettings& s) { return InterfaceTabModel::virtualKeyboards(s.virtualKeyboard(), texts()); },
        [](const AppSettings& s) { return QVariant(s.virtualKeyboard()); },
        [](const QVariant& v) { return AppSettings::Changes{.virtualKeyboard = v.toString()}; });
    buildZoom(section);
    addSwitch(
        section, QStringLiteral("settings.cart_actions_side"), QStringLiteral("settings.cart_actions_side_help"),
        [](const AppSettings& s) { return s.cartActionsSide(); },
        [](bool on) { return AppSettings::Changes{.cartActionsSide = on}; });
    addSwitch(
        section, QStringLiteral("settings.show_line_actions"), QString(),
        [](const AppSettings& s) { return s.showLineActions(); },
        [](bool on) { return AppSettings::Changes{.showLineActions = on}; });
    addSwitch(
        section, QStringLiteral("settings.show_quick_cash"), QString(),
        [](const AppSettings& s) { return s.showQuickCash(); },
        [](bool on) { return AppSettings::Changes{.showQuickCash = on}; });
    addSwitch(
        section, QStringLiteral("settings.show_cart_toolbar"), QStringLiteral("settings.show_cart_toolbar_help"),
        [](const AppSettings& s) { return s.showCartToolbar(); },
        [](bool on) { return AppSettings::Changes{.showCartToolbar = on}; });
}

void InterfaceTabPage::buildZoom(SettingsSection* section) {
    // The title stays empty here because it contains the current zoom; the refresh function at the
    // end fills it in.
    SettingRow* row = addRow(section, QString(), QString());
    auto* value = new QLabel();
    value->setProperty("role", "body");
    // A number with its unit reads left to right in every language.
    value->setLayoutDirection(Qt::LeftToRight);
    // A button lays its text out in the interface's direction: isolated, the figure keeps its unit on its right.
    auto* reset = Buttons::text(Fmt::isolated(QStringLiteral("100 %")));
    reset->setObjectName(QStringLiteral("zoomReset"));
    auto* trailing = new QWidget();
    auto* trailingLayout = new QHBoxLayout(trailing);
    trailingLayout->setContentsMargins(0, 0, 0, 0);
    trailingLayout->addWidget(value);
    trailingLayout->addWidget(reset);
    row->setTrailing(trailing);
    auto* slider = new SettingsSlider();
    slider->setObjectName(QStringLiteral("zoom"));
    slider->setRange(InterfaceTabModel::kZoomMinStep, InterfaceTabModel::kZoomMaxStep);
    // The slider counts in tenths of the scale, so one step is 10 %. Qt's default page step of 10
    // would cross the whole range, 7 to 16, in a single move.
    slider->setPageStep(1);
    slider->setTickInterval(1);
    slider->setAccessibleName(t(QStringLiteral("settings.ui_scale")));
    row->addBelow(slider);
    // Saved when the thumb is let go (or moved by keys): every new scale rebuilds the whole interface.
    const auto save = [this, slider] {
        const double scale = InterfaceTabModel::scaleOfStep(slider->value());
        // An exact comparison works for scales set here: step 11 gives 11 / 10.0, the same double
        // as a stored 1.1. Letting the thumb go where it started therefore writes nothing.
        if (scale != settings().uiScale()) {
            env().writer.start({.uiScale = scale});
        }
    };
    connect(slider, &QSlider::sliderReleased, this, save);
    // During a drag only the figure follows the thumb, and the write is left to sliderReleased. A
    // change with the thumb not held, as with the arrow keys, has no release to wait for and is
    // saved at once.
    connect(slider, &QSlider::valueChanged, this, [slider, value, save](int step) {
        value->setText(QString::number(InterfaceTabModel::zoomPercent(InterfaceTabModel::scaleOfStep(step))) +
                       QStringLiteral(" %"));
        if (!slider->isSliderDown()) {
            save();
        }
    });
    // Only the setting is written; the slider and the figure move when the refresh function below
    // runs.
    connect(reset, &QPushButton::clicked, this, [this] { env().writer.start({.uiScale = 1.0}); });
    onRefresh([this, row, slider, value] {
        const double scale = settings().uiScale();
        row->setTitle(InterfaceTabModel::zoomTitle(scale, texts()));
        value->setText(QString::number(InterfaceTabModel::zoomPercent(scale)) + QStringLiteral(" %"));
        // A refresh in the middle of a drag must not pull the thumb away from the user's finger or
        // pointer.
        if (!slider->isSliderDown()) {
            // Without the blocker, setValue would emit valueChanged and save, so merely showing
            // the page could alter the setting: a stored 1.25 sits at step 13, which would be
            // written back as 1.3. As the signal is held back, the figure is set separately above,
            // from the stored scale, and still reads 125 %.
            const QSignalBlocker blocker(slider);
            slider->setValue(InterfaceTabModel::zoomStep(scale));
        }
    });
}

// Not a coroutine itself: it passes on the task from FullScreen::ask, and the caller's co_await
// waits on that one directly.
QCoro::Task<bool> InterfaceTabPage::askWindow(QPointer<QWidget> window, QPointer<QWidget> page, bool fullScreen) {
    return FullScreen::ask(std::move(window), std::move(page), fullScreen);
}

bool InterfaceTabPage::coversScreen(const QWidget& window) {
    return FullScreen::coversScreen(window);
}

// The window comes as a QPointer because it may be deleted while the answer is awaited; the
// pointer then turns null instead of dangling.
QCoro::Task<bool> InterfaceTabPage::windowFullScreen(QPointer<QWidget> window, bool fullScreen) {
    return FullScreen::set(std::move(window), fullScreen);
}

}  // namespace corvel
