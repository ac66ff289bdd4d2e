#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace corvel {

// What a job prints, as the cashier would name it.
enum class PrintJobKind { document, receipt, cardSlip, sessionReport, labels };

// The sale a receipt job prints, and what the end of that job settles. `left` is told once, when the job left the
// queue printed or dropped by a user; never while it waits, and never when the queue closes with the job still in
// it: a receipt the printer never got stays the sale's due.
struct PrintJobSale {
    QString uuid;
    std::function<void()> left;
};

// What users see of a queued print job.
struct PrintJobInfo {
    QString id;
    QString label;
    QString printerName;  // empty: the default printer
    int attempts = 0;
    QDateTime createdAt;  // start of the current retry period
    bool waiting = true;  // false: stopped until a user retries it
    PrintJobKind kind = PrintJobKind::document;

    bool operator==(const PrintJobInfo&) const = default;
};

}  // namespace corvel
