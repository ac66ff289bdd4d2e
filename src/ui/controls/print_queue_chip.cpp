/*
 * Shows the printer service's queue as a coloured count and, on a click, as a dialog where jobs
 * are retried or cancelled. Neither the chip nor the list keeps jobs of its own: on queueChanged
 * both read the queue afresh and redraw. PrintQueueView turns jobs into texts and a colour without
 * touching a widget, and the chip measures its widths with the same texts it shows. The keys of
 * the dialog call back into the service by job id, so their effect returns through the queue.
 */
#include "ui/controls/print_queue_chip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/fmt.h"
#include "core/logger.h"
#include "core/spawn.h"
#include "printing/printer_service.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/layouts.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/controls/status_chip.h"
#include "ui/theme/theme.h"

namespace corvel {

QColor PrintQueueView::chipColor(const QList<PrintJobInfo>& jobs) {
    // One job that no longer waits colours the whole chip: three waiting and one stopped give
    // danger. An empty list gives warning, which is not seen because the chip is hidden then.
    const bool stopped = std::any_of(jobs.begin(), jobs.end(), [](const auto& job) { return !job.waiting; });
    return stopped ? StatusColors::danger() : StatusColors::warning();
}

QString PrintQueueView::chipText(const QList<PrintJobInfo>& jobs, const S& texts) {
    return texts.t(QStringLiteral("print.queue_chip"), {{QStringLiteral("count"), static_cast<int>(jobs.size())}});
}

QString PrintQueueView::shortText(const QList<PrintJobInfo>& jobs) {
    return QString::number(jobs.size());
}

QString PrintQueueView::emptyText(int cancelled, const S& texts) {
    return cancelled > 0 ? texts.t(QStringLiteral("print.queue_empty_cancelled"), {{QStringLiteral("count"), cancelled}})
                         : texts.t(QStringLiteral("print.queue_empty"));
}

QString PrintQueueView::subtitle(const PrintJobInfo& job, const S& texts) {
    const QString printer =
        job.printerName.isEmpty() ? texts.t(QStringLiteral("print.default_printer")) : job.printerName;
    const QString state =
        texts.t(job.waiting ? QStringLiteral("print.queue_waiting") : QStringLiteral("print.queue_stopped"),
                {{QStringLiteral("count"), job.attempts}});
    return Fmt::joined({printer, Fmt::time(job.createdAt), state}, QStringLiteral(" · "));
}

PrintQueueChip::PrintQueueChip(PrinterService& printer, bool solid, QWidget* parent)
    : QWidget(parent), m_printer(printer) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, Theme::of(this).px(6), 0);
    m_chip = new StatusChip(QString(), StatusColors::warning(), Icon::PrinterOff, solid, this);
    row->addWidget(m_chip);
    setCursor(Qt::PointingHandCursor);
    connect(&m_printer, &PrinterService::queueChanged, this, [this] { refresh(); });
    // The signal tells only of later changes, so jobs already queued need this first pass.
    refresh();
}

void PrintQueueChip::refresh() {
    const QList<PrintJobInfo>& jobs = m_printer.queue();
    // Visibility is settled before the early return: the last job's leaving hides the chip, and
    // its old label stays unseen until the next job comes.
    setVisible(!jobs.isEmpty());
    if (jobs.isEmpty()) {
        return;
    }
    const QString full = PrintQueueView::chipText(jobs, S::of(this));
    m_chip->setLabel(m_short ? PrintQueueView::shortText(jobs) : full);
    // Shortened to the bare number, the chip moves its full sentence to the tooltip; in full form
    // the tooltip is cleared, as it would only repeat the label.
    m_chip->setToolTip(m_short ? full : QString());
    setToolTip(m_short ? full : QString());
    m_chip->setColor(PrintQueueView::chipColor(jobs));
    // The count is never squeezed: it is all the chip says.
    // (A chip sized for a finger is as wide as it is high at least.)
    const int floor = m_chip->minimumHeight();
    // With a minimum height of 48, a count needing 30 px still gets 48 and one needing 60 gets 60.
    // In full form only the 48 is kept, so a layout may make the chip narrower than its text.
    m_chip->setMinimumWidth(m_short ? std::max(floor, m_chip->widthFor(PrintQueueView::shortText(jobs))) : floor);
}

// Only a real change redraws, so a caller may repeat the same value on each layout pass at no
// cost.
void PrintQueueChip::setShort(bool shortened) {
    if (shortened != m_short) {
        m_short = shortened;
        refresh();
    }
}

// Measures the full form whichever form is shown now, so a caller can compare it with the room it
// has before choosing with setShort(). The layout's margins are added because they belong to this
// widget and not to the inner chip.
int PrintQueueChip::fullWidth() const {
    const QMargins margins = layout()->contentsMargins();
    return margins.left() + margins.right() +
           m_chip->widthFor(PrintQueueView::chipText(m_printer.queue(), S::of(this)));
}

int PrintQueueChip::shortWidth() const {
    const QMargins margins = layout()->contentsMargins();
    return margins.left() + margins.right() + m_chip->widthFor(PrintQueueView::shortText(m_printer.queue()));
}

void PrintQueueChip::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::DynamicPropertyChange) {
        refresh();
    }
}

void PrintQueueChip::mouseReleaseEvent(QMouseEvent* event) {
    // The release must fall inside the widget: a press dragged off it opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // Static, because the dialog stays open after this handler has returned, when a local
        // logger would be gone.
        static NullLogger quiet;
        spawn(showPrintQueueDialog(this, m_printer), QStringLiteral("printQueueDialog"), quiet);
    }
}

namespace {

// The dialog's body, redrawn at each change of the queue.
class PrintQueueList : public QWidget {
public:
    PrintQueueList(PrinterService& printer, QWidget* parent) : QWidget(parent), m_printer(printer) {
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        connect(&m_printer, &PrinterService::queueChanged, this, [this] { rebuild(); });
        rebuild();
    }

private:
    void rebuild() {
        // This can run inside the clicked handler of a button in one of these rows, so the old row
        // has to outlive the call.
        Layouts::clearLater(m_column);
        const Theme& theme = Theme::of(this);
        const S texts = S::of(this);
        const QList<PrintJobInfo> jobs = m_printer.queue();
        if (jobs.isEmpty()) {
            auto* empty = new QLabel(PrintQueueView::emptyText(m_cancelled, texts), this);
            empty->setObjectName(QStringLiteral("queueEmpty"));
            empty->setWordWrap(true);
            m_column->addWidget(empty);
            return;
        }
        auto* help = new QLabel(texts.t(QStringLiteral("print.queue_help")), this);
        help->setWordWrap(true);
        m_column->addWidget(help);
        m_column->addSpacing(theme.px(8));
        for (const PrintJobInfo& job : jobs) {
            auto* row = new QFrame(this);
            row->setObjectName(QStringLiteral("queueRow"));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, theme.px(6), 0, theme.px(6));
            auto* icon = new QLabel(row);
            icon->setPixmap(IconSet::pixmap(job.waiting ? Icon::Clock : Icon::Error,
                                            job.waiting ? StatusColors::warning() : StatusColors::danger(),
                                            theme.px(24), devicePixelRatioF()));
            line->addWidget(icon);
            auto* texts2 = new QVBoxLayout;
            auto* title = new QLabel(job.label, row);
            title->setFont(theme.fontAt(15, 600));
            auto* subtitle = new QLabel(PrintQueueView::subtitle(job, texts), row);
            subtitle->setWordWrap(true);
            texts2->addWidget(title);
            texts2->addWidget(subtitle);
            line->addLayout(texts2, 1);
            auto* retry = Buttons::make(ButtonKind::Icon, QString(), row);
            retry->setIcon(IconSet::icon(Icon::Refresh, theme.scheme.primary));
            retry->setToolTip(texts.t(QStringLiteral("print.queue_retry")));
            auto* cancel = Buttons::make(ButtonKind::Icon, QString(), row);
            cancel->setIcon(IconSet::icon(Icon::Trash, StatusColors::danger()));
            cancel->setToolTip(texts.t(QStringLiteral("print.queue_cancel")));
            // The handlers keep a copy of the id: the loop's job belongs to a local list that is
            // gone once rebuild() returns.
            const QString id = job.id;
            PrinterService* printer = &m_printer;
            connect(retry, &QPushButton::clicked, this, [printer, id] { printer->retryJob(id); });
            connect(cancel, &QPushButton::clicked, this, [this, printer, id] {
                // A cancel counts only when the queue got shorter: from 3 jobs to 2 adds one,
                // while a job that stays adds nothing.
                const qsizetype before = printer->queue().size();
                printer->cancelJob(id);
                if (printer->queue().size() < before) {
                    ++m_cancelled;
                    // If the service signalled the change inside cancelJob(), that redraw still
                    // used the old count. Drawing again lets the empty text include the job just
                    // cancelled.
                    rebuild();
                }
            });
            line->addWidget(retry);
            line->addWidget(cancel);
            m_column->addWidget(row);
        }
    }

    PrinterService& m_printer;
    QVBoxLayout* m_column;
    // The jobs cancelled from this dialog: they left the queue without being printed.
    int m_cancelled = 0;
};

}  // namespace

// Without a navigator above the context nothing is opened and the task ends at once. The service
// is taken by reference and used by the list and the keys for as long as the dialog lives, so it
// must outlive it.
QCoro::Task<void> showPrintQueueDialog(QWidget* context, PrinterService& printer) {
    Navigator* nav = Navigator::of(context);
    if (!nav) {
        co_return;
    }
    const S texts = S::of(context);
    auto* card = new DialogCard(texts.t(QStringLiteral("print.queue_title")));
    card->setObjectName(QStringLiteral("printQueueDialog"));
    card->setDesignWidth(560);
    auto* scroll = new QScrollArea(card);
    // The list takes the viewport's width, which lets its long labels wrap instead of scrolling
    // sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new PrintQueueList(printer, scroll);
    // The card's own colour shows through the scrolling list.
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    list->setAttribute(Qt::WA_TranslucentBackground);
    list->setObjectName(QStringLiteral("queueList"));
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget, QWidget#queueList { background: transparent; }"));
    scroll->setWidget(list);
    card->body()->addWidget(scroll, 1);
    QPushButton* retryAll = card->addButton(ButtonKind::Text, texts.t(QStringLiteral("print.queue_retry_all")));
    retryAll->setIcon(IconSet::icon(Icon::Refresh, Theme::of(context).scheme.primary));
    QPushButton* close = card->addButton(ButtonKind::Filled, texts.t(QStringLiteral("common.close")));
    PrinterService* service = &printer;
    QObject::connect(retryAll, &QPushButton::clicked, card, [service] {
        // The loop runs over its own copy of the list, so a retry that changes the service's queue
        // cannot disturb the iteration.
        const QList<PrintJobInfo> jobs = service->queue();
        for (const PrintJobInfo& job : jobs) {
            service->retryJob(job.id);
        }
    });
    QObject::connect(close, &QPushButton::clicked, card, [card] {
        // The route is looked up at the click because the card gets one only when it is pushed
        // below.
        if (Route* route = Route::of(card)) {
            route->finish(true);
        }
    });
    co_await nav->push(new Route(Route::Kind::Dialog, card, false));
}

}  // namespace corvel
