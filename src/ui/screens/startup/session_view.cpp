#include "ui/screens/startup/session_view.h"

#include "core/fmt.h"
#include "state/app_state.h"

namespace corvel {

std::pair<QString, TextParams> SessionView::stateText(const AppState& state) {
    const std::optional<SessionInfo>& session = state.session();
    // A closing answers with the session it closed: that point of sale has no open session any more.
    if (!session || session->isClosed()) {
        return {QStringLiteral("session.none"), {}};
    }
    if (session->needsOpening()) {
        return {QStringLiteral("session.needs_opening"), {{QStringLiteral("name"), session->name()}}};
    }
    if (session->isClosing()) {
        return {QStringLiteral("session.state_closing"), {}};
    }
    if (session->isOpen() && !state.loginNumber()) {
        // Offline, the server cannot be asked for a login number; whether this workstation joined the session
        // before is not known here, and the notice below says what it lacks.
        if (!state.online()) {
            return {QStringLiteral("session.open_offline"), {}};
        }
        return {QStringLiteral("session.not_joined"), {}};
    }
    return {QStringLiteral("session.state_opened"), {}};
}

bool SessionView::openingOffered(const AppState& state) {
    return state.online() && (!state.session() || state.session()->needsOpening() || state.session()->isClosed());
}

std::optional<double> SessionView::openingCash(const QString& text) {
    const std::optional<double> amount = Fmt::parseNumber(text);
    if (!amount || *amount < 0) {
        return std::nullopt;
    }
    return amount;
}

}  // namespace corvel
