/*
 * Answers the customer display's queries from the settings and application state, and tells the
 * link when either changes. Each query is worked out from the current state and nothing is cached,
 * so an answer is as fresh as the call. follow sets up the notifications and picks which of the
 * link's handlers a change calls.
 */
#include "customer_display/app_display_source.h"

#include "customer_display/customer_display_link.h"
#include "customer_display/display_config_builder.h"
#include "state/app_controller.h"
#include "state/settings_controller.h"

namespace corvel {

AppDisplaySource::AppDisplaySource(SettingsController& settings, AppController& app, QString supportPath,
                                   SaleState sale)
    : m_settings(settings), m_app(app), m_supportPath(std::move(supportPath)), m_sale(std::move(sale)) {}

DisplayLinkSettings AppDisplaySource::linkSettings() const {
    return DisplayConfigBuilder::linkSettingsOf(m_settings.state());
}

DisplayConfig AppDisplaySource::displayConfig() const {
    return DisplayConfigBuilder::build(m_settings.state(), m_app.state().boot().get(), m_supportPath);
}

DisplayState AppDisplaySource::displayState() const {
    const AppState& app = m_app.state();
    if (!app.boot() || app.phase() != AppPhase::pos) {
        return DisplayState::inactive();
    }
    // The sale callback is optional; without it the display is reported active with every other
    // field at its default.
    if (m_sale) {
        return m_sale();
    }
    DisplayState selling;
    selling.active = true;
    return selling;
}

void AppDisplaySource::follow(CustomerDisplayLink& link) {
    m_settings.listen(&link, [&link](const AppSettings* previous, const AppSettings& next) {
        if (DisplayConfigBuilder::restartsDisplay(previous, next)) {
            link.displaySettingsChanged();
        } else {
            link.configChanged();
        }
    });
    // The link is the connection's context object, so Qt disconnects when it is destroyed and the
    // captured reference is not used afterwards.
    QObject::connect(&m_app, &AppController::stateChanged, &link,
                     [&link](const AppState& previous, const AppState& next) {
                         // Both tests may hold for one change; the link then hears of the
                         // configuration before the state.
                         if (previous.boot() != next.boot()) {
                             link.configChanged();
                         }
                         if (previous.phase() != next.phase()) {
                             link.stateChanged();
                         }
                     });
}

}  // namespace corvel
