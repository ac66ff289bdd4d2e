#pragma once

#include <QWidget>
#include <optional>

#include <vector>
#include "state/app_state.h"

class QLabel;
class QScrollArea;

namespace corvel {

class AppContext;
class AppState;
class CardGrid;
class TapCard;
class TopBar;

// The screen of phase cashier: the point of sale's employees as cards; a tap logs one in (with the PIN dialog
// when the employee has a PIN).
class CashierScreen : public QWidget {
    Q_OBJECT
public:
    explicit CashierScreen(AppContext& context, QWidget* parent = nullptr);

    // The avatar letter: the name's first character in upper case, "?" for an empty name.
    static QString initial(const QString& name);

    std::vector<TapCard*> cards() const;
    TopBar* topBar() const { return m_bar; }
    QLabel* emptyText() const { return m_empty; }

    // Draws the screen for a state: the controller's, at each change.
    void showState(const AppState& state);

private:
    AppContext& m_context;
    // The state last drawn, drawn again when the theme or the language changes.
    std::optional<AppState> m_shown;
    TopBar* m_bar;
    QLabel* m_empty;
    QScrollArea* m_scroll;
    CardGrid* m_grid;
};

}  // namespace corvel
