/*
 * Puts the list of waiting print jobs into the shared close question and turns its general answer
 * into this dialog's own choice. ask() has message() build the sentence before it waits, so the
 * counts shown are those of the list it was given. Jobs printed while the question is open do not
 * change the text.
 */
#include "ui/screens/common/closing_print_jobs.h"

#include <QWidget>
#include <algorithm>
#include <array>
#include <utility>

#include "l10n/s.h"
#include "l10n/tr_context.h"
#include "ui/screens/common/close_question.h"

namespace corvel {

namespace {

// The order here is the order of the kinds in the sentence. A kind left out would still count in
// the total but would not be named.
constexpr std::array<std::pair<PrintJobKind, const char*>, 5> kKinds{{
    {PrintJobKind::sessionReport, "print.kind_report"},
    {PrintJobKind::receipt, "print.kind_receipt"},
    {PrintJobKind::cardSlip, "print.kind_card_slip"},
    {PrintJobKind::document, "print.kind_document"},
    {PrintJobKind::labels, "print.kind_labels"},
}};

}  // namespace

QString ClosingPrintJobs::message(const QList<PrintJobInfo>& jobs, const S& texts) {
    if (jobs.isEmpty()) {
        return {};
    }
    QStringList kinds;
    for (const auto& [kind, key] : kKinds) {
        const auto count =
            std::count_if(jobs.cbegin(), jobs.cend(), [kind](const PrintJobInfo& j) { return j.kind == kind; });
        // Kinds without a job are left out: two receipts and one session report give a total of 3
        // and two parts, the report first.
        if (count > 0) {
            kinds.append(texts.t(QString::fromLatin1(key), {{QStringLiteral("count"), qlonglong(count)}}));
        }
    }
    return texts.t(
        QStringLiteral("print.close_message"),
        {{QStringLiteral("count"), qlonglong(jobs.size())},
         {QStringLiteral("kinds"), kinds.join(texts.t(QStringLiteral("print.kind_separator")) + QLatin1Char(' '))}});
}

QCoro::Task<ClosingPrintJobs::Choice> ClosingPrintJobs::ask(QWidget* context, QList<PrintJobInfo> jobs) {
    // Named before the wait: this compiler destroys a braced temporary of a co_await's expression twice.
    CloseQuestion::Texts texts{TrContext::tr(context, QStringLiteral("print.close_title")),
                               message(jobs, S::of(context)), QStringLiteral("print.close_anyway"),
                               QStringLiteral("print.close_wait")};
    CloseQuestion::Names names{QStringLiteral("closingPrintJobs"), QStringLiteral("closeAnywayButton")};
    const CloseQuestion::Answer answer =
        co_await CloseQuestion::ask(context, std::move(texts), std::move(names), 480);
    // stay shares the last co_return, so whatever is neither wait nor leave keeps the window open.
    switch (answer) {
        case CloseQuestion::Answer::wait:
            co_return Choice::waitForThem;
        case CloseQuestion::Answer::leave:
            co_return Choice::closeAnyway;
        case CloseQuestion::Answer::stay:
            break;
    }
    co_return Choice::stay;
}

}  // namespace corvel
