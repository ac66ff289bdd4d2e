#pragma once

#include <QWidget>
#include <optional>

#include "state/app_state.h"

#include "core/json.h"

class QLabel;
class QVBoxLayout;

namespace corvel {

class AppContext;
class AppState;
class CardGrid;
class ErrorBanner;
class StatusChip;
class TapCard;
class TopBar;

// The screen of phase selectConfig: the points of sale the server allows, as cards with their session's state;
// a tap on an enabled card starts the selection.
class ConfigSelectScreen : public QWidget {
    Q_OBJECT
public:
    ConfigSelectScreen(AppContext& context, QWidget* parent = nullptr);

    // The cards shown, in the server's order.
    std::vector<TapCard*> cards() const;
    QLabel* emptyText() const { return m_empty; }
    ErrorBanner* errorBanner() const { return m_error; }
    StatusChip* emailWarning() const { return m_emailWarning; }
    QLabel* connectedAs() const { return m_connectedAs; }

    // Draws the screen for a state: the controller's, at each change.
    void showState(const AppState& state);

private:
    TapCard* makeCard(const Json& config, bool busy);

    AppContext& m_context;
    // The state last drawn, drawn again when the theme or the language changes.
    std::optional<AppState> m_shown;
    TopBar* m_bar;
    QLabel* m_connectedAs;
    StatusChip* m_emailWarning;
    ErrorBanner* m_error;
    QLabel* m_empty;
    CardGrid* m_grid;
};

}  // namespace corvel
