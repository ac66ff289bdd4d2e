#include "ui/screens/common/closing_print_jobs.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <utility>

#include "l10n/s.h"
#include "l10n/tr_context.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"

namespace corvel {

namespace {

constexpr std::array<std::pair<PrintJobKind, const char*>, 5> kKinds{{
    {PrintJobKind::sessionReport, "print.kind_report"},
    {PrintJobKind::receipt, "print.kind_receipt"},
    {PrintJobKind::cardSlip, "print.kind_card_slip"},
    {PrintJobKind::document, "print.kind_document"},
    {PrintJobKind::labels, "print.kind_labels"},
}};

constexpr int kStay = 0;
constexpr int kWait = 1;
constexpr int kClose = 2;

}  // namespace

QString ClosingPrintJobs::message(const QList<PrintJobInfo>& jobs, const S& texts) {
    if (jobs.isEmpty()) {
        return {};
    }
    QStringList kinds;
    for (const auto& [kind, key] : kKinds) {
        const auto count =
            std::count_if(jobs.cbegin(), jobs.cend(), [kind](const PrintJobInfo& j) { return j.kind == kind; });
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
    Navigator* nav = Navigator::of(context);
    if (nav == nullptr) {
        co_return Choice::stay;
    }
    auto* card = new DialogCard(TrContext::tr(nav, QStringLiteral("print.close_title")));
    card->setParent(nav);
    card->setObjectName(QStringLiteral("closingPrintJobs"));
    card->setDesignWidth(480);
    auto* text = new QLabel(message(jobs, S::of(nav)), card);
    text->setObjectName(QStringLiteral("dialogMessage"));
    text->setProperty("role", QStringLiteral("body"));
    text->setWordWrap(true);
    card->body()->addWidget(text);
    QPushButton* anyway = card->addButton(ButtonKind::Text, TrContext::tr(card, QStringLiteral("print.close_anyway")));
    anyway->setObjectName(QStringLiteral("closeAnywayButton"));
    Buttons::setDanger(anyway, true);
    QPushButton* wait = card->addButton(ButtonKind::Filled, TrContext::tr(card, QStringLiteral("print.close_wait")));
    wait->setObjectName(QStringLiteral("waitButton"));
    const auto finish = [card](int result) {
        if (Route* route = Route::of(card)) {
            route->finish(result);
        }
    };
    QObject::connect(anyway, &QPushButton::clicked, card, [finish] { finish(kClose); });
    QObject::connect(wait, &QPushButton::clicked, card, [finish] { finish(kWait); });
    auto* route = new Route(Route::Kind::Dialog, card, kStay);
    // The safe answer under the cashier's Enter: nothing is lost by waiting.
    route->setInitialFocus(wait);
    const QVariant result = co_await nav->push(route);
    switch (result.toInt()) {
        case kWait:
            co_return Choice::waitForThem;
        case kClose:
            co_return Choice::closeAnyway;
        default:
            co_return Choice::stay;
    }
}

}  // namespace corvel
