#pragma once

#include <QApplication>
#include <QSocketNotifier>
#include <memory>

namespace corvel {

class Logger;

// The point-of-sale process's application object: the product's name, version and icon, an error that escapes
// an event handler logged as "Toolkit error" instead of ending the process, and a polite end on SIGTERM or
// SIGINT (the main window closes, as when the user closes it).
class CorvelApplication final : public QApplication {
    Q_OBJECT
public:
    static constexpr const char* productName = "Corvel POS";
    static constexpr const char* desktopName = "corvel-pos";

    CorvelApplication(int& argc, char** argv);
    ~CorvelApplication() override;

    // Errors caught in event handlers go to this log from now on (none: only to the console).
    void setErrorLogger(Logger* logger) { m_logger = logger; }

    bool notify(QObject* receiver, QEvent* event) override;

    // The application icon: the installed picture beside the program, else a drawn one.
    static QIcon productIcon();

signals:
    // SIGTERM or SIGINT arrived.
    void quitRequested();

private:
    void installQuitSignals();

    Logger* m_logger = nullptr;
    std::unique_ptr<QSocketNotifier> m_quitNotifier;
};

}  // namespace corvel
