/*
 * Shows how a sale ended and lets the cashier print it, send it again, cancel it or go on to the
 * next one. ReceiptFlow holds the sale's state and reaches the services through the port built
 * here; its signals redraw the page, start the automatic print or repeat a check. Journal changes
 * are passed to the flow as well, one read at a time. Tasks started here may outlive the screen,
 * so after a wait they test m_alive or a guarded pointer before they use a member.
 * openReceiptScreen pushes the page and returns the order's row once the page has ended, or
 * nothing for a sale still unconfirmed.
 */
#include "ui/screens/payment/receipt_screen.h"

#include <qcoro/qcorofuture.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/fmt.h"
#include "core/spawn.h"
#include "data/orders/order_service.h"
#include "data/rpc/corvel_api.h"
#include "l10n/tr_context.h"
#include "printing/printer_service.h"
#include "printing/records/sale_figures.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"
#include "ui/controls/buttons.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/navigator.h"
#include "ui/controls/notice_place.h"
#include "ui/controls/pdf_dialog.h"
#include "ui/controls/route.h"
#include "ui/screens/payment/finish_plan.h"
#include "ui/screens/payment/receipt_printing.h"
#include "ui/screens/pos/sale_figures_text.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// Gives the flow its way to the services without the flow knowing the application context. The
// closures look each service up when they are called and hold the context by pointer, so the
// context must outlive the flow.
ReceiptPort portOf(AppContext& app) {
    AppContext* context = &app;
    ReceiptPort port;
    port.retry = [context](QString uuid) -> QCoro::Task<PendingOrder> {
        co_return co_await context->services().orderService().retry(uuid);
    };
    port.cancelIfAbsent = [context](QString uuid) -> QCoro::Task<bool> {
        co_return co_await context->services().orderService().cancelIfAbsent(uuid);
    };
    port.readOrder = [context](QString uuid) -> QCoro::Task<std::optional<PendingOrder>> {
        co_return co_await context->services().store().getOrder(uuid);
    };
    port.settled = [context](const PendingOrder& row) { context->posController().followSaleRow(row); };
    // What the flow learns about the server goes to the app controller. The screen's constructor
    // listens to that controller's state and passes online or away back to the flow.
    port.reachable = [context] { context->appController()._setOnline(true); };
    port.unreachable = [context] { context->appController()._setOnline(false); };
    port.leftToQueue = [context](const PendingOrder& row) { context->posController().leaveSaleToQueue(row); };
    port.now = [context] { return context->services().clock().nowUtc(); };
    return port;
}

// A style sheet rule, not the palette: the theme's style sheet would repaint the label in its own colour.
void colourLabel(QLabel* label, const QColor& colour) {
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
}

}  // namespace

ReceiptScreen::ReceiptScreen(AppContext& app, SaleOutcome outcome, PosBootstrap bootstrap, QWidget* parent)
    : QWidget(parent), m_app(app), m_bootstrap(std::move(bootstrap)) {
    setObjectName(QStringLiteral("receiptScreen"));
    // A child of the screen, so Qt deletes it with the screen, but only after the screen's own
    // destructor body has run.
    m_flow = new ReceiptFlow(std::move(outcome), portOf(app), this);
    connect(m_flow, &ReceiptFlow::changed, this, [this] { refresh(); });
    // However the sale became confirmed here (sent again, found by a check, sent by the queue), its receipt goes as
    // a sale's does.
    connect(m_flow, &ReceiptFlow::confirmedHere, this,
            [this] { runTask(autoPrint(), QStringLiteral("receiptAutoPrint")); });
    // The check that found the sale not yet in Odoo, while a send of it could still land, is made again once no
    // send can: the cashier asked for it already.
    connect(m_flow, &ReceiptFlow::askAgainDue, this,
            [this] { runTask(checkAndCancel(false), QStringLiteral("saleCheckCancelAgain")); });
    // The order matters: refresh() writes into the labels that build() creates and reads the flow
    // created above.
    build();
    refresh();
    // The page shows the sale as its journal row tells it, whoever changed the row: the queue may send an
    // unconfirmed sale while the cashier waits here.
    connect(&app.services().orderService(), &OrderService::changes, this, [this] { followJournal(); });
    // The queue keeps a journaled sale while the server is away, where offline sales are allowed.
    const bool mayWait = m_bootstrap.config().offlineSales();
    app.appController().listen(
        this,
        [this, mayWait](const AppState*, const AppState& next) { m_flow->setServerAway(mayWait && !next.online()); },
        true);
    // Put off until control is back in the event loop, so the constructor has finished first; Qt
    // drops the call if the screen is destroyed before that. A sale still unconfirmed prints
    // nothing here and comes back to autoPrint() through confirmedHere.
    QTimer::singleShot(0, this, [this] { runTask(autoPrint(), QStringLiteral("receiptAutoPrint")); });
}

void ReceiptScreen::followJournal() {
    // A sale that is no longer unconfirmed has its outcome, so later changes in the journal do not
    // concern this page.
    if (m_flow->state() != SaleState::unconfirmed) {
        return;
    }
    // One read at a time: changes that come meanwhile are read once, after it.
    if (m_following) {
        // A flag and not a count: three changes during one read lead to one more read, not three,
        // since that read sees them all.
        m_followAgain = true;
        return;
    }
    // Set before the task starts, so that a change reported while it is running finds the flag and
    // does not start a second reader.
    m_following = true;
    runTask(follow(), QStringLiteral("receiptFollow"));
}

QCoro::Task<void> ReceiptScreen::follow() {
    const std::shared_ptr<bool> alive = m_alive;
    bool again = true;
    while (again) {
        // Cleared before the read and not after it. A change that arrives during the read sets it
        // again and earns another round; clearing it afterwards would lose that change.
        m_followAgain = false;
        // Sent by the queue while the cashier waited: the flow's confirmation prints as after a retry.
        co_await m_flow->follow();
        // The flag is shared and this frame holds its own reference, so it can be read even when
        // the screen is gone. The members below cannot.
        if (!*alive) {
            co_return;
        }
        again = m_followAgain;
    }
    // Nothing is awaited between the last look at m_followAgain and this line, so no change
    // handled by the same event loop can slip in between and be missed.
    m_following = false;
}

// Tells the waiting tasks that the screen is gone and leaves the order's row in the object shared
// with openReceiptScreen, which may read it only after this. An unconfirmed sale leaves no row.
ReceiptScreen::~ReceiptScreen() {
    *m_alive = false;
    // The flow can still be read here, because child objects are deleted after this body.
    if (m_flow->state() != SaleState::unconfirmed) {
        *m_endedOn = m_flow->outcome().order;
    }
}

// Starts a task without tying it to the screen: destroying the screen does not stop it. A
// coroutine passed in here must therefore guard its own use of members after each wait.
void ReceiptScreen::runTask(QCoro::Task<void> task, const QString& label) {
    spawn(std::move(task), label, m_app.services().logger());
}

// Creates the widgets once, from top to bottom: title bar, scrolling page, place for notices.
// Texts that depend on the sale, and what is shown or enabled, are left to refresh().
void ReceiptScreen::build() {
    const Theme& theme = Theme::of(this);
    const S texts = S::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_titleBar = new QLabel(this);
    m_titleBar->setObjectName(QStringLiteral("titleBar"));
    m_titleBar->setFont(theme.fontAt(22, 600));
    m_titleBar->setContentsMargins(theme.px(24), theme.px(14), theme.px(24), theme.px(14));
    outer->addWidget(m_titleBar);

    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    // The page takes the width of the viewport, so long texts wrap and the page scrolls only in
    // height.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    m_page = page;
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(theme.px(24), theme.px(24), theme.px(24), theme.px(24));
    auto* body = new QWidget(page);
    body->setMaximumWidth(theme.px(640));
    centre->addStretch(1);
    // The large stretch gives the body nearly all the width until it reaches its maximum. Of 510
    // free pixels about 500 go to the body and 5 to each side; on a wide screen the body stops
    // growing and the sides share the rest, which centres it.
    centre->addWidget(body, 100);
    centre->addStretch(1);
    auto* column = new QVBoxLayout(body);
    m_column = column;
    column->setSpacing(theme.px(12));
    column->setContentsMargins(0, 0, 0, 0);

    m_icon = new QLabel(body);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(body);
    m_title->setObjectName(QStringLiteral("receiptTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(theme.fontAt(24, 600));
    m_title->setWordWrap(true);
    m_message = new QLabel(body);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_total = new QLabel(body);
    m_total->setObjectName(QStringLiteral("receiptTotal"));
    m_total->setAlignment(Qt::AlignCenter);
    m_total->setFont(theme.fontAt(36, 500));
    m_figures = new QLabel(body);
    m_figures->setObjectName(QStringLiteral("receiptFigures"));
    m_figures->setAlignment(Qt::AlignCenter);
    m_figures->setWordWrap(true);
    m_figures->setFont(theme.fontAt(16, 500));
    m_change = new QLabel(body);
    m_change->setObjectName(QStringLiteral("receiptChange"));
    m_change->setAlignment(Qt::AlignCenter);
    m_change->setFont(theme.fontAt(24, 600));
    colourLabel(m_change, QColor(0xFF16A34Au));
    // Read aloud to the customer: never cut.
    m_total->setProperty("alwaysWhole", true);
    m_change->setProperty("alwaysWhole", true);
    m_invoice = new QLabel(body);
    m_invoice->setAlignment(Qt::AlignCenter);
    m_banner = new ErrorBanner(body);
    // The order of this list is the order on the page. Which of these widgets show is decided in
    // refresh().
    for (QWidget* w : std::initializer_list<QWidget*>{m_icon, m_title, m_message, m_total, m_figures, m_change,
                                                      m_invoice, m_banner}) {
        column->addWidget(w);
    }

    m_retry = Buttons::filled(texts.t(QStringLiteral("sale.retry")), body);
    m_retry->setObjectName(QStringLiteral("saleRetry"));
    m_retry->setIcon(IconSet::icon(Icon::Refresh, theme.scheme.onPrimary));
    m_checkCancel = Buttons::outlined(texts.t(QStringLiteral("sale.check_cancel")), body);
    m_checkCancel->setObjectName(QStringLiteral("saleCheckCancel"));
    m_checkCancel->setIcon(IconSet::icon(Icon::CancelCircle, theme.scheme.primary));
    column->addWidget(m_retry);
    column->addWidget(m_checkCancel);
    connect(m_retry, &QPushButton::clicked, this, [this] { runTask(retry(), QStringLiteral("saleRetry")); });
    // Passes true because a press on the button must be confirmed first; the repeated check of
    // askAgainDue passes false.
    connect(m_checkCancel, &QPushButton::clicked, this,
            [this] { runTask(checkAndCancel(true), QStringLiteral("saleCheckCancel")); });

    // The print choices and New sale: one block, kept clear of message bars.
    m_actions = new QWidget(body);
    auto* actions = new QVBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(column->spacing());
    column->addWidget(m_actions);
    m_printRow = new QWidget(m_actions);
    auto* printColumn = new QVBoxLayout(m_printRow);
    printColumn->setContentsMargins(0, 0, 0, 0);
    auto* choose = new QLabel(texts.t(QStringLiteral("print.choose")), m_printRow);
    choose->setAlignment(Qt::AlignCenter);
    printColumn->addWidget(choose);
    auto* rowA = new QHBoxLayout;
    auto* rowB = new QHBoxLayout;
    rowA->setSpacing(theme.px(8));
    rowB->setSpacing(theme.px(8));
    rowA->addStretch(1);
    rowB->addStretch(1);
    // The first text is the document type handed to the printer and the end of the button's object
    // name, so "thermal" gives print_thermal. The second is the translation key of the label.
    const std::pair<const char*, const char*> types[] = {
        {"thermal", "doc.type_thermal"}, {"a4", "doc.type_a4"}, {"a5", "doc.type_a5"}};
    for (const auto& [type, key] : types) {
        QPushButton* button = Buttons::outlined(texts.t(QString::fromLatin1(key)), m_printRow);
        button->setObjectName(QStringLiteral("print_") + QString::fromLatin1(type));
        button->setProperty("tonal", true);
        button->setIcon(IconSet::icon(Icon::Printer, theme.scheme.primary));
        // Each button's closure keeps its own copy of the type, as the loop's variables are gone
        // by the time it is clicked.
        const QString docType = QString::fromLatin1(type);
        connect(button, &QPushButton::clicked, this, [this, docType] {
            if (m_flow->receipt()) {
                // Every press passes the flow's own receipt object, so the slips mark on it holds:
                // pressing thermal and then a4 prints two documents, but slips that went out once
                // do not follow again.
                spawn(printAndForget(printReceipt(this, m_app, m_flow->receipt(), docType, m_bootstrap)),
                      QStringLiteral("printReceipt"), m_app.services().logger());
            }
        });
        rowA->addWidget(button);
        m_printButtons << button;
    }
    QPushButton* preview = Buttons::outlined(texts.t(QStringLiteral("print.preview")), m_printRow);
    preview->setObjectName(QStringLiteral("printPreview"));
    preview->setIcon(IconSet::icon(Icon::Search, theme.scheme.primary));
    connect(preview, &QPushButton::clicked, this, [this] {
        if (m_flow->receipt()) {
            // Read at the click, so a default type changed since the page opened is the one
            // previewed.
            const QString docType = m_app.settings().state().defaultDocType();
            spawn(previewReceipt(this, m_app, m_flow->receipt(), docType, m_bootstrap),
                  QStringLiteral("previewReceipt"), m_app.services().logger());
        }
    });
    m_printButtons << preview;
    rowB->addWidget(preview);
    m_officialInvoice = Buttons::outlined(texts.t(QStringLiteral("print.official_invoice")), m_printRow);
    m_officialInvoice->setIcon(IconSet::icon(Icon::Document, theme.scheme.primary));
    connect(m_officialInvoice, &QPushButton::clicked, this,
            [this] { runTask(officialInvoice(), QStringLiteral("officialInvoice")); });
    // The list holds the type buttons, the preview and this one, so that refresh() can disable
    // them together while the flow is busy.
    m_printButtons << m_officialInvoice;
    rowB->addWidget(m_officialInvoice);
    rowA->addStretch(1);
    rowB->addStretch(1);
    printColumn->addLayout(rowA);
    printColumn->addLayout(rowB);
    actions->addWidget(m_printRow);

    m_newSale = Buttons::filled(texts.t(QStringLiteral("sale.new_order")), m_actions);
    m_newSale->setObjectName(QStringLiteral("newSale"));
    m_newSale->setIcon(IconSet::icon(Icon::AddCart, theme.scheme.onPrimary));
    m_newSale->setMinimumHeight(theme.px(64));
    connect(m_newSale, &QPushButton::clicked, this, [this] { leave(); });
    actions->addWidget(m_newSale);
    m_hint = new QLabel(texts.t(QStringLiteral("sale.unconfirmed_hint")), body);
    m_hint->setObjectName(QStringLiteral("unconfirmedHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    colourLabel(m_hint, StatusColors::danger());
    column->addWidget(m_hint);
    column->addStretch(1);
    scroll->setWidget(page);
    scroll->viewport()->installEventFilter(this);
    outer->addWidget(scroll, 1);
    // A message (a printer that does not answer) lies here, under the page: never over the order it names, the
    // total or the change.
    outer->addWidget(new NoticePlace(this));
}

QString ReceiptScreen::titleText() const {
    return m_title->text();
}

// Draws the page from the flow's present state and keeps nothing of its own, so it can run after
// any change and as often as needed.
void ReceiptScreen::refresh() {
    const Theme& theme = Theme::of(this);
    const S texts = S::of(this);
    const ReceiptFlow::Header header = m_flow->header();
    // The confirmed icon is the starting value, which is why its case below has nothing to do.
    Icon icon = Icon::CheckCircle;
    switch (header.icon) {
        case ReceiptFlow::Icon::confirmed:
            break;
        case ReceiptFlow::Icon::pending:
            icon = Icon::CloudUpload;
            break;
        case ReceiptFlow::Icon::unconfirmed:
            icon = Icon::Question;
            break;
        case ReceiptFlow::Icon::rejected:
            icon = Icon::Error;
            break;
    }
    m_icon->setPixmap(
        IconSet::pixmap(icon, header.color, theme.px(80), devicePixelRatioF(), Theme::of(this).direction()));
    const QString title = texts.t(header.titleKey);
    m_titleBar->setText(title);
    m_title->setText(title);
    colourLabel(m_title, header.color);
    // Names and references keep their own order inside an Arabic sentence ("00001-002-0004", not turned around).
    TextParams params = header.params;
    for (auto& [name, value] : params) {
        value = Fmt::isolated(value.toString());
    }
    m_message->setText(header.messageKey.isEmpty() ? QString() : texts.t(header.messageKey, params));
    m_message->setVisible(!header.messageKey.isEmpty());

    const std::shared_ptr<ReceiptData>& receipt = m_flow->receipt();
    const QString language = texts.languageCode();
    // Without a receipt these are empty default figures; the labels that would show them are
    // hidden below, so no false zero is read out.
    const SaleFigures figures = receipt ? SaleFigures::of(*receipt) : SaleFigures{};
    const auto money = [this, &language](double amount) {
        return Fmt::money(amount, m_bootstrap.currency(), language);
    };
    const QString settled = saleFiguresText(
        figures, [&texts](const QString& key, const TextParams& p) { return texts.t(key, p); }, money);
    m_total->setVisible(receipt != nullptr);
    m_figures->setVisible(receipt && !settled.isEmpty());
    // The change line appears only for an amount above zero: a sale paid exactly has none, and one
    // with 2.50 to give back shows it.
    m_change->setVisible(receipt && figures.change > 0);
    m_invoice->setVisible(receipt && receipt->isOfficialInvoice());
    if (receipt) {
        m_total->setText(money(figures.total));
        m_figures->setText(settled);
        m_change->setText(texts.t(QStringLiteral("pos.change_due"),
                                  {{QStringLiteral("amount"), Fmt::isolated(money(figures.change))}}));
        // A receipt may be an official invoice and still carry no name; the line then ends after
        // the colon.
        m_invoice->setText(texts.t(QStringLiteral("doc.invoice_ref")) + QStringLiteral(": ") +
                           receipt->invoiceName.value_or(QString()));
    }
    if (m_flow->error()) {
        m_banner->setError(m_flow->error());
        m_banner->show();
    } else {
        m_banner->hide();
    }
    const bool unconfirmed = m_flow->state() == SaleState::unconfirmed;
    const bool busy = m_flow->busy();
    m_retry->setVisible(unconfirmed);
    m_checkCancel->setVisible(unconfirmed);
    m_retry->setEnabled(!busy);
    m_checkCancel->setEnabled(!busy);
    m_printRow->setVisible(m_flow->showsPrintChoices());
    m_officialInvoice->setVisible(receipt && receipt->isOfficialInvoice());
    for (QPushButton* button : m_printButtons) {
        button->setEnabled(!busy);
    }
    // The same test as in leave(), so the button and the Escape key agree on when the page may be
    // left.
    m_newSale->setEnabled(m_flow->canLeave());
    // While the server is away, New sale is open: the hint says what it does with the sale.
    m_hint->setText(texts.t(m_flow->leavesToQueue() ? QStringLiteral("sale.unconfirmed_away_hint")
                                                    : QStringLiteral("sale.unconfirmed_hint")));
    m_hint->setVisible(unconfirmed);
    // Comes last, because the texts and the visibility set above decide how high the page is.
    fitHeight();
}

bool ReceiptScreen::eventFilter(QObject* watched, QEvent* event) {
    // The page's room is known once the scroll area has laid out its viewport, after the screen's own resize.
    if (m_scroll != nullptr && watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        fitHeight();
    }
    // The resize is only observed here and goes on to the viewport, which still has to handle it.
    return QWidget::eventFilter(watched, event);
}

// Shows the icon and the heading only if the whole page fits the viewport with them. The height is
// always reckoned as if both were showing, so the answer does not depend on the present state.
void ReceiptScreen::fitHeight() {
    if (m_scroll == nullptr || m_page->layout() == nullptr) {
        return;
    }
    // The page as it would be with the icon and the heading, whether they show now or not.
    QLayout* page = m_page->layout();
    const int width = m_scroll->viewport()->width();
    // With wrapped labels the height depends on the width, so the layout is asked for the
    // viewport's actual width where it supports that.
    int full = page->hasHeightForWidth() ? page->totalHeightForWidth(width) : page->totalSizeHint().height();
    if (m_icon->isHidden()) {
        const int bodyWidth = std::max(1, m_title->parentWidget()->width());
        // Two hidden widgets also take two gaps out of the column. With a viewport of 600, a page
        // of 564 without them, an icon of 80, a heading of 32 and gaps of 12, the full height is
        // 564 + 80 + 32 + 24 = 700, so both stay hidden. Judged by 564 alone they would come back,
        // overflow the page and be hidden again.
        full += m_icon->sizeHint().height() + m_title->heightForWidth(bodyWidth) + 2 * m_column->spacing();
    }
    // A short window (a small till at a large zoom): the title bar already reads the heading and the icon only
    // repeats it, so both give their height to the total and the change, which must be read without scrolling.
    const bool roomy = full <= m_scroll->viewport()->height();
    // Already as it should be. Stopping here avoids a needless new layout, whose resize could lead
    // back into this method.
    if (m_icon->isHidden() == !roomy) {
        return;
    }
    m_icon->setVisible(roomy);
    m_title->setVisible(roomy);
}

// The one way out for New sale and Escape. It returns false and changes nothing while the flow
// does not allow leaving.
bool ReceiptScreen::leave() {
    if (!m_flow->canLeave()) {
        return false;
    }
    // Done before the route is finished, since the screen, and the flow with it, may not last
    // beyond that.
    m_flow->leaveToQueue();
    if (Route* route = Route::of(this)) {
        route->finish(true);
    }
    return true;
}

void ReceiptScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // The key counts as handled even when leave() refuses, so it goes no further and cannot
        // close the page some other way.
        leave();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Prints what the settings and the template ask for once the sale is certain. It runs after the
// page opens and again when the flow reports a confirmation.
QCoro::Task<void> ReceiptScreen::autoPrint() {
    const std::shared_ptr<bool> alive = m_alive;
    // A copy, because it is used across waits during which the controller's state may change.
    const AppSettings settings = m_app.settings().state();
    // Three reasons to print nothing now: no receipt, a sale that may not exist on the server, or
    // a cashier who picks the type by button. In the last case the slips follow the print that the
    // button starts.
    if (!m_flow->receipt() || m_flow->state() == SaleState::unconfirmed || settings.askDocTypeAfterSale()) {
        co_return;
    }
    DocumentService documents = documentServiceOf(m_app);
    const QString docType = settings.defaultDocType();
    const int64_t configId = m_bootstrap.config().id();
    // The receipt is on its way from here: a cashier leaving before the template is read leaves it owed, told at
    // the next start if it never reaches the printer, rather than settled with nothing printed.
    const std::shared_ptr<const void> preparing =
        m_app.services().printerService().preparingSale(m_flow->receipt()->uuid);
    const PrintTemplate tpl = co_await documents.templateFor(configId, docType);
    if (!*alive) {
        co_return;
    }
    // Taken from the flow after the wait, and held here so that the receipt lasts through the
    // prints even if the screen closes.
    const std::shared_ptr<ReceiptData> receipt = m_flow->receipt();
    switch (FinishPlan::document(tpl.preview, tpl.autoPrint, m_bootstrap.config().autoPrint())) {
        case FinishPlan::Document::preview:
            // Returns when the dialog has closed. If the cashier printed from it, the slips have
            // gone out already and the mark on the receipt turns the next call into nothing; if
            // not, that call prints them.
            co_await previewReceipt(this, m_app, receipt, docType, m_bootstrap);
            if (*alive) {
                co_await printCardSlipsAfterSale(this, m_app, receipt, m_bootstrap);
            }
            break;
        case FinishPlan::Document::print:
            // No separate call for the slips here, as printReceipt goes on to them itself.
            co_await printReceipt(this, m_app, receipt, docType, m_bootstrap);
            break;
        case FinishPlan::Document::slipsOnly:
            // The receipt itself is not wanted, but the card slips of the sale still are.
            co_await printCardSlipsAfterSale(this, m_app, receipt, m_bootstrap);
            break;
    }
}

QCoro::Task<void> ReceiptScreen::retry() {
    // A confirmation prints through the flow's signal.
    co_await m_flow->retry();
}

// Cancels a sale that the server does not have. With ask the cashier confirms first; without it
// this is the repeat of a check already confirmed, which gives way when the flow is busy.
QCoro::Task<void> ReceiptScreen::checkAndCancel(bool ask) {
    const std::shared_ptr<bool> alive = m_alive;
    const S texts = S::of(this);
    QPointer<ReceiptScreen> self = this;
    if (ask) {
        ConfirmOptions options;
        options.danger = true;
        const bool sure = co_await confirmDialog(this, texts.t(QStringLiteral("sale.cancel_title")),
                                                 texts.t(QStringLiteral("sale.cancel_confirm")), options);
        // The screen may have closed while the question was open, in which case the flow must not
        // be touched any more.
        if (!sure || !*alive) {
            co_return;
        }
    } else if (m_flow->busy()) {
        // A check or a retry under way settles it; the journal's change reaches the page.
        co_return;
    }
    const std::optional<bool> cancelled = co_await m_flow->cancelIfAbsent();
    // An empty optional does not equal true, so both a missing answer and a plain false end here
    // without a dialog, and the page stays open.
    if (cancelled == true && self) {
        co_await infoDialog(self, texts.t(QStringLiteral("sale.cancel_title")),
                            texts.t(QStringLiteral("sale.cancelled")));
        // Tested a second time, because the dialog was one more wait in which the screen could go.
        if (self) {
            if (Route* route = Route::of(self)) {
                // Finishes the route directly and not through leave(), which would first hand the
                // sale to the queue, although it has just been cancelled.
                route->finish(true);
            }
        }
    }
}

// Fetches the invoice PDF from the server and shows it in the PDF dialog, with a print action that
// sends the same bytes to the printer service.
QCoro::Task<void> ReceiptScreen::officialInvoice() {
    const std::shared_ptr<bool> alive = m_alive;
    QPointer<ReceiptScreen> self = this;
    const std::optional<int64_t> orderId = m_flow->serverOrderId();
    const std::shared_ptr<CorvelApi> api = m_app.appController().moduleClient();
    // Without an order id from the server or a client to ask, there is nothing to fetch. This
    // comes before the busy mark, so the early return leaves no button disabled.
    if (!orderId || !api) {
        co_return;
    }
    // Keeps the buttons disabled from the request until the dialog has closed. The exits after a
    // destroyed screen skip the reset, because the flow has gone with its parent.
    m_flow->setBusy(true);
    const int64_t configId = m_bootstrap.config().id();
    AppContext* app = &m_app;
    std::exception_ptr failure;
    try {
        const Json answer = co_await api->getInvoicePdf(configId, *orderId);
        // A field missing from the answer is read as an empty string instead of throwing.
        const QByteArray pdf = QByteArray::fromBase64(QByteArray::fromStdString(answer.value("pdf", std::string())));
        const QString name = QString::fromStdString(answer.value("name", std::string()));
        if (!*alive) {
            co_return;
        }
        DocumentService documents = documentServiceOf(m_app);
        const QString a4 = QStringLiteral("a4");
        // The invoice goes out with the template of the a4 type, whatever the default type in the
        // settings is.
        const PrintTemplate tpl = co_await documents.templateFor(configId, a4);
        if (!*alive) {
            co_return;
        }
        // Captures the guarded pointer and the application context instead of the screen, so a
        // print may end after the screen has closed; it then shows no toast. It goes straight to
        // the printer service, without the card slips that printReceipt would add.
        PdfPrintAction print = [self, app, pdf, tpl, name]() -> QCoro::Task<bool> {
            std::exception_ptr printFailure;
            try {
                const PrintOutcome outcome = co_await app->services().printerService().submitPdf(pdf, tpl, name);
                if (self) {
                    showPrintOutcome(self, outcome);
                }
                // Also true when the document was only queued: the printer service has accepted
                // it, and the toast tells the two apart.
                co_return true;
            } catch (...) {
                printFailure = std::current_exception();
            }
            if (self) {
                showToast(self,
                          TrContext::tr(self, QStringLiteral("print.invoice_failed")) + QLatin1Char('\n') +
                              TrContext::trError(self, printFailure),
                          true);
            }
            co_return false;
        };
        const QString fileName = name + QStringLiteral(".pdf");
        // Awaited inside the try block, so an error from the dialog is shown like one from the
        // request.
        co_await showPdfDialog(this, pdf, fileName, print);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) {
        co_return;
    }
    if (failure) {
        showToast(this, TrContext::trError(this, failure), true);
    }
    // Reached after success and failure alike, so an error does not leave the page disabled.
    m_flow->setBusy(false);
}

// The widgets that toasts must not cover. openReceiptScreen hands them to the route before the
// page is pushed.
QList<QWidget*> ReceiptScreen::keptClear() const {
    // The message names the order a printer message speaks of.
    return {m_message, m_total, m_change, m_actions};
}

// Opens the page and waits until it has ended. An empty result means that the sale was still
// unconfirmed, or that there was no navigator to show the page.
QCoro::Task<std::optional<PendingOrder>> openReceiptScreen(QWidget* context, AppContext& app, SaleOutcome outcome,
                                                           PosBootstrap bootstrap) {
    Navigator* nav = Navigator::of(context);
    if (!nav) {
        co_return std::nullopt;
    }
    auto* screen = new ReceiptScreen(app, std::move(outcome), std::move(bootstrap));
    // Fetched before the wait and held here, because the screen may be destroyed by the time
    // push() returns.
    const std::shared_ptr<std::optional<PendingOrder>> ended = screen->endedOn();
    const QPointer<ReceiptScreen> still = screen;
    auto* route = new Route(Route::Kind::Page, screen);
    route->setToastClearOf(screen->keptClear());
    co_await nav->push(route);
    // If the screen still exists, its destructor has not stored a row yet, so the flow is asked
    // directly, by the same rule the destructor uses.
    if (still) {
        const ReceiptFlow& flow = still->flow();
        co_return flow.state() == SaleState::unconfirmed ? std::nullopt
                                                         : std::optional<PendingOrder>(flow.outcome().order);
    }
    // The screen is gone and its destructor has run: a confirmed sale left its row here, an
    // unconfirmed one left the value untouched.
    co_return *ended;
}

}  // namespace corvel
