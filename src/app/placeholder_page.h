#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace corvel {

class ErrorBanner;
class Logger;

// A simple page for a phase whose own screen is not there yet: it names the phase, says what it is about and
// offers the application controller's actions as buttons, so the workstation can be taken through every phase.
class PlaceholderPage final : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<void>()>;

    PlaceholderPage(const QString& title, Logger& logger, QWidget* parent = nullptr);

    void setText(const QString& text);
    // A place for fields or a list above the buttons.
    QVBoxLayout& body() { return *m_body; }
    // A button that runs action; while it runs every button of the page is disabled, and its failure is shown.
    QPushButton* addAction(const QString& text, Action action, bool primary = false);
    void clearActions();
    void showError(const std::exception_ptr& error);
    // A translation key.
    void showErrorKey(const QString& key);
    void clearError();
    bool busy() const { return m_busy || m_elsewhereBusy; }
    // Work started elsewhere (the controller's own) also keeps the buttons off until it ends.
    void setElsewhereBusy(bool busy);

private:
    QCoro::Task<void> run(Action action);
    void setBusy(bool busy);
    void updateButtons();

    Logger& m_logger;
    QLabel* m_text;
    ErrorBanner* m_error;
    QVBoxLayout* m_body;
    QWidget* m_buttons;
    std::vector<QPushButton*> m_actions;
    bool m_busy = false;
    bool m_elsewhereBusy = false;
};

}  // namespace corvel
