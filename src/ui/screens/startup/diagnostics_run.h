#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/log_entry.h"
#include "l10n/s.h"

namespace corvel {

class AppContext;

// One result row: ok true (passed), false (failed) or none (information only).
struct DiagnosticCheck {
    QString label;
    std::optional<bool> ok;
    QString detail;

    bool operator==(const DiagnosticCheck&) const = default;
};

// The diagnostics' checks and report, without widgets.
class DiagnosticsRun {
public:
    static constexpr int kMaxLogLines = 150;

    // One run: version, support, data folder; the server and the module; the local database (with a loaded point
    // of sale its cached counts, last synchronisation and unsent sales); the printers. Each check reports its own
    // failure as a failed row; nothing raises.
    static QCoro::Task<std::vector<DiagnosticCheck>> run(AppContext& context, S texts);

    // The log entries shown: the newest first, at most 150.
    static QList<LogEntry> shownLog(const QList<LogEntry>& recentOldestFirst);
    // The text put on the clipboard: one line per check, an empty line, then the shown log oldest first.
    static QString report(const std::vector<DiagnosticCheck>& checks, const QList<LogEntry>& shownNewestFirst);
    // "OK", "KO" or "i", the label, ": " and the detail.
    static QString checkLine(const DiagnosticCheck& check);
};

}  // namespace corvel
