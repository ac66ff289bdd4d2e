/*
 * Builds the orders page and runs what its buttons ask for. The constructor lays out the widgets
 * and starts a load; _reload() reads the local journal and then the server's orders into m_model,
 * and rebuildLists() draws the tabs from it. A changed journal row runs _followJournal(), which
 * reads the journal alone. Work that waits runs in coroutines which can outlast the page, so they
 * check a QPointer, and often shown(), before they touch it again. Tickets from the model decide
 * which of several overlapping reads may be displayed.
 */
#include "ui/screens/backoffice/orders_screen.h"

#include <qcoro/qcorofuture.h>

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/app_exception.h"
#include "core/fmt.h"
#include "core/spawn.h"
#include "data/orders/order_service.h"
#include "data/orders/refund_service.h"
#include "data/store/sqlite_store.h"
#include "l10n/s.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/app_settings.h"
#include "state/pos_controller.h"
#include "ui/controls/buttons.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/field_key.h"
#include "ui/controls/icon_note.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/navigator.h"
#include "ui/controls/notice_place.h"
#include "ui/controls/route.h"
#include "ui/controls/status_chip.h"
#include "ui/screens/backoffice/backoffice_context.h"
#include "ui/screens/backoffice/backoffice_widgets.h"
#include "ui/screens/backoffice/card_route.h"
#include "ui/screens/backoffice/tile_list.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// The rules every tile of a list shares, parsed once for the list rather than once for each row.
const char* const kTileSheet =
    "QLabel#tileAmount { font-weight: 700; }"
    "QPushButton#serverOrder { border: none; background: transparent; text-align: left; }"
    "QPushButton#serverOrder:hover { background: rgba(127,127,127,0.08); }";

// The sheet sits on the content widget and finds its targets by object name, so an amount must be
// called tileAmount and a server row serverOrder to get their look.
TileList* tileList(QWidget* parent) {
    auto* list = new TileList(parent);
    list->content()->setStyleSheet(QString::fromLatin1(kTileSheet));
    return list;
}

// A row's amount, in bold through the list's sheet.
QLabel* amountLabel(const QString& text, QWidget* parent) {
    QLabel* amount = BackofficeWidgets::label(text, parent, "body");
    amount->setObjectName(QStringLiteral("tileAmount"));
    QFont font = amount->font();
    font.setBold(true);
    amount->setFont(font);
    return amount;
}

}  // namespace

OrdersScreen::OrdersScreen(std::shared_ptr<BackofficeContext> office, QWidget* parent)
    : QWidget(parent), m_office(std::move(office)) {
    setObjectName(QStringLiteral("ordersScreen"));
    // Comes before the listener and the load, as both can reach refreshChrome(), which uses the
    // widgets made here.
    build();
    m_office->appController().listen(this, [this](const AppState* previous, const AppState& next) {
        // Other changes of the app state are ignored: of what the page shows, the offline notice
        // and the sync button follow the connection.
        if (previous == nullptr || previous->online() != next.online()) {
            refreshChrome();
        }
    });
    // The tabs show each sale as its journal row tells it, whoever changed the row (the queue, the receipt screen).
    connect(&m_office->app().services().orderService(), &OrderService::changes, this,
            [this] { start(_followJournal(), "orders follow"); });
    start(_reload(), "orders load");
}

Route* OrdersScreen::open(Navigator& nav, std::shared_ptr<BackofficeContext> office) {
    auto* screen = new OrdersScreen(std::move(office));
    auto* route = new Route(Route::Kind::Page, screen);
    nav.show(route);
    return route;
}

QString OrdersScreen::t(const char* key) const {
    return S::of(this).t(QString::fromLatin1(key));
}

// The task goes to the office context, which the page shares, so it can still be running when the
// page is gone.
void OrdersScreen::start(QCoro::Task<void> task, const char* label) {
    m_office->start(std::move(task), QString::fromLatin1(label));
}

// A page can still exist when it no longer lies on a route. Coroutines ask this besides the
// QPointer, so that a closed page shows no toast and opens no dialog.
bool OrdersScreen::shown() const {
    return Route::of(this) != nullptr;
}

// Cancels the top page until one is left, which closes this page too unless it is that one.
// Whoever needs the navigator afterwards has to fetch it before the call, as _correct() does. The
// loop relies on cancel() lowering the depth.
void OrdersScreen::popToFirst() {
    Navigator* nav = Navigator::of(this);
    while (nav != nullptr && nav->depth() > 1) {
        nav->current()->cancel();
    }
}

// The button carries no text, so the tooltip's text also serves as its accessible name.
QPushButton* OrdersScreen::iconButton(int icon, const char* tooltipKey, QWidget* parent) {
    QPushButton* button = Buttons::make(ButtonKind::Icon, QString(), parent);
    const Theme& theme = Theme::of(this);
    button->setIcon(IconSet::icon(static_cast<Icon>(icon), theme.scheme.onSurfaceVariant, layoutDirection()));
    button->setIconSize(QSize(theme.px(22), theme.px(22)));
    button->setFixedSize(theme.px(40), theme.px(40));
    button->setToolTip(t(tooltipKey));
    button->setAccessibleName(t(tooltipKey));
    return button;
}

// Lays the page out from top to bottom: bar, progress line, error box, tabs, notices. It ends by
// drawing the still empty model, so until the journal is read the pending count is an ellipsis and
// the journal tabs make no statement about their content.
void OrdersScreen::build() {
    const Theme& theme = Theme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QFrame(this);
    bar->setProperty("topBar", true);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(theme.px(8), theme.px(8), theme.px(16), theme.px(8));
    m_back = iconButton(static_cast<int>(Icon::Back), "common.close", bar);
    m_back->setObjectName(QStringLiteral("backButton"));
    Route::markEscapeKey(m_back);
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (Route* route = Route::of(this)) {
            route->cancel();
        }
    });
    barRow->addWidget(m_back);
    m_title = new QLabel(t("orders.title"), bar);
    m_title->setProperty("role", QStringLiteral("barTitle"));
    barRow->addWidget(m_title, 1);
    m_syncAll = Buttons::text(t("orders.sync_all"), bar);
    m_syncAll->setObjectName(QStringLiteral("syncAllButton"));
    m_syncAll->setIcon(IconSet::icon(Icon::CloudUpload, theme.scheme.primary));
    connect(m_syncAll, &QPushButton::clicked, this, [this] { start(_syncAll(), "orders sync all"); });
    barRow->addWidget(m_syncAll);
    m_refresh = iconButton(static_cast<int>(Icon::Refresh), "screens.refresh", bar);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(m_refresh, &QPushButton::clicked, this, [this] { start(_reload(), "orders load"); });
    barRow->addWidget(m_refresh);
    column->addWidget(bar);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("loadProgress"));
    // A range from 0 to 0 turns the bar into a busy indicator, as a load has no measurable
    // progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(theme.px(4));
    column->addWidget(m_progress);

    m_banner = new ErrorBanner(this);
    m_banner->setObjectName(QStringLiteral("loadError"));
    // The banner gets a box of its own because refreshChrome() hides the banner's parent: the
    // margins around it then disappear as well.
    auto* bannerBox = new QWidget(this);
    auto* bannerRow = new QVBoxLayout(bannerBox);
    bannerRow->setContentsMargins(theme.px(16), theme.px(8), theme.px(16), 0);
    bannerRow->addWidget(m_banner);
    column->addWidget(bannerBox);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("ordersTabs"));
    m_tabs->setDocumentMode(true);
    m_pendingList = tileList(m_tabs);
    m_pendingList->setObjectName(QStringLiteral("pendingList"));
    // Titled by refreshChrome(), which addresses this tab as index 0, so it has to stay the first
    // one added.
    m_tabs->addTab(m_pendingList, QString());
    m_historyList = tileList(m_tabs);
    m_historyList->setObjectName(QStringLiteral("historyList"));
    m_tabs->addTab(m_historyList, t("orders.tab_local"));
    auto* serverTab = new QWidget(m_tabs);
    auto* serverColumn = new QVBoxLayout(serverTab);
    serverColumn->setContentsMargins(theme.px(16), theme.px(12), theme.px(16), 0);
    m_search = new QLineEdit(serverTab);
    m_search->setObjectName(QStringLiteral("orderSearch"));
    m_search->setPlaceholderText(t("orders.search_hint"));
    FieldKey::clearing(m_search, QStringLiteral("orderSearchClear"));
    // Return starts the search. _reload() reads the field itself, so a reload started by another
    // button applies the typed text too.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { start(_reload(), "orders load"); });
    serverColumn->addWidget(m_search);
    m_offline = new IconNote(Icon::CloudOff, theme.scheme.onSurfaceVariant, false, serverTab);
    m_offline->setText(t("orders.odoo_offline"));
    m_offline->setObjectName(QStringLiteral("offlineNotice"));
    serverColumn->addWidget(m_offline);
    m_serverList = tileList(serverTab);
    m_serverList->setObjectName(QStringLiteral("serverList"));
    serverColumn->addWidget(m_serverList, 1);
    m_tabs->addTab(serverTab, t("orders.tab_odoo"));
    column->addWidget(m_tabs, 1);
    // What a refund or a sending tells (a refund Odoo did not confirm takes several lines) lies here, never over the
    // search, the back key or an order the cashier is about to press.
    column->addWidget(new NoticePlace(this));
    rebuildLists();
}

void OrdersScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The back arrow depends on the reading direction and is drawn again when that changes. The
    // null check covers an event that arrives before build() has made the button.
    if (event->type() == QEvent::LayoutDirectionChange && m_back != nullptr) {
        m_back->setIcon(IconSet::icon(Icon::Back, Theme::of(this).scheme.onSurfaceVariant, layoutDirection()));
    }
}

// Sets titles and visibility from the app state, the model and m_error, and remembers nothing
// itself, so it can be called after any change of these. The tiles are left alone; rebuildLists()
// redraws those.
void OrdersScreen::refreshChrome() {
    const AppState& state = m_office->appState();
    const qsizetype pending = m_model.pendingRows().size();
    // An ellipsis stands for a journal not read yet; a number, 0 included, is shown once it has
    // been.
    const QVariant count = m_model.journalRead() ? QVariant::fromValue<qlonglong>(pending)
                                                 : QVariant(QStringLiteral("\u2026"));
    m_tabs->setTabText(0, S::of(this).t(QStringLiteral("orders.tab_pending"), {{QStringLiteral("count"), count}}));
    // Sending takes both a connection and something to send.
    m_syncAll->setVisible(state.online() && pending > 0);
    m_offline->setVisible(!state.online());
    m_progress->setVisible(loading());
    m_banner->parentWidget()->setVisible(m_error != nullptr);
    if (m_error) {
        m_banner->setError(m_error);
    }
}

// Has to follow a change of the server orders at once, because the server tiles look up their
// order in the model by index.
void OrdersScreen::rebuildLists() {
    fillJournal(m_pendingList, m_model.pendingRows(), true);
    fillJournal(m_historyList, m_model.historyRows(), false);
    fillServer();
    refreshChrome();
}

// Fills one journal tab with tiles, or with a single centred text when it has no rows. pendingTab
// chooses between the two texts for an empty tab and has no effect on the rows.
void OrdersScreen::fillJournal(TileList* list, const QList<PendingOrder>& rows, bool pendingTab) {
    if (rows.isEmpty()) {
        // Before the journal is read, nothing is known of it: "all synchronised" would be a guess.
        const QString text = !m_model.journalRead() ? QString()
                             : pendingTab           ? t("orders.none_pending")
                                                    : t("orders.none");
        auto* empty = BackofficeWidgets::message(text, list->content(), "caption");
        empty->setAlignment(Qt::AlignCenter);
        empty->setObjectName(QStringLiteral("emptyText"));
        empty->setContentsMargins(0, Theme::of(this).px(48), 0, 0);
        list->showMessage(empty);
        return;
    }
    // The lambda keeps its own copy of the rows, so a tile made later, while scrolling, still fits
    // its index after the model has taken a newer journal.
    list->showTiles(int(rows.size()), [this, rows](int i, QWidget* parent) { return journalTile(rows[i], parent); });
}

// Builds one journal row from what OrdersModel::journalTile() decided. The buttons hold copies of
// the row, so a click acts on the order as displayed even if the model was refilled since.
QWidget* OrdersScreen::journalTile(const PendingOrder& row, QWidget* parent) {
    const Theme& theme = Theme::of(this);
    const S texts = S::of(this);
    const OrdersModel::JournalTile tile = OrdersModel::journalTile(row, texts);
    auto* widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("journal_") + row.uuid);
    auto* rowLayout = new QHBoxLayout(widget);
    rowLayout->setContentsMargins(theme.px(16), theme.px(8), theme.px(8), theme.px(8));
    rowLayout->setSpacing(theme.px(12));
    auto* chip =
        new StatusChip(texts.t(tile.chipKey), tile.chipColor.isValid() ? tile.chipColor : theme.scheme.onSurfaceVariant,
                       std::nullopt, false, widget);
    chip->setFixedWidth(theme.px(120));
    rowLayout->addWidget(chip);
    auto* text = new QVBoxLayout();
    text->setSpacing(theme.px(2));
    auto* title = BackofficeWidgets::label(tile.title, widget, "title");
    title->setObjectName(QStringLiteral("tileTitle"));
    text->addWidget(title);
    auto* subtitle = BackofficeWidgets::label(tile.subtitle, widget, "caption");
    subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    text->addWidget(subtitle);
    rowLayout->addLayout(text, 1);
    const AppState::BootPtr boot = m_office->appState().boot();
    // The currency comes with the boot data; without it the row shows no amount.
    if (boot) {
        rowLayout->addWidget(amountLabel(Fmt::money(tile.amount, boot->currency(), texts.languageCode()), widget));
    }
    // Adds a button when its condition holds. The buttons stand in the order of the calls below.
    const auto add = [&](bool shownHere, Icon icon, const char* key, const char* name, auto action) {
        if (!shownHere) {
            return;
        }
        QPushButton* button = iconButton(static_cast<int>(icon), key, widget);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QPushButton::clicked, this, action);
        rowLayout->addWidget(button);
    };
    add(tile.retry, Icon::CloudUpload, "sale.retry", "retryButton",
        [this, row] { start(_retry(row), "orders retry"); });
    // The result is dereferenced unchecked: modify is set just for a synced row whose result has
    // an integer id.
    add(tile.modify, Icon::Edit, "orders.modify", "modifyButton",
        [this, row] { start(_serverOrder(*row.result), "orders sheet"); });
    add(tile.correct, Icon::Edit, "orders.correct", "correctButton",
        [this, row] { start(_correct(row), "orders correct"); });
    if (tile.reprint) {
        // Reprint was set because receiptOf() gave a receipt for this same row, so the second call
        // gives one as well. It is made now, and the click prints this copy.
        const ReceiptData receipt = *OrdersModel::receiptOf(row);
        add(true, Icon::Printer, "print.reprint", "reprintButton",
            [this, receipt] { start(reprint(receipt), "orders reprint"); });
    }
    add(true, Icon::Info, "orders.details", "detailsButton", [this, row] { start(_details(row), "orders details"); });
    return widget;
}

void OrdersScreen::fillServer() {
    // One moment for the whole list: rows made while it scrolls date themselves like the first ones.
    const QDateTime now = m_office->app().services().clock().nowUtc().toLocalTime();
    // Unlike the journal tabs, the tiles read the model when they are made instead of holding a
    // copy. The count given here must therefore match the model's list, which is why the lists are
    // rebuilt right after a publish, with no wait between.
    m_serverList->showTiles(int(m_model.serverOrders().size()), [this, now](int i, QWidget* parent) {
        return serverTile(m_model.serverOrders()[size_t(i)], now, parent);
    });
}

// Scrolls to the order with this id. Tiles stand in the order of the model's list, so the index
// found is the tile's index too. When no listed order has this integer id, the list stays where it
// is.
void OrdersScreen::showServerOrder(int64_t id) {
    const std::vector<Json>& orders = m_model.serverOrders();
    for (size_t i = 0; i < orders.size(); ++i) {
        const auto found = orders[i].find("id");
        if (found != orders[i].end() && found->is_number_integer() && found->get<int64_t>() == id) {
            m_serverList->bringIntoView(int(i));
            return;
        }
    }
}

// Builds a server order as one wide button with its icon and labels laid out inside, so that the
// whole row can be pressed and reached by keyboard.
QWidget* OrdersScreen::serverTile(const Json& order, const QDateTime& now, QWidget* parent) {
    const Theme& theme = Theme::of(this);
    const S texts = S::of(this);
    const OrdersModel::ServerTile tile = OrdersModel::serverTile(order, now, texts);
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("serverOrder"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    auto* rowLayout = new QHBoxLayout(button);
    rowLayout->setContentsMargins(theme.px(12), theme.px(8), theme.px(12), theme.px(8));
    rowLayout->setSpacing(theme.px(12));
    auto* icon = new QLabel(button);
    icon->setPixmap(IconSet::icon(tile.invoiced ? Icon::Invoice : Icon::Receipt, theme.scheme.onSurfaceVariant)
                        .pixmap(theme.px(24)));
    rowLayout->addWidget(icon);
    auto* text = new QVBoxLayout();
    text->setSpacing(theme.px(2));
    text->addWidget(BackofficeWidgets::label(tile.title, button, "title"));
    text->addWidget(BackofficeWidgets::label(tile.subtitle, button, "caption"));
    rowLayout->addLayout(text, 1);
    if (const AppState::BootPtr boot = m_office->appState().boot()) {
        rowLayout->addWidget(amountLabel(Fmt::money(tile.amount, boot->currency(), texts.languageCode()), button));
    }
    // Lets the mouse through the labels, so that hovering and pressing on a text reach the button
    // under it.
    for (QLabel* label : button->findChildren<QLabel*>()) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Measured with the fonts the style gives the labels: measured before, the texts are laid out twice.
    button->ensurePolished();
    // A push button takes its size hint from its own text and icon, not from a layout inside it;
    // without this height the two text lines would be cut off.
    button->setMinimumHeight(rowLayout->sizeHint().height());
    // The click holds a copy of the order, independent of later reloads.
    connect(button, &QPushButton::clicked, this, [this, order] { start(_serverOrder(order), "orders sheet"); });
    return button;
}

// Loads in two steps, the journal and then the server, and shows the first without waiting for the
// second. A failed journal read skips the server. When the till is offline or has no client, an
// empty server list is published, which takes the former server orders off the page.
QCoro::Task<void> OrdersScreen::_reload() {
    const AppState state = m_office->appState();
    if (!state.boot()) {
        co_return;
    }
    QPointer<OrdersScreen> self = this;
    // Both tickets are taken before the first wait, so the order in which loads start decides, not
    // the order in which they end. While loads 3 and 4 overlap, 3 publishes no server orders,
    // whichever of them finishes first.
    const uint64_t ticket = m_model.beginLoad();
    const uint64_t journalTicket = m_model.beginJournalLoad();
    // A count, not a flag, because loads can overlap: it goes 1, 2, 1, 0, and the progress line
    // stays until the last one ends.
    ++m_loading;
    m_error = nullptr;
    refreshChrome();
    const int64_t configId = state.boot()->config().id();
    AppServices& services = m_office->app().services();
    const std::shared_ptr<CorvelApi> api = m_office->appController().moduleClient();
    // Read before the waits, so text typed during the load belongs to the next one.
    const QString query = m_search->text().trimmed();
    QList<PendingOrder> local;
    std::vector<Json> server;
    std::vector<RefundOutcome> refunds;
    std::exception_ptr failure;
    bool journalRead = false;
    try {
        local = co_await services.store().listOrders(configId, std::vector<QString>(), OrdersModel::kJournalLimit);
        journalRead = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // Stands before any use of a member, the load count included, since the page may have been
    // destroyed during the wait.
    if (!self) {
        co_return;
    }
    // What the till still owes is shown as soon as it is read, whatever the server answers and however late: a
    // server gone away meanwhile must not leave the sales to send unlisted. A newer read of the journal stands.
    if (journalRead && m_model.isLatestJournal(journalTicket)) {
        m_model.publishJournal(std::move(local));
        fillJournal(m_pendingList, m_model.pendingRows(), true);
        fillJournal(m_historyList, m_model.historyRows(), false);
        refreshChrome();
    }
    if (!failure && api && state.online()) {
        try {
            // Refunds left in doubt (a lost answer, a restart) are asked about first: one found is in the list.
            refunds = co_await services.refundService().settle(api, configId);
            // Without an open session the server is asked with no session id.
            const std::optional<int64_t> sessionId =
                state.session() ? std::optional<int64_t>(state.session()->id()) : std::nullopt;
            server = co_await api->listOrders(configId, query, sessionId);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
    }
    // Successful and failed loads both come through here; the returns above are for a destroyed
    // page, which has no count left to lower.
    --m_loading;
    tellSettledRefunds(std::move(refunds));
    // An older load that ends after a newer one started publishes nothing: it would put older lists back.
    if (m_model.isLatest(ticket)) {
        // After a failure the former server orders stay listed, under the error banner.
        if (failure) {
            m_error = failure;
        } else {
            // The journal is handed back as it stands in the model, not as this load read it:
            // _followJournal() may have put a newer one there while the server was answering.
            m_model.publish(m_model.localOrders(), std::move(server));
        }
        rebuildLists();
    } else {
        // The count of running loads has fallen all the same, so the progress line needs an
        // update.
        refreshChrome();
    }
}

// Tells the cashier how earlier refunds ended. Settled ones are reported one by one; of those in
// doubt the first is remembered and reported when nothing was settled. One settled and two in
// doubt give one message, about the settled one; two in doubt alone give one message, about the
// first.
void OrdersScreen::tellSettledRefunds(std::vector<RefundOutcome> refunds) {
    const S texts = S::of(this);
    // Messages hang on the navigator and not on this page, which popToFirst() may close below.
    QWidget* messages = Navigator::of(this);
    bool reopened = false;
    bool told = false;
    const RefundOutcome* doubt = nullptr;
    for (RefundOutcome& refund : refunds) {
        refund.earlier = true;
        if (refund.act.state == ServerAct::State::maybe) {
            // Keeps the first one found. The pointer stays valid because the vector is not resized
            // in this function.
            doubt = doubt != nullptr ? doubt : &refund;
            continue;
        }
        // The call has to stand before the ||. The other way round, a first refund that set
        // reopened would keep endRefund() from being called for the later ones.
        reopened = endRefund(m_office, messages, texts, refund) || reopened;
        told = true;
    }
    // The refund still in doubt is told when no settled one was.
    if (doubt != nullptr && !told) {
        endRefund(m_office, messages, texts, *doubt);
    }
    if (reopened && shown()) {
        popToFirst();
    }
}

// Reads the journal again after one of its rows changed, with no progress line and no error
// banner. It takes a journal ticket only, so a full load under way still publishes its server
// orders, while an older journal read of that load is dropped.
QCoro::Task<void> OrdersScreen::_followJournal() {
    const AppState state = m_office->appState();
    if (!state.boot()) {
        co_return;
    }
    QPointer<OrdersScreen> self = this;
    const uint64_t ticket = m_model.beginJournalLoad();
    const int64_t configId = state.boot()->config().id();
    QList<PendingOrder> local;
    try {
        local = co_await m_office->app().services().store().listOrders(configId, std::vector<QString>(),
                                                                       OrdersModel::kJournalLimit);
    } catch (const std::exception&) {
        // Read again at the next change, or by the page's own refresh.
        co_return;
    }
    // With two changes in a row, tickets 5 and 6, the read for 5 is dropped whether it ends before
    // or after the one for 6.
    if (!self || !m_model.isLatestJournal(ticket)) {
        co_return;
    }
    m_model.publishJournal(std::move(local));
    rebuildLists();
}

// Sends the waiting orders and then loads both lists, so that the orders just sent also appear
// among the server's.
QCoro::Task<void> OrdersScreen::_syncAll() {
    QPointer<OrdersScreen> self = this;
    std::exception_ptr failure;
    try {
        co_await m_office->appController().flushOrders();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !shown()) {
        co_return;
    }
    // A failed sending ends with the toast and without a full load.
    if (failure) {
        showToast(this, S::of(this).error(failure), true);
        co_return;
    }
    co_await _reload();
}

// Sends one order again. The row is taken by value, so the coroutine has its own copy when the
// tile that started it is gone.
QCoro::Task<void> OrdersScreen::_retry(PendingOrder row) {
    QPointer<OrdersScreen> self = this;
    std::exception_ptr failure;
    std::optional<PendingOrder> sent;
    try {
        sent = co_await m_office->app().services().orderService().retry(row.uuid);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !shown()) {
        co_return;
    }
    if (failure) {
        // After a failure the code goes on to the reload below, unlike _syncAll(), so the row
        // shows where the attempt left it.
        showToast(this, S::of(this).error(failure), true);
    } else if (sent && sent->uuid != row.uuid) {
        // A copy of a sale the server recorded before: not a second sale synchronised.
        const std::optional<ReceiptData> receipt = OrderService::receiptOf(*sent);
        // When the sent row gives no receipt, its journal reference stands for both the name and
        // the number.
        const TextParams params{{QStringLiteral("name"), Fmt::isolated(receipt ? receipt->orderName : sent->reference)},
                                {QStringLiteral("ref"), Fmt::isolated(receipt ? receipt->reference : sent->reference)}};
        showToast(this, S::of(this).t(QStringLiteral("sale.recorded_before_msg"), params), true);
    } else {
        showToast(this, t("orders.synced"));
    }
    co_await _reload();
}

// Takes an unsynced sale out of the queue and puts it back into the cart for editing. Permission,
// confirmation and the lookup of the corrected order come first and change nothing, so a page
// closed during them ends the work. Once the withdrawal begins, the sequence runs to its end even
// without the page: either the sale reaches the cart, or it is put back into the queue.
QCoro::Task<void> OrdersScreen::_correct(PendingOrder row) {
    QPointer<OrdersScreen> self = this;
    const bool allowed = co_await m_office->ensurePermission(this, Perm::modifyOrder);
    if (!allowed || !self || !shown()) {
        co_return;
    }
    const S texts = S::of(this);
    const QString title = texts.t(QStringLiteral("orders.correct_title"));
    const TextParams params{{QStringLiteral("ref"), row.reference}};
    const QString message = texts.t(QStringLiteral("orders.correct_confirm"), params);
    const bool confirmed = co_await confirmDialog(this, title, message);
    if (!confirmed || !self || !shown()) {
        co_return;
    }
    // A reference of its own to the office: the steps after the withdrawal go on when the page,
    // and m_office with it, no longer exists.
    const std::shared_ptr<BackofficeContext> office = m_office;
    OrderService& orders = office->app().services().orderService();
    std::exception_ptr failure;
    std::optional<PendingOrder> before;
    bool withdrawn = false;
    std::optional<QString> corrects;
    try {
        // A correction of a server order goes back to the cart still editing that order: validated again, it pays
        // the order in draft instead of making a second order for one sale.
        corrects = co_await orders.correctionOf(row.configId, row.uuid);
    } catch (...) {
        failure = std::current_exception();
    }
    // The last point at which closing the page stops the correction. A check between withdrawing
    // and reopening would leave the sale neither in the queue nor in the cart.
    if (!self || !shown()) {
        co_return;
    }
    // A correction already open in the cart stops here, ahead of the withdrawal, so the row stays
    // in the queue.
    if (!failure && corrects && office->posController().correctionOpen(row.uuid)) {
        // The lookup can give a correction with an empty order name; the row's own reference then
        // takes its place.
        const QString name = corrects->isEmpty() ? row.reference : *corrects;
        showToast(this,
                  texts.t(QStringLiteral("pos.msg_correction_open"), {{QStringLiteral("name"), Fmt::isolated(name)}}),
                  true);
        co_return;
    }
    try {
        // Sends a failed lookup through the same handler as the steps below, which skips the
        // withdrawal and leads to the error toast.
        if (failure) {
            std::rethrow_exception(failure);
        }
        // Read ahead of the withdrawal, because this copy is what restoreWithdrawn() puts back.
        before = co_await office->app().services().store().getOrder(row.uuid);
        co_await orders.withdrawForCorrection(row.uuid);
        // Set after the call has returned: if the withdrawal itself throws, there is nothing to
        // put back.
        withdrawn = true;
        // The server does not hold the sale: a card payment the terminal approved for it comes back with its cart.
        PosController& pos = office->posController();
        const std::optional<Json> cards = pos.approvedCardsOf(row.payload);
        // A correction of a server order is reopened with that order's name and this row's uuid;
        // an ordinary sale goes back with just its reference.
        if (corrects) {
            const QString name = corrects->isEmpty() ? row.reference : *corrects;
            pos.reopenRefusedSale(row.payload, name, name, row.uuid, std::nullopt, cards);
        } else {
            pos.reopenRefusedSale(row.payload, row.reference, std::nullopt, std::nullopt, std::nullopt, cards);
        }
    } catch (...) {
        // Carried out of the handler, because putting the sale back needs co_await, which C++ does
        // not allow inside a catch block.
        failure = std::current_exception();
    }
    if (failure && withdrawn && before) {
        // Withdrawn but not in the cart: the sale goes back to the queue as it was.
        try {
            co_await orders.restoreWithdrawn(*before);
        } catch (...) {
            // A failure to put the sale back goes to the log; the cashier is told the first
            // failure, which is kept in its own variable.
            office->app().services().logger().error(QStringLiteral("Sale %1 not put back").arg(row.reference),
                                                    errorText(std::current_exception()));
        }
    }
    // Checked only now, after the sale has reached the cart or the attempt to put it back has been
    // made.
    if (!self || !shown()) {
        co_return;
    }
    if (failure) {
        showToast(this, texts.error(failure), true);
        // Loads the lists again, as the row may have been withdrawn and restored in the meantime.
        co_await _reload();
        co_return;
    }
    // Fetched ahead of popToFirst(), which may take this page off its route; the toast then still
    // has a place to appear.
    QWidget* messages = Navigator::of(this);
    popToFirst();
    showToast(messages, texts.t(QStringLiteral("orders.correct_done")));
}

// Shows a row's error, the help for its state and its JSON export in a dialog. Nothing of the page
// is used after the wait at the end, so no QPointer is needed here.
QCoro::Task<void> OrdersScreen::_details(PendingOrder row) {
    const Theme& theme = Theme::of(this);
    auto* card = new DialogCard(row.reference);
    card->setParent(Navigator::of(this));
    card->setDesignWidth(640);
    auto* inner = new QWidget();
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme.px(10));
    // Shown for a synced row as well, whereas the tile hides the code of an earlier failure once
    // the row is synced.
    if (row.lastErrorCode && !row.lastErrorCode->isEmpty()) {
        auto* banner = new ErrorBanner(inner);
        banner->setErrorKey(OrdersModel::errorKey(*row.lastErrorCode));
        column->addWidget(banner);
    }
    if (row.lastError && !row.lastError->isEmpty()) {
        auto* error = BackofficeWidgets::message(*row.lastError, inner);
        // Selectable by mouse and keyboard, so that the stored error text can be copied by itself.
        error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(error);
    }
    auto* help = BackofficeWidgets::message(S::of(this).t(OrdersModel::detailsHelpKey(row)), inner, "caption");
    help->setObjectName(QStringLiteral("detailsHelp"));
    column->addWidget(help);
    const QString json = OrdersModel::detailsJson(row);
    auto* block = new QPlainTextEdit(json, inner);
    block->setObjectName(QStringLiteral("detailsJson"));
    block->setReadOnly(true);
    // JSON reads from left to right in right-to-left languages too; otherwise its brackets and
    // indentation would be mirrored.
    block->setLayoutDirection(Qt::LeftToRight);
    QFont mono(QStringLiteral("Consolas"));
    // Where the named font is not installed, the hint makes Qt look for another monospaced one,
    // which keeps the indentation aligned.
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(12);
    block->setFont(mono);
    block->setMinimumHeight(theme.px(260));
    column->addWidget(block);
    QScrollArea* scroll = BackofficeWidgets::scroll(card, inner);
    // Shorter than the window at a large zoom (a small till at 160 % leaves the details a third of its height), so
    // that the buttons under it keep their place; the details scroll.
    scroll->setMinimumHeight(theme.px(100));
    card->body()->addWidget(scroll);
    QPushButton* copy = card->addButton(ButtonKind::Text, t("orders.copy_export"));
    copy->setObjectName(QStringLiteral("copyButton"));
    QPushButton* close = card->addButton(ButtonKind::Filled, t("common.close"));
    // Copies the whole export, whatever part of the text is selected, and leaves the dialog open.
    connect(copy, &QPushButton::clicked, card, [json] { QApplication::clipboard()->setText(json); });
    connect(close, &QPushButton::clicked, card, [card] { finishCard(card, {}); });
    co_await openCard(this, card, close, QVariant());
}

// Prints a receipt again once the permission is granted. Asking for it may wait for the cashier,
// so the page is checked again before it is passed on as the place to print from.
QCoro::Task<void> OrdersScreen::reprint(ReceiptData receipt) {
    QPointer<OrdersScreen> self = this;
    const bool allowed = co_await m_office->ensurePermission(this, Perm::reprint);
    if (!allowed || !self || !shown()) {
        co_return;
    }
    co_await m_office->printReceipt(this, receipt, m_office->settings().defaultDocType());
}

}  // namespace corvel
