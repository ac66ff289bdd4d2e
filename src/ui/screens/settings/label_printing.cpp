/*
 * Takes a label print from the request on the screen to the printer. showDialog checks that labels
 * are available, that the cart has lines and that the user may print, then opens the dialog and
 * builds the items from the settings it stored. printItems refuses an empty or too large job,
 * renders the PDF, shows a preview if wanted and sends it, after which the user may be offered to
 * remove the labelled lines. These steps are coroutines, and the screen can vanish at any wait, so
 * it is held in a QPointer and tested again before it is used.
 */
#include "ui/screens/settings/label_printing.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/app_exception.h"
#include "l10n/s.h"
#include "l10n/tr_context.h"
#include "printing/document_service.h"
#include "printing/documents/label_fit_check.h"
#include "printing/documents/label_pdf_builder.h"
#include "printing/printer_service.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"
#include "ui/controls/buttons.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/common/permission_guard.h"
#include "ui/screens/settings/label_job.h"
#include "ui/screens/settings/label_print_dialog.h"
#include "ui/screens/settings/pdf_pages.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// A hidden screen counts as gone, just like a deleted one: messages and dialogs would have no
// place to appear.
bool shown(const QPointer<QWidget>& screen) {
    return screen && screen->isVisible();
}

// The one builder of the point of sale's labels: the check before printing and the print lay out with it.
LabelPdfBuilder labelBuilder(const PosBootstrap& boot, const QString& language) {
    return LabelPdfBuilder(DocumentService::loadFonts(), boot.currency(), language, boot.company().name());
}

// The on-screen preview of the labels with a Print button; true when Print was pressed.
QCoro::Task<bool> previewDialog(QWidget* screen, QByteArray pdf) {
    // With no navigator there is nowhere to ask, and the answer is the same as closing the
    // preview: nothing is printed.
    Navigator* nav = Navigator::of(screen);
    if (!nav) {
        co_return false;
    }
    auto* card = new DialogCard(QStringLiteral("labels.pdf"), nav);
    card->setObjectName(QStringLiteral("labelPreview"));
    card->setDesignWidth(560);
    auto* scroll = new QScrollArea(card);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* pages = new PdfPages(scroll);
    pages->setDocument(pdf, Theme::of(card).px(480));
    scroll->setWidget(pages);
    scroll->setMinimumHeight(Theme::of(card).px(360));
    card->body()->addWidget(scroll);
    QPushButton* close = card->addButton(ButtonKind::Text, TrContext::tr(screen, QStringLiteral("common.close")));
    QPushButton* print = card->addButton(ButtonKind::Filled, TrContext::tr(screen, QStringLiteral("labels.print")));
    print->setObjectName(QStringLiteral("printButton"));
    QObject::connect(close, &QPushButton::clicked, card, [card] { Route::of(card)->finish(false); });
    QObject::connect(print, &QPushButton::clicked, card, [card] { Route::of(card)->finish(true); });
    auto* route = new Route(Route::Kind::Dialog, card, false);
    const QVariant answer = co_await nav->push(route);
    // An empty answer converts to false as well, so only the Print button leads to printing.
    co_return answer.toBool();
}

// After the labels went out, offers to take the labelled lines out of the cart.
QCoro::Task<void> offerRemoval(QPointer<QWidget> self, AppContext* context, std::vector<QString> uuids,
                               LabelPrinting::Guard guard, PrintOutcome outcome) {
    // No lines to remove or no screen left means no question. The uuids come from lineUuids, which
    // leaves out lines with a quantity of 0 or less.
    if (uuids.empty() || !self) {
        co_return;
    }
    const QString key = outcome == PrintOutcome::printed ? QStringLiteral("labels.remove_logged")
                                                         : QStringLiteral("labels.remove_queued");
    const int count = int(uuids.size());
    const QString title = TrContext::tr(self, QStringLiteral("labels.remove_title"));
    const QString message = TrContext::tr(self, key, {{QStringLiteral("count"), count}});
    const bool confirmed = co_await confirmDialog(self, title, message);
    if (!confirmed || !self) {
        co_return;
    }
    // Taking lines out of a sale is the same act as deleting them: it asks the same permission and is recorded
    // in the deleted-line log.
    const bool allowed = co_await guard(self, Perm::removeLine);
    if (!allowed || !self) {
        co_return;
    }
    // The lines are named by uuid because the cart may have changed while the labels printed and
    // the questions were open; pointers to its lines might no longer hold.
    for (const QString& uuid : uuids) {
        context->posController().removeLine(uuid);
    }
}

}  // namespace

LabelSettings LabelPrinting::storedSettings(AppContext& context) {
    return context.settings().state().labels();
}

bool LabelPrinting::available(AppContext& context) {
    // Three things have to agree: a point of sale is loaded, its configuration allows labels, and
    // labels are switched on in the stored settings. The order matters, since boot is read only
    // after it was found to exist.
    const auto& boot = context.appController().state().boot();
    return boot && boot->config().labelsAllowed() && storedSettings(context).enabled;
}

QString LabelPrinting::unfitNotice(const QWidget* screen, AppContext& context, const std::vector<LabelItem>& items,
                                   const LabelSettings& settings) {
    const auto boot = context.appController().state().boot();
    // The empty text means there is nothing to warn about, and the dialog hides its note for it.
    // An empty job is held back there by its total instead.
    if (!boot || items.empty()) {
        return {};
    }
    LabelFitCheck check(labelBuilder(*boot, S::of(screen).languageCode()));
    const QDateTime now = context.services().clock().nowLocal();
    return LabelFitCheck::text(
        check.check(items, settings, now),
        [screen](const QString& key, const TextParams& params) { return TrContext::tr(screen, key, params); });
}

QCoro::Task<QByteArray> LabelPrinting::render(AppContext& context, std::vector<LabelItem> items, LabelSettings settings,
                                              QString language) {
    const auto boot = context.appController().state().boot();
    if (!boot) {
        // printItems calls this inside its try block, so there the exception ends as a message on
        // the screen.
        throw AppException(ErrorCode::pdfFailed, QStringLiteral("no point of sale loaded"));
    }
    LabelPdfBuilder builder = labelBuilder(*boot, language);
    const QDateTime now = context.services().clock().nowLocal();
    QByteArray pdf = co_await builder.build(items, settings, now);
    co_return pdf;
}

QCoro::Task<PrintOutcome> LabelPrinting::send(PrinterService& printers, QByteArray pdf, LabelSettings settings) {
    // The page size comes from the settings again, so these must be the same ones the PDF was
    // rendered with; otherwise the page given to the printer would not match the one laid out.
    const PageFormat format = LabelJob::pageFormat(settings);
    const PrintOutcome outcome = co_await printers.submitPdfOn(settings.printer, std::move(pdf), format);
    co_return outcome;
}

// Gives the outcome of the print, or nothing when the job was refused, the screen went away before
// sending, the preview was closed without printing, or an error occurred. Errors are shown on the
// screen and not passed on to the caller.
QCoro::Task<std::optional<PrintOutcome>> LabelPrinting::printItems(QWidget* screen, AppContext& context,
                                                                   std::vector<LabelItem> items, LabelSettings settings,
                                                                   bool preview, AfterPrint afterPrint) {
    QPointer<QWidget> guard = screen;
    const qint64 total = LabelJob::total(items);
    // The limit is checked before rendering, so a job of thousands of labels costs no layout work.
    // A count of 0 marks the refusal of an empty job, which is told with the same flags as the
    // notice of a queued print, while too many labels is told like a failure.
    if (const auto refusal = LabelJob::refusal(total)) {
        const bool none = refusal->count == 0;
        showToast(screen, TrContext::tr(screen, refusal->key, {{QStringLiteral("count"), refusal->count}}), !none,
                  none);
        co_return std::nullopt;
    }
    std::optional<PrintOutcome> sent;
    try {
        const QString language = S::of(screen).languageCode();
        const QByteArray pdf = co_await render(context, items, settings, language);
        // Nothing has been sent yet, so leaving the screen during rendering drops the job.
        if (!shown(guard)) {
            co_return std::nullopt;
        }
        // Either the caller or the stored setting can ask for the preview. The bytes shown there
        // are the ones sent afterwards, with no second rendering in between.
        if (preview || settings.preview) {
            const bool print = co_await previewDialog(guard, pdf);
            if (print) {
                sent = co_await send(context.services().printerService(), pdf, settings);
                // Once the user has seen the preview and pressed Print, only a queued job is
                // announced. The direct way below also reports a finished print, with the number
                // of labels.
                if (*sent == PrintOutcome::queued && shown(guard)) {
                    showToast(guard, TrContext::tr(guard, QStringLiteral("print.queued")), false, true);
                }
            }
        } else {
            sent = co_await send(context.services().printerService(), pdf, settings);
            if (shown(guard)) {
                if (*sent == PrintOutcome::printed) {
                    showToast(guard,
                              TrContext::tr(guard, QStringLiteral("labels.sent"), {{QStringLiteral("count"), total}}));
                } else {
                    showToast(guard, TrContext::tr(guard, QStringLiteral("print.queued")), false, true);
                }
            }
        }
        // sent is still empty if the preview was closed without printing, so the follow-up runs
        // only for labels that were printed or queued.
        if (sent && afterPrint && shown(guard)) {
            co_await afterPrint(*sent);
        }
    } catch (const std::exception& error) {
        if (shown(guard)) {
            showToast(guard,
                      TrContext::tr(guard, QStringLiteral("labels.failed")) + QLatin1Char('\n') +
                          TrContext::trError(guard, error),
                      true);
        }
        co_return std::nullopt;
    }
    co_return sent;
}

QCoro::Task<void> LabelPrinting::showDialog(QWidget* screen, AppContext& context, Guard guard) {
    QPointer<QWidget> self = screen;
    if (!available(context)) {
        co_return;
    }
    PosController& pos = context.posController();
    if (!pos.state().cart().hasLines()) {
        showToast(screen, TrContext::tr(screen, QStringLiteral("labels.empty")), false, true);
        co_return;
    }
    // A guard given by the caller replaces the usual permission check for both questions: printing
    // the labels now and removing the lines later.
    if (!guard) {
        guard = [app = &context](QWidget* over, Perm perm) {
            return PermissionGuard::ensurePermission(over, *app, perm);
        };
    }
    const bool allowed = co_await guard(screen, Perm::printLabels);
    if (!allowed || !shown(self)) {
        co_return;
    }
    Navigator* nav = Navigator::of(self);
    if (!nav) {
        co_return;
    }
    auto* dialog = new LabelPrintDialog(context, nav);
    const QVariant result = co_await nav->push(new Route(Route::Kind::Dialog, dialog));
    // A null result means the dialog was left without Print or Preview. The screen is tested again
    // because the dialog may have been open for a long time.
    if (result.isNull() || !shown(self)) {
        co_return;
    }
    // The dialog saved its choices before it finished, so the stored settings are now the ones the
    // user picked.
    const LabelSettings settings = storedSettings(context);
    // The cart is read only after the last wait before its use, so the items and uuids match its
    // present lines. Both are built as values before printing starts, and nothing refers to the
    // cart's lines after that.
    const Cart& cart = pos.state().cart();
    const std::vector<QString> uuids = LabelJob::lineUuids(cart, settings);
    std::vector<LabelItem> items = LabelJob::items(cart, settings, pos.calculator());
    // This lambda is not a coroutine itself. It passes its captures by value to offerRemoval,
    // whose frame keeps its own copies while the questions are open.
    AfterPrint offer = [self, context = &context, uuids, guard](PrintOutcome outcome) {
        return offerRemoval(self, context, uuids, guard, outcome);
    };
    co_await printItems(self, context, std::move(items), settings, result.toString() == QStringLiteral("preview"),
                        std::move(offer));
}

}  // namespace corvel
