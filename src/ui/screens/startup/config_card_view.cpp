/*
 * Turns the JSON of one configuration into the values its card shows. A missing field or one of
 * the wrong type leaves an empty or default value instead of raising an error, so a partly filled
 * object still gives a usable view.
 */
#include "ui/screens/startup/config_card_view.h"

namespace corvel {

namespace {

QString text(const Json& map, const char* key) {
    const auto found = map.find(key);
    if (found == map.end() || !found->is_string()) {
        return {};
    }
    return QString::fromStdString(found->get<std::string>());
}

}  // namespace

ConfigCardView ConfigCardView::of(const Json& config) {
    ConfigCardView view;
    if (!config.is_object()) {
        return view;
    }
    const auto id = config.find("id");
    if (id != config.end() && id->is_number_integer()) {
        view.id = id->get<int64_t>();
    }
    view.name = text(config, "name");
    const QString company = text(config, "company_name");
    const QString currency = text(config, "currency");
    // The separator appears only between two non-empty parts: "Shop" and "EUR" give "Shop · EUR",
    // while "EUR" alone stays "EUR".
    view.subtitle =
        company.isEmpty() || currency.isEmpty() ? company + currency : company + QStringLiteral(" · ") + currency;
    // Only the JSON boolean true counts; a missing key, 1 or "true" gives false.
    view.desktopEnabled = config.value("desktop_enabled", Json()) == Json(true);
    const auto session = config.find("session");
    const bool hasSession = session != config.end() && session->is_object();
    const QString state = hasSession ? text(*session, "state") : QString();
    if (state == QLatin1String("opened")) {
        view.sessionKey = QStringLiteral("session.state_opened");
        view.sessionColor = QColor::fromRgba(0xFF16A34Au);
    } else if (state == QLatin1String("opening_control")) {
        view.sessionKey = QStringLiteral("session.state_opening");
        view.sessionColor = QColor::fromRgba(0xFFEA580Cu);
    } else if (state == QLatin1String("closing_control")) {
        view.sessionKey = QStringLiteral("session.state_closing");
        view.sessionColor = QColor::fromRgba(0xFFEA580Cu);
    } else {
        // Covers a missing session as well as an unknown state; sessionColor keeps its default.
        view.sessionKey = QStringLiteral("session.state_none");
    }
    // The user's name sits beside the session object, not in it, and is ignored when there is no
    // session.
    if (hasSession) {
        view.sessionUser = text(config, "session_user");
    }
    return view;
}

}  // namespace corvel
