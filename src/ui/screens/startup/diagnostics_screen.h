#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>
#include <functional>
#include <vector>

#include "core/log_entry.h"
#include "ui/screens/startup/diagnostics_run.h"

class QListWidget;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace corvel {

class AppContext;
class TopBar;

// The diagnostics page: one run of checks after the first frame and at each press of re-run, beside the newest
// lines of the application log; the copy button puts a plain-text report of both on the clipboard.
class DiagnosticsScreen : public QWidget {
    Q_OBJECT
public:
    using LogSource = std::function<QList<LogEntry>()>;

    explicit DiagnosticsScreen(AppContext& context, QWidget* parent = nullptr);

    // Where the log lines come from: the application's logger by default.
    void setLogSource(LogSource source);
    QCoro::Task<void> run();
    // Puts the report on the clipboard and returns it.
    QString copyReport();

    const std::vector<DiagnosticCheck>& checks() const { return m_checks; }
    bool running() const { return m_running; }
    QPushButton* rerunButton() const { return m_rerun; }
    QPushButton* copyButton() const { return m_copy; }
    QListWidget* logList() const { return m_log; }

signals:
    // A run ended and its results are shown.
    void ran();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    AppContext& m_context;
    LogSource m_logSource;
    std::vector<DiagnosticCheck> m_checks;
    QList<LogEntry> m_shownLog;
    bool m_running = false;
    bool m_started = false;
    TopBar* m_bar;
    QPushButton* m_rerun;
    QPushButton* m_copy;
    QProgressBar* m_progress;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    QListWidget* m_log;
};

}  // namespace corvel
