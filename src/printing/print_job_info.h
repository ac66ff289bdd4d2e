#pragma once

#include <QDateTime>
#include <QString>

namespace corvel {

// What a job prints, as the cashier would name it.
enum class PrintJobKind { document, receipt, cardSlip, sessionReport, labels };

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
