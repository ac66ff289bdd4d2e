#include "app/corvel_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <cmath>

#include "app/activity_filter.h"
#include "app/drag_scrolling.h"
#include "app/fade_overlay.h"
#include "app/root_shell.h"
#include "app/startup_trace.h"
#include "l10n/s_delegate.h"
#include "platform/platform_host.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/settings_controller.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/keyboard/keyboard_panel.h"
#include "ui/keyboard/virtual_keyboard_host.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"
#include "ui/theme/theme_settings.h"

namespace corvel {

CorvelApp::CorvelApp(AppContext& context, PlatformHost* platformHost, QWidget* parent)
    : QWidget(parent), m_context(context), m_platformHost(platformHost) {
    setObjectName(QStringLiteral("corvelApp"));
    setWindowTitle(QStringLiteral("Corvel POS"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new Navigator(this);
    layout->addWidget(m_navigator);

    m_context.settings().listen(
        this, [this](const AppSettings*, const AppSettings& next) { applySettings(next); }, true);

    // The on-screen keyboard serves every field of every screen and dialog.
    SettingsController& settings = m_context.settings();
    VirtualKeyboardHost::attachTo(*m_navigator, KeyboardSettings::from(settings.state()))->follow(settings);

    m_shell = new RootShell(m_context, *m_navigator);
    m_navigator->show(new Route(Route::Kind::Page, m_shell));

    AppController& controller = m_context.appController();
    m_activity = std::make_unique<ActivityFilter>([&controller] { controller.touch(); });
    m_dragScrolling = std::make_unique<DragScrolling>();
    if (StartupTrace::enabled()) {
        controller.listen(this, [](const AppState*, const AppState& next) {
            const bool readyToSell = next.phase() == AppPhase::cashier || next.phase() == AppPhase::pos;
            if (readyToSell && next.catalog()) {
                StartupTrace::mark("sale-ready");
            }
        });
    }
}

void CorvelApp::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    StartupTrace::mark("first-frame");
}

CorvelApp::~CorvelApp() {
    m_dragScrolling.reset();
    m_activity.reset();
}

ThemeInputs CorvelApp::themeInputs(const AppSettings& settings, const QString& supportPath) {
    ThemeInputs inputs = ThemeSettings::inputs(settings, supportPath);
    // A scale this close to 1 is the unscaled interface (and keeps its pixel-exact sizes).
    if (std::abs(inputs.scale - 1.0) < 0.01) {
        inputs.scale = 1.0;
    }
    return inputs;
}

void CorvelApp::applySettings(const AppSettings& settings) {
    const ThemeInputs inputs = themeInputs(settings, m_context.services().supportPath());
    if (m_inputs == inputs) {
        return;
    }
    const bool languageChanged = m_inputs && m_inputs->language != inputs.language;
    if (m_inputs) {
        // The old look fades into the new one.
        FadeOverlay::start(*this);
    }
    m_inputs = inputs;
    SDelegate::install(qApp, QLocale(inputs.language));
    ThemeApplier::apply(*qApp, std::make_shared<const Theme>(buildTheme(inputs)));
    if (languageChanged) {
        QEvent change(QEvent::LanguageChange);
        for (QWidget* widget : QApplication::allWidgets()) {
            QCoreApplication::sendEvent(widget, &change);
        }
    }
}

void CorvelApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_titleBarApplied && m_platformHost && windowHandle()) {
        m_titleBarApplied = true;
        m_platformHost->applyTitleBarTheme(*windowHandle());
    }
}

}  // namespace corvel
