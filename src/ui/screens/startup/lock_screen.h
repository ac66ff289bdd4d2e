#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "state/app_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;

namespace corvel {

class AppContext;
class AppState;
class ErrorBanner;
class Navigator;

// The screen of phase locked, drawn above every route: unlock as the logged-in cashier (with the PIN) or switch
// cashier; with no cashier, unlock with the secret of the server connection. Logging out is always offered.
// It has a navigator of its own: the PIN dialog and messages open inside it, above the routes it covers.
class LockScreen : public QWidget {
    Q_OBJECT
public:
    explicit LockScreen(AppContext& context, QWidget* parent = nullptr);

    // Unlocking with what is typed in the secret field; the field is emptied whatever the outcome.
    void unlockWithSecret();

    QLineEdit* secretField() const { return m_secret; }
    QPushButton* unlockButton() const { return m_unlock; }
    QPushButton* unlockAsButton() const { return m_unlockAs; }
    QPushButton* switchButton() const { return m_switch; }
    QPushButton* logoutButton() const { return m_logout; }
    ErrorBanner* errorBanner() const { return m_error; }
    Navigator& nav() const { return *m_nav; }
    bool hasError() const { return m_wrongSecret; }

    // Draws the screen for a state: the controller's, at each change.
    void showState(const AppState& state);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // On a page shorter than the form (a small till at a large zoom, a wrong secret's message shown) the lock's
    // picture gives its room to the form and the gaps narrow: every key and text of the form stays whole.
    void fitHeight();

    AppContext& m_context;
    // The state last drawn, drawn again when the theme or the language changes.
    std::optional<AppState> m_shown;
    Navigator* m_nav;
    QWidget* m_content;
    QWidget* m_column;
    QLabel* m_icon;
    std::vector<QSpacerItem*> m_gaps;
    QLabel* m_title;
    QWidget* m_cashierBlock;
    QPushButton* m_unlockAs;
    QPushButton* m_switch;
    QWidget* m_secretBlock;
    QLabel* m_secretLabel;
    QLineEdit* m_secret;
    QPushButton* m_unlock;
    ErrorBanner* m_error;
    QPushButton* m_logout;
    bool m_wrongSecret = false;
};

}  // namespace corvel
