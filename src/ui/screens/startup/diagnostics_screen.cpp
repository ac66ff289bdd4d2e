/*
 * Shows the diagnostics rows beside the log and keeps both in step with a run. The constructor
 * builds the fixed frame once; after that rebuild refills both columns from the stored checks, the
 * running flag and the log source. A run raises the flag, waits for DiagnosticsRun, stores the new
 * rows and rebuilds again. The log is read only inside rebuild, so new entries appear at the next
 * rebuild and not as they are written. The copy button uses the lists that the last rebuild
 * showed.
 */
#include "ui/screens/startup/diagnostics_screen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/app_logger.h"
#include "l10n/s.h"
#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_services.h"
#include "ui/controls/icon_buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/route.h"
#include "ui/screens/common/screen_layout.h"
#include "ui/screens/common/screen_tasks.h"
#include "ui/screens/common/top_bar.h"
#include "ui/theme/theme.h"

namespace corvel {

DiagnosticsScreen::DiagnosticsScreen(AppContext& context, QWidget* parent) : QWidget(parent), m_context(context) {
    // Set before the rebuild at the end of the constructor, which already calls it. The lambda
    // keeps a reference to the context, which must outlive this screen. The cast gives null for a
    // logger of another type, and the log is then empty.
    m_logSource = [&context]() -> QList<LogEntry> {
        if (const auto* logger = dynamic_cast<const AppLogger*>(&context.services().logger())) {
            return logger->recent();
        }
        return {};
    };
    const Theme& theme = Theme::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar = new TopBar(TrContext::tr(this, QStringLiteral("diag.title")), this);
    QPushButton* back = IconButtons::make(Icon::Back, TrContext::tr(this, QStringLiteral("common.close")), m_bar);
    connect(back, &QPushButton::clicked, this, [this] {
        // Looked up at the click, not while building; outside a route the button does nothing.
        if (Route* route = Route::of(this)) {
            route->cancel();
        }
    });
    Route::markEscapeKey(back);
    m_bar->setLeading(back);
    m_rerun = IconButtons::make(Icon::Refresh, TrContext::tr(this, QStringLiteral("diag.rerun")), m_bar);
    connect(m_rerun, &QPushButton::clicked, this,
            [this] { startScreenTask(m_context, run(), QStringLiteral("diagnostics")); });
    m_bar->addAction(m_rerun);
    m_copy = IconButtons::make(Icon::Copy, TrContext::tr(this, QStringLiteral("diag.copy_logs")), m_bar);
    connect(m_copy, &QPushButton::clicked, this, [this] { copyReport(); });
    m_bar->addAction(m_copy);
    outer->addWidget(m_bar);

    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto* left = new QWidget(this);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    m_progress = new QProgressBar(left);
    // A range of 0 to 0 makes Qt show a busy bar without a percentage, as a run reports no steps
    // in between.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(theme.px(3));
    m_progress->hide();
    leftColumn->addWidget(m_progress);
    auto* scroll = new QScrollArea(left);
    // The rows take the width of the view and there is no horizontal scroll bar, so long details
    // have to wrap; rebuild prepares paths for that.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(theme.px(16), theme.px(12), theme.px(16), theme.px(12));
    m_rowsLayout->setSpacing(theme.px(10));
    // This stretch pushes the rows to the top and must stay the last item: rebuild removes
    // everything before it and inserts the new rows in front of it.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_rows);
    leftColumn->addWidget(scroll, 1);
    body->addWidget(left, 1);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setProperty("divider", true);
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(theme.scheme.outlineVariant.name()));
    body->addWidget(divider);
    auto* right = new QWidget(this);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(theme.px(16), theme.px(12), theme.px(16), theme.px(12));
    rightColumn->addWidget(
        ScreenLayout::label(QStringLiteral("title"), TrContext::tr(this, QStringLiteral("diag.logs_title")), right));
    m_log = new QListWidget(right);
    // Log lines keep a left-to-right layout in right-to-left languages too.
    m_log->setLayoutDirection(Qt::LeftToRight);
    m_log->setWordWrap(true);
    m_log->setSelectionMode(QAbstractItemView::NoSelection);
    m_log->setStyleSheet(QStringLiteral("QListWidget::item { min-height: 0; padding: 1px 0; }"));
    QFont mono = theme.fontAt(12);
    mono.setFamilies(QStringList{theme.monospaceFamily, QStringLiteral("monospace")});
    m_log->setFont(mono);
    rightColumn->addWidget(m_log, 1);
    body->addWidget(right, 1);
    outer->addLayout(body, 1);
    // Comes last because rebuild touches the buttons, the progress bar, the rows and the log list
    // made above.
    rebuild();
}

// Takes effect at once through the rebuild. An empty function is accepted and shows an empty log.
void DiagnosticsScreen::setLogSource(LogSource source) {
    m_logSource = std::move(source);
    rebuild();
}

void DiagnosticsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it becomes visible again; the flag limits the automatic
    // run to the first one.
    if (!m_started) {
        m_started = true;
        // The zero timer lets the current event finish before the run starts. With this screen as
        // its context object, the timer does not fire if the screen is deleted first.
        QTimer::singleShot(0, this, [this] { startScreenTask(m_context, run(), QStringLiteral("diagnostics")); });
    }
}

// A call during a run returns at once and emits nothing; ran comes from the run already under way.
// The rows of the previous run stay visible until the new ones arrive.
QCoro::Task<void> DiagnosticsScreen::run() {
    if (m_running) {
        co_return;
    }
    // The screen can be closed while the checks are waiting. The pointer then becomes null, and no
    // member may be touched after the wait until it has been tested.
    QPointer<DiagnosticsScreen> self = this;
    m_running = true;
    rebuild();
    const S texts = S::of(this);
    std::vector<DiagnosticCheck> checks = co_await DiagnosticsRun::run(m_context, texts);
    if (!self) {
        co_return;
    }
    m_checks = std::move(checks);
    // Cleared before the rebuild, which reads it to enable the re-run button and hide the progress
    // bar. The signal comes last, so its receivers find the new rows already shown.
    m_running = false;
    rebuild();
    emit ran();
}

QString DiagnosticsScreen::copyReport() {
    // Built from the stored lists without running or reading anything again. During a run it holds
    // the previous results, and before the first run has ended it has no check lines.
    const QString report = DiagnosticsRun::report(m_checks, m_shownLog);
    QGuiApplication::clipboard()->setText(report);
    return report;
}

void DiagnosticsScreen::rebuild() {
    const Theme& theme = Theme::of(this);
    m_rerun->setEnabled(!m_running);
    m_progress->setVisible(m_running);
    // Stops at one item, the stretch: with three rows the count goes from 4 to 1. takeAt hands
    // over the layout item but does not delete the widget, so both are released here, the widget
    // later from the event loop.
    while (m_rowsLayout->count() > 1) {
        QLayoutItem* item = m_rowsLayout->takeAt(0);
        if (item->widget()) {
            item->widget()->deleteLater();
        }
        delete item;
    }
    int index = 0;
    for (const DiagnosticCheck& check : m_checks) {
        auto* row = new QWidget(m_rows);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(theme.px(12));
        auto* icon = new QLabel(row);
        // The pixmap is made for the screen's pixel ratio, so the icon stays sharp on dense
        // displays.
        const int size = theme.px(22);
        if (!check.ok) {
            icon->setPixmap(IconSet::pixmap(Icon::Info, theme.scheme.onSurfaceVariant, size, devicePixelRatioF()));
        } else if (*check.ok) {
            icon->setPixmap(IconSet::pixmap(Icon::CheckCircle, QColor(0xFF16A34Au), size, devicePixelRatioF()));
        } else {
            icon->setPixmap(IconSet::pixmap(Icon::Error, StatusColors::danger(), size, devicePixelRatioF()));
        }
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(theme.px(2));
        texts->addWidget(ScreenLayout::label(QStringLiteral("title"), check.label, row));
        // A folder's path is one long word: it may break after each separator rather than run past the column
        // (the copied report keeps the path as it is).
        QString shown = check.detail;
        shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
        QLabel* detail = ScreenLayout::label(QStringLiteral("caption"), shown, row);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Selectable text takes its direction from its first letters: keep it on the reading side like the title.
        detail->setAlignment(theme.rightToLeft() ? Qt::AlignRight | Qt::AlignAbsolute
                                                 : Qt::AlignLeft | Qt::AlignAbsolute);
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        // The growing index keeps the order of the checks and leaves the stretch behind the last
        // row.
        m_rowsLayout->insertWidget(index++, row);
    }
    // Calling an empty std::function throws, hence the test. The shortened list is stored so that
    // the copied report has the same entries as the page.
    m_shownLog = DiagnosticsRun::shownLog(m_logSource ? m_logSource() : QList<LogEntry>());
    m_log->clear();
    for (const LogEntry& entry : m_shownLog) {
        // Giving the list as parent appends the item to it, so the newest entry ends up on top.
        auto* item = new QListWidgetItem(entry.toString(), m_log);
        if (entry.level() == LogLevel::error) {
            item->setForeground(StatusColors::danger());
        } else if (entry.level() == LogLevel::warning) {
            item->setForeground(StatusColors::warning());
        }
    }
}

}  // namespace corvel
