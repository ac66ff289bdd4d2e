#pragma once

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QList>
#include <QWidget>

#include "l10n/s.h"
#include "printing/print_job_info.h"

namespace corvel {

class PrinterService;
class StatusChip;

// What the chip and the dialog show of the print queue, without widgets.
struct PrintQueueView {
    // Red when a job has stopped retrying, orange while all of them still retry by themselves.
    static QColor chipColor(const QList<PrintJobInfo>& jobs);
    static QString chipText(const QList<PrintJobInfo>& jobs, const S& texts);
    // The chip short of room: the number alone.
    static QString shortText(const QList<PrintJobInfo>& jobs);
    // What the dialog says once nothing waits: everything printed only when no job was cancelled from it, since a
    // cancelled job is not printed.
    static QString emptyText(int cancelled, const S& texts);
    // Printer (or the default printer), creation time, and the retry state with the attempts.
    static QString subtitle(const PrintJobInfo& job, const S& texts);
};

// The header's sign that documents wait for their printer: hidden while the queue is empty; a tap opens the
// print-queue dialog.
class PrintQueueChip : public QWidget {
    Q_OBJECT
public:
    PrintQueueChip(PrinterService& printer, bool solid, QWidget* parent = nullptr);

    StatusChip* chip() const { return m_chip; }
    // Short of room, the chip shows only the number of documents beside its icon, its text in its tooltip.
    void setShort(bool shortened);
    bool isShort() const { return m_short; }
    int fullWidth() const;
    int shortWidth() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    PrinterService& m_printer;
    StatusChip* m_chip;
    bool m_short = false;
};

// The jobs waiting for their printer, each with Retry and Cancel, and Retry all; completes when closed.
QCoro::Task<void> showPrintQueueDialog(QWidget* context, PrinterService& printer);

}  // namespace corvel
