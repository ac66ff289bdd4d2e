#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include "printing/print_job_info.h"

class QWidget;

namespace corvel {

class S;

// What the window says when it is asked to close while print jobs still wait in the queue, which lives only as
// long as the program: how many documents and of what kind, and the choice between trying them again now and
// closing when they are printed, or closing anyway (they are then not printed).
class ClosingPrintJobs {
public:
    enum class Choice { stay, waitForThem, closeAnyway };

    // "2 documents wait for the printer: 1 session report, 1 receipt." Kinds in a fixed order; empty for no job.
    static QString message(const QList<PrintJobInfo>& jobs, const S& texts);

    // Asks on context's navigator; stay when dismissed (Escape, a click beside the card) or when there is none.
    static QCoro::Task<Choice> ask(QWidget* context, QList<PrintJobInfo> jobs);
};

}  // namespace corvel
