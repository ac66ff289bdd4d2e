#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <optional>

#include <optional>
#include "state/app_state.h"

#include "ui/screens/common/screen_error.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace corvel {

class AppContext;
class AppState;
class ErrorBanner;
class Navigator;
class StatusChip;
class TopBar;

// The screen of phase session: the state of the point of sale's session, opening a new one with its counted
// cash and notes, and the ways out (refresh, settings, diagnostics, cashier, point of sale, logout).
class SessionScreen : public QWidget {
    Q_OBJECT
public:
    SessionScreen(AppContext& context, Navigator& nav, QWidget* parent = nullptr);

    // Opens a session with what is typed (the Open button).
    QCoro::Task<void> open();

    QLineEdit* cashField() const { return m_cash; }
    QPlainTextEdit* notesField() const { return m_notes; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* refreshButton() const { return m_refresh; }
    QLabel* stateLabel() const { return m_stateText; }
    ErrorBanner* errorBanner() const { return m_error; }
    ErrorBanner* appErrorBanner() const { return m_appError; }
    TopBar* topBar() const { return m_bar; }
    bool opening() const { return m_opening; }
    const std::optional<ScreenError>& error() const { return m_ownError; }

    // Draws the screen for a state: the controller's, at each change.
    void showState(const AppState& state);

private:
    void setOpening(bool opening);

    AppContext& m_context;
    // The state last drawn, drawn again when the theme or the language changes.
    std::optional<AppState> m_shown;
    Navigator& m_nav;
    TopBar* m_bar;
    QLabel* m_icon;
    QLabel* m_stateText;
    QLabel* m_notice;
    StatusChip* m_pending;
    QWidget* m_openingBlock;
    QWidget* m_cashBlock;
    QLabel* m_cashLabel;
    QLabel* m_cashHelp;
    QLabel* m_currency;
    QLineEdit* m_cash;
    QLabel* m_notesLabel;
    QPlainTextEdit* m_notes;
    QPushButton* m_open;
    QLabel* m_closing;
    QPushButton* m_refresh;
    ErrorBanner* m_error;
    ErrorBanner* m_appError;
    std::optional<ScreenError> m_ownError;
    bool m_opening = false;
};

}  // namespace corvel
