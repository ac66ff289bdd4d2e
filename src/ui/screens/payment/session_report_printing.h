#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace corvel {

class AppContext;

// Fetches a session's report (the current session when none is given) and prints it; true when it went to the
// printer or into the queue. The toasts go to the window, so the function may run after its dialog closed.
using SessionReportPrint = std::function<QCoro::Task<bool>(bool details, std::optional<int64_t> sessionId)>;

// Captures at creation what the returned function needs: the texts of context, the services, the bootstrap of the
// point of sale (none loaded: the function answers false) and the settings' show_taxes.
SessionReportPrint sessionReportPrinter(QWidget* context, AppContext& app);

// The current session's report in the PDF dialog, whose Print prints it and says whether it was printed or queued.
QCoro::Task<void> previewSessionReport(QWidget* context, AppContext& app, bool details);

}  // namespace corvel
