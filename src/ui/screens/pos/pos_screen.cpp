#include "ui/screens/pos/pos_screen.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "core/spawn.h"
#include "core/text_limits.h"
#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "state/set_aside_notice.h"
#include "state/settings_controller.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/field_key.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/navigator.h"
#include "ui/controls/notice_place.h"
#include "ui/controls/route.h"
#include "ui/screens/backoffice/backoffice_context.h"
#include "ui/screens/backoffice/cash_move_dialog.h"
#include "ui/screens/backoffice/orders_screen.h"
#include "ui/screens/backoffice/product_create_dialog.h"
#include "ui/screens/backoffice/sale_order_flow.h"
#include "ui/screens/backoffice/session_closing_dialog.h"
#include "ui/screens/common/permission_guard.h"
#include "ui/screens/common/screen_error.h"
#include "ui/screens/payment/session_report_printing.h"
#include "ui/screens/pos/cart_column_plan.h"
#include "ui/screens/pos/cart_toolbar.h"
#include "ui/screens/pos/category_bar.h"
#include "ui/screens/pos/cost_reveal.h"
#include "ui/screens/pos/line_actions.h"
#include "ui/screens/pos/loyalty_strip.h"
#include "ui/screens/pos/main_menu.h"
#include "ui/screens/pos/pos_header.h"
#include "ui/screens/pos/product_column_plan.h"
#include "ui/screens/pos/product_grid.h"
#include "ui/screens/pos/quick_methods.h"
#include "ui/screens/pos/sale_cart_panel.h"
#include "ui/screens/pos/sale_dialog_actions.h"
#include "ui/screens/settings/label_printing.h"
#include "ui/theme/theme.h"

namespace corvel {

PosScreen::PosScreen(AppContext& context, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_app(context.appController()),
      m_pos(context.posController()),
      m_settings(context.settings()) {
    const AppSettings& settings = m_settings.state();
    PosKeyHost& host = *this;
    m_keys = std::make_unique<PosKeyHandler>(host, std::chrono::milliseconds(settings.scannerMaxDelayMs()),
                                             static_cast<int>(settings.scannerMinLength()), context.services().clock());
    // Typed forms and scans that remove a line or make a return ask what their buttons ask.
    // The guard outlives the screen in the controller (a newer screen replaces it): once the screen is gone, what
    // needs a permission is refused.
    m_pos.setGuard([this, alive = m_alive](std::optional<Perm> perm, std::function<void()> action) {
        if (!perm) {
            action();
        } else if (*alive) {
            guarded(perm, std::move(action));
        }
    });
    m_guard = [this](Perm perm) { return PermissionGuard::ensurePermission(this, m_context, perm); };
    m_actions = std::make_unique<SaleActions>(this, context, [this](Perm perm) { return m_guard(perm); });
    m_office = std::make_shared<BackofficeContext>(context);
    m_actions->setExternal([this](const QString& id, const QString& argument) { return openExternal(id, argument); });

    m_queryTimer.setSingleShot(true);
    m_refocusTimer.setSingleShot(true);
    m_refocusTimer.setInterval(kRefocusDelayMs);
    m_clockTimer.setSingleShot(true);
    connect(&m_queryTimer, &QTimer::timeout, this, [this] {
        if (isShown()) {
            m_pos.setQuery(m_search->text());
        }
    });
    connect(&m_refocusTimer, &QTimer::timeout, this, &PosScreen::refocusTick);
    connect(&m_clockTimer, &QTimer::timeout, this, &PosScreen::clockTick);

    buildLayout();
    // A new screen (after a lock, a cashier switch) starts with an empty field: the grid follows it.
    if (!m_pos.state().query().isEmpty()) {
        m_pos.setQuery(QString());
    }
    m_app.listen(
        this, [this](const AppState* previous, const AppState& next) { onAppState(previous, next); }, true);
    m_pos.listen(
        this, [this](const PosState* previous, const PosState& next) { onPosState(previous, next); }, true);
    m_settings.listen(
        this,
        [this](const AppSettings*, const AppSettings& next) {
            refreshZoomKeys(next.uiScale());
            refreshGridContext();
            refreshCategories();
            refreshCart();
        },
        false);
}

PosScreen::~PosScreen() {
    *m_alive = false;
    // The children go after this object's members: no focus change or new state may reach it meanwhile.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(&m_app, nullptr, this, nullptr);
    disconnect(&m_pos, nullptr, this, nullptr);
    disconnect(&m_settings, nullptr, this, nullptr);
    m_queryTimer.stop();
    m_refocusTimer.stop();
    m_clockTimer.stop();
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    m_keys->stop();
}

void PosScreen::buildLayout() {
    const Theme& theme = Theme::of(this);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_header = new PosHeader(this);
    m_header->showPrintQueue(m_context.services().printerService());
    m_header->setClock(m_context.services().clock().nowLocal());
    m_menu = new MainMenu(m_context, *m_actions, m_header);
    m_header->setMenuButton(m_menu);
    connect(m_header, &PosHeader::zoomInRequested, this, [this] { zoom(0.1); });
    connect(m_header, &PosHeader::zoomOutRequested, this, [this] { zoom(-0.1); });
    refreshZoomKeys(m_settings.state().uiScale());
    connect(m_header, &PosHeader::helpRequested, this, [this] { run(PosCommand::shortcutsHelp, {}); });
    connect(m_menu, &MainMenu::headerKeyChosen, this, [this](PosCommand command) { run(command, {}); });
    connect(m_header, &PosHeader::ordersRequested, this,
            [this] { m_actions->external(QStringLiteral("orders"), QStringLiteral("menu.orders")); });
    page->addWidget(m_header);

    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    page->addLayout(body, 1);
    // The screen's notices lie at the foot of a column, in a place kept for them whether one shows or not: the sale
    // keys, the tiles and the cart never move for a notice, and none lies over them. Where it lies is the cart's
    // plan's (placeNotices).
    m_notices = new NoticePlace(this);
    m_notices->hide();

    auto* products = new QVBoxLayout();
    m_products = products;
    const int margin = theme.px(10);
    products->setContentsMargins(margin, margin, margin, 0);
    products->setSpacing(theme.px(8));
    // What a short cart column lends (its customer's row above the search, its pricelist beside it, its payment
    // keys and toolbar under the grid): the products give way for the cart's lines.
    m_asideAbove = new QVBoxLayout();
    m_asideAbove->setContentsMargins(0, 0, 0, 0);
    products->addLayout(m_asideAbove);
    m_search = new QLineEdit(this);
    m_search->setMaxLength(TextLimits::kSearch);
    m_search->setObjectName(QStringLiteral("posSearch"));
    m_search->setPlaceholderText(TrContext::tr(this, QStringLiteral("pos.search_hint")));
    m_searchHints = {TrContext::tr(this, QStringLiteral("pos.search_hint")),
                     TrContext::tr(this, QStringLiteral("pos.search_hint_short")),
                     TrContext::tr(this, QStringLiteral("pos.search_hint_shortest"))};
    m_search->setMinimumHeight(theme.px(48));
    // Narrow beside what the cart lends it at a large zoom: the products' column never grows past its share.
    m_search->setMinimumWidth(theme.px(72));
    const QColor iconColor = theme.scheme.onSurfaceVariant;
    auto* scanner = m_search->addAction(IconSet::icon(Icon::Barcode, iconColor), QLineEdit::LeadingPosition);
    scanner->setEnabled(false);
    auto* clear = new FieldKey(m_search, QLineEdit::TrailingPosition);
    clear->setIcon(IconSet::icon(Icon::Close, iconColor));
    clear->setObjectName(QStringLiteral("posSearchClear"));
    clear->setToolTip(TrContext::tr(this, QStringLiteral("common.clear")));
    clear->showWithText();
    connect(clear, &QToolButton::clicked, this, [this] {
        clearSearch();
        requestSearchFocus();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this] { scheduleQuery(); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { submitSearch(m_search->text()); });
    m_search->installEventFilter(this);
    auto* searchRow = new QHBoxLayout();
    searchRow->setSpacing(theme.px(8));
    searchRow->addWidget(m_search, 1);
    m_asideBeside = new QHBoxLayout();
    m_asideBeside->setContentsMargins(0, 0, 0, 0);
    searchRow->addLayout(m_asideBeside);
    products->addLayout(searchRow);

    m_categories = new CategoryBar(this);
    connect(m_categories, &CategoryBar::categoryChosen, this,
            [this](std::optional<int64_t> id) { m_pos.setCategory(id); });
    products->addWidget(m_categories);

    m_grid = new ProductGrid(this);
    m_grid->setCostRevealFactory([this](const Product& product, QWidget* parent) -> QWidget* {
        auto* chip = new CostReveal(m_context, product, true, parent);
        // In the picture's bottom corner: a finger's larger area reaches into the picture, not over the name.
        chip->setAnchor(Qt::AlignBottom | Qt::AlignLeft);
        return chip;
    });
    connect(m_grid, &ProductGrid::productChosen, this, [this](const Product& product) { m_pos.addProduct(product); });
    products->addWidget(m_grid, 1);
    m_asideBelow = new QVBoxLayout();
    m_asideBelow->setContentsMargins(0, 0, 0, margin);
    products->addLayout(m_asideBelow);
    body->addLayout(products, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedWidth(1);
    divider->setProperty("role", QStringLiteral("divider"));
    body->addWidget(divider);

    m_cart = new SaleCartPanel(this);
    connect(m_cart, &SaleCartPanel::lineChosen, this, [this](const QString& uuid) { m_pos.selectLine(uuid); });
    connect(m_cart, &SaleCartPanel::chooseCustomer, this, [this] { run(PosCommand::chooseCustomer, {}); });
    connect(m_cart, &SaleCartPanel::openPayment, this, [this] { run(PosCommand::openPayment, {}); });
    connect(m_cart, &SaleCartPanel::showHeld, this, [this] { run(PosCommand::heldSales, {}); });
    connect(m_cart, &SaleCartPanel::reprintLast, this, [this] { run(PosCommand::reprint, {}); });
    connect(m_cart, &SaleCartPanel::clearCart, this, [this] { run(PosCommand::clearCart, {}); });
    connect(m_cart, &SaleCartPanel::hold, this, [this] { run(PosCommand::hold, {}); });
    connect(m_cart, &SaleCartPanel::lineCommand, this,
            [this](PosCommand command, const QString& uuid) { run(command, uuid); });
    connect(m_cart, &SaleCartPanel::editLine, this, [this](LineEdit which) {
        run(which == LineEdit::qty        ? PosCommand::editQty
            : which == LineEdit::discount ? PosCommand::editDiscount
                                          : PosCommand::editPrice,
            {});
    });
    connect(m_cart, &SaleCartPanel::editNote, this, [this](const QString& uuid) {
        spawn(
            [](PosScreen* screen, QString line) -> QCoro::Task<void> {
                QPointer<PosScreen> self = screen;
                PosController& pos = screen->m_pos;
                const CartLine* found = nullptr;
                for (const CartLine& each : pos.state().cart().lines) {
                    if (each.uuid == line) {
                        found = &each;
                    }
                }
                if (found == nullptr) {
                    co_return;
                }
                const std::optional<QString> text =
                    co_await textDialog(screen, TrContext::tr(screen, QStringLiteral("pos.note")), found->customerNote,
                                        1, TextLimits::kLineNote);
                if (text) {
                    pos.setNote(line, *text);
                }
                if (self) {
                    self->requestSearchFocus();
                }
            }(this, uuid),
            QStringLiteral("Line note"), m_context.services().logger());
    });
    connect(m_cart, &SaleCartPanel::quickPay, this,
            [this](const PaymentMethodInfo& method, std::optional<double> tendered) {
                spawn(
                    [](PosScreen* screen, PaymentMethodInfo chosen, std::optional<double> amount) -> QCoro::Task<void> {
                        QPointer<PosScreen> self = screen;
                        co_await screen->m_actions->quickPay(chosen, amount);
                        if (self) {
                            self->requestSearchFocus();
                        }
                    }(this, method, tendered),
                    QStringLiteral("Quick payment"), m_context.services().logger());
            });
    connect(m_cart, &SaleCartPanel::fiscalPositionChosen, this,
            [this](std::optional<int64_t> id) { m_pos.setFiscalPosition(id); });
    connect(m_cart, &SaleCartPanel::pricelistChosen, this,
            [this](std::optional<int64_t> id) { m_pos.setPricelist(id); });
    connect(m_cart, &SaleCartPanel::moreAction, this, &PosScreen::onMoreAction);
    // Queued: the tile whose button was tapped goes away with the reward.
    connect(
        m_cart, &SaleCartPanel::removeReward, this, [this](int index) { m_pos.removeReward(index); },
        Qt::QueuedConnection);
    m_loyalty = new LoyaltyStrip(
        m_pos, [this] { run(PosCommand::loyalty, {}); }, m_cart);
    m_cart->setLoyaltyStrip(m_loyalty);
    m_cart->setMarginReveal(new MarginReveal(m_context, m_cart));
    m_cart->setCostRevealFactory([this](const Product& product, QWidget* parent) -> QWidget* {
        return new CostReveal(m_context, product, false, parent);
    });
    // The cart's column, with the notices' place under it where the products cannot spare its height.
    m_cartSide = new QVBoxLayout();
    m_cartSide->setContentsMargins(0, 0, 0, 0);
    m_cartSide->setSpacing(0);
    m_cartSide->addWidget(m_cart, 1);
    body->addLayout(m_cartSide);
    connect(m_cart, &SaleCartPanel::asideChanged, this, [this] {
        placeNotices();
        fitCategories();
    });
    m_cart->setAside({m_asideAbove, m_asideBeside, m_asideBelow});
}

void PosScreen::placeNotices() {
    const SaleCartPanel::NoticeSpot spot = m_cart->noticeSpot();
    QBoxLayout* home = spot == SaleCartPanel::NoticeSpot::products ? m_products
                       : spot == SaleCartPanel::NoticeSpot::cart   ? m_cartSide
                                                                   : nullptr;
    for (QBoxLayout* layout : {m_products, m_cartSide}) {
        if (layout != home && layout->indexOf(m_notices) >= 0) {
            layout->removeWidget(m_notices);
        }
    }
    if (home != nullptr && home->indexOf(m_notices) < 0) {
        home->addWidget(m_notices);
    }
    m_notices->setVisible(home != nullptr);
}

void PosScreen::fitColumns() {
    // What the products column needs besides what the cart lends it: its margins, the search row and a whole row of
    // tiles in their least form (the category bar folds away before it).
    const QMargins margins = m_products->contentsMargins();
    const Theme& theme = Theme::of(this);
    const int cartWidth =
        CartColumnPlan::width(width() - 1, theme.px(SaleCartPanel::kWidth), theme.px(kProductsLeastWidth));
    if (m_cart->width() != cartWidth || m_cart->minimumWidth() != cartWidth) {
        m_cart->setFixedWidth(cartWidth);
    }
    SaleCartPanel::Column column;
    column.height = height() - m_header->sizeHint().height();
    column.notices = NoticePlace::heightFor(Theme::of(this));
    column.productsNeeds = margins.top() + margins.bottom() + m_search->sizeHint().height() +
                           2 * m_products->spacing() + m_grid->leastRowHeight();
    column.productsGap = m_products->spacing();
    column.belowMargin = m_asideBelow->contentsMargins().bottom();
    // The products column less its margins, the search field's least width and the gap beside it.
    const auto* searchRow = static_cast<const QBoxLayout*>(m_asideBeside->parent());
    column.besideRoom = width() - cartWidth - 1 - margins.left() - margins.right() - m_search->minimumWidth() -
                        std::max(0, searchRow->spacing());
    m_cart->setColumn(column);
    placeNotices();
    fitCategories();
}

void PosScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_started) {
        start();
    }
    // Coming back from the payment or another page: the time shown is the time now, not the last tick's.
    clockTick();
}

void PosScreen::clockTick() {
    const QDateTime now = m_context.services().clock().nowLocal();
    m_header->setClock(now);
    m_clockTimer.start(msToNextMinute(now));
}

int PosScreen::msToNextMinute(const QDateTime& localTime) {
    constexpr int kMinuteMs = 60'000;
    // Past the change rather than on it: a timer that fires a little early would show the old minute again.
    constexpr int kMarginMs = 250;
    const QTime time = localTime.time();
    return kMinuteMs - (time.second() * 1000 + time.msec()) + kMarginMs;
}

void PosScreen::start() {
    m_started = true;
    // The window's own object sees each key once, before the focused control.
    m_window = window()->windowHandle();
    if (m_window) {
        m_window->installEventFilter(this);
    }
    connect(qApp, &QApplication::focusChanged, this, &PosScreen::keepSearchFocus);
    QTimer::singleShot(0, this, [this] { requestSearchFocus(); });
    tellWaiting();
}

bool PosScreen::isShown() const {
    return isVisible();
}

bool PosScreen::hasKeys() const {
    if (!isShown()) {
        return false;
    }
    const Navigator* nav = Navigator::of(this);
    const Route* route = Route::of(this);
    return nav == nullptr || route == nullptr ? true : nav->hasInput(route);
}

void PosScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitColumns();
}

void PosScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange) {
        fitColumns();
    }
}

void PosScreen::tightenProducts() {
    // A page too short for what the products column holds (a small till at a large zoom, with the cart's keys lent
    // to it) tightens the column's gaps and its margins above and below before anything in it is cut. Decided from
    // the column's least height at its usual gaps, so that the choice does not feed on itself.
    const Theme& theme = Theme::of(this);
    const int usualGap = theme.px(8);
    const int usualMargin = theme.px(10);
    const int tightGap = theme.px(kTightGap);
    const int tightMargin = theme.px(kTightMargin);
    const int gaps = std::max(0, m_products->count() - 1);
    const QMargins now = m_products->contentsMargins();
    const int gridLeast = m_grid->minimumSizeHint().height();
    const int gridNow = m_grid->minimumHeight() > 0 ? m_grid->minimumHeight() : gridLeast;
    const int usual = m_products->minimumSize().height() + gaps * (usualGap - m_products->spacing()) +
                      (usualMargin - now.top()) + (usualMargin - m_asideBelow->contentsMargins().bottom()) +
                      (gridLeast - gridNow) + m_cart->payKeysLowBy();
    const bool tight = height() > 0 && usual > height() - m_header->heightWithSync();
    if (tight != m_shortPage) {
        m_shortPage = tight;
        m_header->setShortPage(tight);
        // The header's height changed: the columns are measured again once it is laid out.
        QTimer::singleShot(0, this, &PosScreen::fitColumns);
    }
    // Short as that, the tiles' list gives up its own least height and scrolls in what the keys leave it, rather
    // than the keys under it being cut (a category chosen keeps its row of chips above it).
    const int gridFloor = tight ? theme.px(kGridFloor) : 0;
    if (m_grid->minimumHeight() != gridFloor) {
        m_grid->setMinimumHeight(gridFloor);
    }
    m_cart->setPayKeysLow(tight);
    const int gap = tight ? tightGap : usualGap;
    const int margin = tight ? tightMargin : usualMargin;
    if (m_products->spacing() != gap) {
        m_products->setSpacing(gap);
    }
    m_products->setContentsMargins(now.left(), margin, now.right(), 0);
    m_asideBelow->setContentsMargins(0, 0, 0, margin);
}

void PosScreen::fitCategories() {
    tightenProducts();
    // The products keep at least half of their column, and a whole row of tiles in their least form: at a large
    // zoom in a short window the category rows give up their second line of tiles and scroll instead, then fold.
    // What the categories and the grid share: the column less its margins, the search row, what the cart lends
    // it and the gaps between them.
    const QMargins margins = m_products->contentsMargins();
    int column = height() - m_header->sizeHint().height() - margins.top() - margins.bottom() -
                 std::max(m_search->sizeHint().height(), m_asideBeside->sizeHint().height()) -
                 2 * m_products->spacing();
    for (QBoxLayout* aside : {m_asideAbove, m_asideBelow}) {
        if (!aside->isEmpty()) {
            column -= aside->sizeHint().height() + m_products->spacing();
        }
    }
    // The place kept for notices under the products (the cart's plan puts it there where the products keep a whole
    // row of tiles above it).
    if (m_cart->noticeSpot() == SaleCartPanel::NoticeSpot::products) {
        column -= m_notices->height() + m_products->spacing();
    }
    // A page laid out under its least height (a small window at a large zoom) folds the bar too: its "no limit" is
    // only for a page not laid out yet.
    const int fitted = ProductColumnPlan::categoryRoom(column, m_grid->leastRowHeight());
    const int room = height() > 0 ? std::max(1, fitted) : fitted;
    m_categories->setRoom(room);
    // Folded away, the categories are still a tap away: the cart's more-actions menu leads to them.
    m_cart->toolbar()->setCategoriesFolded(m_categories->view().visible &&
                                           m_categories->form() == CategoryBarForm::folded);
    // Picture tiles while a line of them in each row fits that room; a shorter column (a large zoom, the cart's rows
    // lent to the products) shows the tiles without their pictures, half as tall, rather than a cut line of pictures.
    const bool pictures = m_categories->picturesFit(room);
    if (pictures != m_picturesFit) {
        m_picturesFit = pictures;
        // Later: this runs inside a resize or a style change, and the bar's rows are rebuilt (deleted) from it.
        QTimer::singleShot(0, this, &PosScreen::refreshCategories);
    }
}

void PosScreen::fitSearchHint() {
    // The room the field leaves its text: inside its frame and padding, in the widest gap its icons leave.
    QStyleOptionFrame option;
    option.initFrom(m_search);
    option.rect = m_search->rect();
    option.lineWidth = m_search->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, m_search);
    // The text margins keep the clear key's room while it shows.
    const QRect contents =
        m_search->style()
            ->subElementRect(QStyle::SE_LineEditContents, &option, m_search)
            .marginsRemoved(QMargins(m_search->textMargins().left(), 0, m_search->textMargins().right(), 0));
    std::vector<std::pair<int, int>> taken;
    for (const QWidget* side : m_search->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (side->isVisibleTo(m_search) && qobject_cast<const QToolButton*>(side) != nullptr) {
            taken.emplace_back(side->geometry().left(), side->geometry().right() + 1);
        }
    }
    std::sort(taken.begin(), taken.end());
    int room = 0;
    int from = contents.left();
    for (const auto& [left, right] : taken) {
        room = std::max(room, std::min(left, contents.right() + 1) - from);
        from = std::max(from, right);
    }
    room = std::max(room, contents.right() + 1 - from);
    // The line edit's own margin on each side of its text, and the spacing around its icons.
    room -= 8;
    const QFontMetrics metrics = m_search->fontMetrics();
    std::vector<int> widths;
    for (const QString& hint : m_searchHints) {
        widths.push_back(metrics.horizontalAdvance(hint));
    }
    const int chosen = ProductColumnPlan::searchHint(widths, room);
    if (m_search->placeholderText() != m_searchHints[size_t(chosen)]) {
        m_search->setPlaceholderText(m_searchHints[size_t(chosen)]);
    }
}

bool PosScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        if (event->type() == QEvent::KeyPress) {
            if (const auto key = PosKeyEvent::from(*static_cast<QKeyEvent*>(event))) {
                return m_keys->handle(*key);
            }
        } else if (event->type() == QEvent::MouseButtonPress && m_search->hasFocus()) {
            // A tap outside the field ends a typed search without taking the focus away from the field.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint inField = m_search->mapFromGlobal(mouse->globalPosition().toPoint());
            if (!m_search->rect().contains(inField)) {
                m_keys->setManualSearch(false);
            }
        }
        return false;
    }
    if (watched == m_search && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) {
        fitSearchHint();
    }
    if (watched == m_search && event->type() == QEvent::MouseButtonPress) {
        m_keys->setManualSearch(true);
        m_pos.clearUserSelectedLine();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- search field

void PosScreen::scheduleQuery() {
    if (!m_settings.state().searchAsYouType()) {
        return;
    }
    m_queryTimer.stop();
    m_queryTimer.start(m_keys->scanner().lastFast() ? kScannerQueryDelayMs : kQueryDelayMs);
}

void PosScreen::setQueryNow(const QString& text) {
    m_queryTimer.stop();
    if (text != m_pos.state().query()) {
        m_pos.setQuery(text);
    }
}

void PosScreen::clearSearch() {
    m_search->clear();
    setQueryNow(QString());
}

bool PosScreen::categoryChosen() const {
    return m_pos.state().categoryId().has_value();
}

void PosScreen::leaveCategory() {
    m_pos.setCategory(std::nullopt);
}

void PosScreen::submitSearch(const QString& text) {
    if (m_pos.submitSearch(text)) {
        m_keys->setManualSearch(false);
        clearSearch();
    } else {
        setQueryNow(text);
    }
    requestSearchFocus();
}

void PosScreen::focusSearch() {
    requestSearchFocus();
    m_search->selectAll();
}

void PosScreen::requestSearchFocus() {
    if (isShown()) {
        m_search->setFocus(Qt::OtherFocusReason);
    }
}

bool PosScreen::isEditable(const QWidget* widget) const {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
            qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) {
            return true;
        }
        if (const auto* combo = qobject_cast<const QComboBox*>(w); combo && combo->isEditable()) {
            return true;
        }
    }
    return false;
}

void PosScreen::keepSearchFocus() {
    if (!isShown()) {
        return;
    }
    const QWidget* focused = QApplication::focusWidget();
    if (focused == m_search || isEditable(focused)) {
        return;
    }
    m_refocusTimer.start();
}

void PosScreen::refocusTick() {
    if (!isShown() || !hasKeys()) {
        return;
    }
    const QWidget* focused = QApplication::focusWidget();
    if (focused != m_search && !isEditable(focused)) {
        requestSearchFocus();
    }
}

// ---- the key handler's host

std::optional<PosKeyHost::Line> PosScreen::selectedLine() const {
    const CartLine* line = m_pos.state().cart().selectedLine();
    if (!line) {
        return std::nullopt;
    }
    return Line{line->uuid, line->qty};
}

bool PosScreen::userSelectedLine() const {
    return m_pos.userSelectedLine();
}

void PosScreen::clearUserSelectedLine() {
    m_pos.clearUserSelectedLine();
}

bool PosScreen::numpadQty() const {
    return m_settings.state().numpadQty();
}

QString PosScreen::searchText() const {
    return m_search->text();
}

bool PosScreen::searchHasFocus() const {
    return m_search->hasFocus();
}

void PosScreen::typeIntoSearch(const QString& text) {
    requestSearchFocus();
    m_search->setText(m_search->text() + text);
    m_search->end(false);
}

void PosScreen::setQty(const QString& line, double qty) {
    guarded(m_pos.permissionForQty(line, qty), [this, line, qty] { m_pos.setQty(line, qty); });
}

void PosScreen::scan(const QString& code, double factor, const QString& rest) {
    m_search->setText(rest);
    m_pos.scan(code, factor);
    setQueryNow(rest);
}

void PosScreen::run(PosCommand command, const QString& line) {
    switch (command) {
        case PosCommand::focusSearch:
            focusSearch();
            return;
        case PosCommand::hold:
            m_pos.holdCurrent();
            return;
        case PosCommand::zoomIn:
            zoom(0.1);
            return;
        case PosCommand::zoomOut:
            zoom(-0.1);
            return;
        case PosCommand::zoomReset:
            zoom(0);
            return;
        case PosCommand::previousLine:
            m_pos.selectRelative(-1);
            return;
        case PosCommand::nextLine:
            m_pos.selectRelative(1);
            return;
        case PosCommand::increment:
        case PosCommand::decrement: {
            const double delta = command == PosCommand::increment ? 1.0 : -1.0;
            guarded(m_pos.permissionForIncrement(line, delta), [this, line, delta] { m_pos.increment(line, delta); });
            return;
        }
        case PosCommand::toggleReturn:
            guarded(Perm::returnLine, [this, line] {
                m_pos.toggleReturn(line);
                requestSearchFocus();
            });
            return;
        case PosCommand::removeLine:
            guarded(Perm::removeLine, [this, line] {
                m_pos.removeLine(line);
                requestSearchFocus();
            });
            return;
        default:
            spawn(runAction(command, line), QStringLiteral("Sale screen action"), m_context.services().logger());
    }
}

QCoro::Task<void> PosScreen::runAction(PosCommand command, QString line) {
    const std::shared_ptr<bool> alive = m_alive;
    SaleActions& actions = *m_actions;
    const AppState::BootPtr boot = m_app.state().boot();
    // The quick method is chosen before the wait, never in the awaited call: GCC 12 destroys twice the temporary a
    // conditional makes inside a co_await (the method's data was freed twice on every F9).
    std::optional<PaymentMethodInfo> quickMethod;
    if (boot && command == PosCommand::quickPayCash) {
        quickMethod = QuickMethods::cashMethodOf(*boot);
    } else if (boot && command == PosCommand::quickPayCard) {
        quickMethod = QuickMethods::cardMethodOf(*boot);
    }
    switch (command) {
        case PosCommand::shortcutsHelp:
            co_await actions.showHelp();
            break;
        case PosCommand::chooseCustomer:
            co_await actions.chooseCustomer();
            break;
        case PosCommand::heldSales:
            co_await actions.showHeld();
            break;
        case PosCommand::editDiscount:
            co_await actions.editLine(LineEdit::discount);
            break;
        case PosCommand::editPrice:
            co_await actions.editLine(LineEdit::price);
            break;
        case PosCommand::editQty:
            co_await actions.editLine(LineEdit::qty);
            break;
        case PosCommand::quickPayCash:
        case PosCommand::quickPayCard:
            co_await actions.quickPay(std::move(quickMethod));
            break;
        case PosCommand::openPayment:
            co_await actions.openPayment();
            break;
        case PosCommand::reprint:
            co_await actions.reprintLast();
            break;
        case PosCommand::clearCart:
            co_await actions.confirmClear();
            break;
        default:
            if (m_runner) {
                // A copy: a runner that is itself a coroutine keeps its captures in the function object, and this
                // screen (with its member) may be made again while the runner waits.
                const ActionRunner runner = m_runner;
                co_await runner(command, line);
            } else {
                co_await runDefault(command);
            }
    }
    if (*alive && PosShortcuts::refocuses(command)) {
        requestSearchFocus();
    }
}

// The screens and dialogs of the other parts of the application, opened from here while no runner replaces them.
bool PosScreen::openExternal(const QString& id, const QString& argument) {
    if (m_external && m_external(id, argument)) {
        return true;
    }
    Navigator* nav = Navigator::of(this);
    BackofficeContext& office = *m_office;
    const auto start = [this](QCoro::Task<void> task, const QString& label) {
        spawn([](std::shared_ptr<BackofficeContext> keep,
                 QCoro::Task<void> work) -> QCoro::Task<void> { co_await std::move(work); }(m_office, std::move(task)),
              label, m_context.services().logger());
    };
    if (id == QLatin1String("orders") && nav) {
        OrdersScreen::open(*nav, m_office);
    } else if (id == QLatin1String("sale_order")) {
        start(createSaleOrderFlow(this, office), QStringLiteral("Sale order"));
    } else if (id == QLatin1String("proforma")) {
        start(printProforma(this, office), QStringLiteral("Pro-forma"));
    } else if (id == QLatin1String("cash")) {
        start(showCashMoveDialog(this, office), QStringLiteral("Cash move"));
    } else if (id == QLatin1String("close")) {
        start(showCloseSessionDialog(this, office), QStringLiteral("Session closing"));
    } else if (id == QLatin1String("customer")) {
        start(SaleDialogActions::run(this, m_context, PosCommand::chooseCustomer), QStringLiteral("Customer"));
    } else if (id == QLatin1String("report")) {
        start(previewSessionReport(this, m_context, m_settings.state().sessionReport() == QLatin1String("detailed")),
              QStringLiteral("Session report"));
    } else {
        return false;
    }
    return true;
}

QCoro::Task<void> PosScreen::runDefault(PosCommand command) {
    const std::shared_ptr<BackofficeContext> keep = m_office;
    BackofficeContext& office = *keep;
    switch (command) {
        case PosCommand::openPrice:
        case PosCommand::loyalty:
            co_await SaleDialogActions::run(this, m_context, command);
            break;
        case PosCommand::saleOrder:
            co_await createSaleOrderFlow(this, office);
            break;
        case PosCommand::proforma:
            co_await printProforma(this, office);
            break;
        case PosCommand::createProduct:
            co_await showCreateProductDialog(this, office);
            break;
        case PosCommand::labels:
            co_await LabelPrinting::showDialog(this, m_context);
            break;
        default:
            m_actions->external(QStringLiteral("command"), PosShortcuts::labelKey(command));
    }
}

void PosScreen::onMoreAction(const QString& id) {
    static const std::pair<const char*, PosCommand> commands[] = {
        {"open_price", PosCommand::openPrice}, {"proforma", PosCommand::proforma},
        {"sale_order", PosCommand::saleOrder}, {"new_product", PosCommand::createProduct},
        {"labels", PosCommand::labels},
    };
    for (const auto& [name, command] : commands) {
        if (id == QLatin1String(name)) {
            run(command, {});
        }
    }
    if (id == QLatin1String("categories")) {
        showCategoriesMenu();
    }
}

void PosScreen::showCategoriesMenu() {
    const Theme& theme = Theme::of(this);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("categoriesMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool touch = m_settings.state().touchMode() || theme.inputs.touch;
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; font-size: %2px; padding: 0 %3px 0 %4px; }")
                            .arg(std::max(44, theme.px(touch ? 40 : 34)))
                            .arg(theme.px(touch ? 17 : 15))
                            .arg(theme.px(16))
                            .arg(theme.px(8)));
    for (const CategoryTile& tile : m_categories->view().menuTiles()) {
        const QString label = tile.kind == CategoryTile::Kind::all ? TrContext::tr(this, QStringLiteral("pos.all_categories"))
                              : tile.kind == CategoryTile::Kind::up
                                  ? QStringLiteral("%1 %2").arg(QChar(0x2191), tile.label)
                                  : tile.label;
        QAction* action = menu->addAction(label);
        action->setCheckable(true);
        action->setChecked(tile.selected);
        connect(action, &QAction::triggered, this, [this, target = tile.target] { m_pos.setCategory(target); });
    }
    // Over the more-actions key, from its start side, as that menu opens.
    QPushButton* more = m_cart->toolbar()->moreButton();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QPoint corner = more->mapToGlobal(QPoint(rtl ? more->width() : 0, 0));
    menu->popup(corner - QPoint(rtl ? menu->sizeHint().width() : 0, menu->sizeHint().height()));
}

void PosScreen::refreshZoomKeys(double scale) {
    // A key that would not change the zoom looks so: the largest and smallest zooms are reached.
    m_header->setZoomKeys(PosShortcuts::zoomed(scale, 0.1) != scale, PosShortcuts::zoomed(scale, -0.1) != scale);
}

void PosScreen::zoom(double step) {
    const AppSettings& settings = m_settings.state();
    const double scale = PosShortcuts::zoomed(settings.uiScale(), step);
    AppSettings::Changes changes;
    changes.uiScale = scale;
    spawn([](SettingsController& holder, AppSettings next) -> QCoro::Task<void> { co_await holder.save(next); }(
                                                               m_settings, settings.copyWith(changes)),
          QStringLiteral("Zoom"), m_context.services().logger());
}

// ---- permissions

void PosScreen::guarded(std::optional<Perm> perm, std::function<void()> action) {
    if (!perm) {
        action();
        return;
    }
    spawn(guardedTask(*perm, std::move(action)), QStringLiteral("Guarded sale action"), m_context.services().logger());
}

QCoro::Task<void> PosScreen::guardedTask(Perm perm, std::function<void()> action) {
    const std::shared_ptr<bool> alive = m_alive;
    Guard guard = m_guard;
    const bool granted = co_await guard(perm);
    if (granted && *alive) {
        action();
    }
}

// ---- state

void PosScreen::toast(const QString& text, bool warning) {
    if (Navigator* nav = Navigator::of(this)) {
        nav->toasts().show(text, warning ? ToastKind::Warning : ToastKind::Info);
    }
}

void PosScreen::onAppState(const AppState* previous, const AppState& next) {
    m_header->setState(next);
    if (previous && (previous->canSell() != next.canSell() || previous->boot() != next.boot())) {
        refreshCart();
    }
    const bool catalogChanged =
        !previous || previous->catalog().has_value() != next.catalog().has_value() ||
        (next.catalog() && previous->catalog() && &previous->catalog()->products() != &next.catalog()->products());
    const bool bootChanged = !previous || previous->boot() != next.boot();
    if (bootChanged) {
        const std::optional<int64_t> configId = next.configId();
        SqliteStore& store = m_context.services().store();
        m_grid->setImageLoader(configId ? ProductImageCache::Loader([&store, id = *configId](int64_t productId) {
            return store.getImage(id, productId);
        })
                                        : ProductImageCache::Loader());
    }
    if (catalogChanged || bootChanged) {
        refreshProducts();
        refreshCategories();
    }
    if (!previous || !previous->stock().isSharedWith(next.stock()) || bootChanged) {
        refreshGridContext();
    }
    // Before the screen is in the window (the first state comes while it is built) they stay in the state, and
    // start() tells them.
    if (!Navigator::of(this)) {
        return;
    }
    if (!next.setAside().empty() && (!previous || previous->setAside() != next.setAside())) {
        tellSetAside();
    }
    if (next.notice() && !next.notice()->isEmpty() && (!previous || previous->notice() != next.notice())) {
        tellNotice(*next.notice());
    }
}

void PosScreen::tellNotice(const QString& notice) {
    if (notice == QLatin1String(AppController::kCredentialsRefusedNotice)) {
        if (!std::exchange(m_askingSecret, true)) {
            spawn(askSecretAgain(), QStringLiteral("Password prompt"), m_context.services().logger());
        }
    } else {
        toast(TrContext::tr(this, notice), false);
    }
    QTimer::singleShot(0, this, [this, notice] {
        if (m_app.state().notice() == notice) {
            m_app.clearNotice();
        }
    });
}

QCoro::Task<void> PosScreen::askSecretAgain() {
    const QPointer<PosScreen> self(this);
    // The controller lives as long as the application; this screen may be rebuilt while the dialog is open.
    AppController* app = &m_app;
    const Translate tr = S::of(this).translator();
    const TextParams none;
    const QString title = tr(QStringLiteral("relogin.title"), none);
    const QString field = tr(QStringLiteral("relogin.secret"), none);
    const QString confirm = tr(QStringLiteral("relogin.confirm"), none);
    QString message = tr(QString::fromLatin1(AppController::kCredentialsRefusedNotice), none);
    for (;;) {
        const std::optional<QString> secret = co_await secretDialog(self, title, message, field, confirm);
        if (!self || !secret) {
            break;
        }
        std::exception_ptr failure;
        try {
            co_await app->reconnect(*secret);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        if (!failure) {
            self->toast(tr(QStringLiteral("relogin.done"), none), false);
            break;
        }
        // Asked again with what the server said (a wrong password again, or the server gone meanwhile).
        message = tr(QString::fromLatin1(AppController::kCredentialsRefusedNotice), none) + QStringLiteral("\n\n") +
                  ScreenErrors::text(self, failure);
    }
    if (self) {
        self->m_askingSecret = false;
    }
}

// What was published while the point of sale loaded, before this screen was in the window.
void PosScreen::tellWaiting() {
    if (!Navigator::of(this)) {
        return;
    }
    const AppState& app = m_app.state();
    if (!app.setAside().empty()) {
        tellSetAside();
    }
    if (app.notice() && !app.notice()->isEmpty()) {
        tellNotice(*app.notice());
    }
    tellUntoldMessages();
}

void PosScreen::tellUntoldMessages() {
    // Taken from the controller rather than compared with the previous state, so a message published before this
    // screen existed is told too, and only once.
    if (!Navigator::of(this)) {
        return;
    }
    for (const std::shared_ptr<const PosMessage>& message : m_pos.takeUntoldMessages()) {
        toast(TrContext::tr(this, message->key, message->params), message->warning);
    }
}

// Told once: the rows are cleared from the state as soon as the dialog is up.
void PosScreen::tellSetAside() {
    if (std::exchange(m_setAsideTelling, true)) {
        return;
    }
    QTimer::singleShot(0, this, [this] {
        m_setAsideTelling = false;
        const std::vector<SetAsideRow> rows = m_app.state().setAside();
        if (rows.empty() || !Navigator::of(this)) {
            return;
        }
        const Translate tr = S::of(this).translator();
        spawn(infoDialog(this, SetAsideNotice::title(tr), SetAsideNotice::text(rows, tr, m_app.state().online())),
              QStringLiteral("Set-aside rows notice"), m_context.services().logger());
        m_app.clearSetAside();
    });
}

void PosScreen::onPosState(const PosState* previous, const PosState& next) {
    refreshCart();
    refreshGridContext();
    if (!previous || previous->query() != next.query() || previous->categoryId() != next.categoryId()) {
        refreshProducts();
        refreshCategories();
    }
    tellUntoldMessages();
}

void PosScreen::refreshCart() {
    const AppState& app = m_app.state();
    m_loyalty->showSummary(m_pos.state().totals().loyalty);
    SaleCartPanel::Inputs inputs;
    inputs.boot = app.boot().get();
    inputs.canSell = app.canSell();
    inputs.settings = m_settings.state();
    inputs.openPriceOffered = !m_pos.openPriceProducts().empty();
    inputs.canCreateProduct = m_pos.canCreateProduct();
    inputs.canDiscount = m_pos.canDiscount();
    inputs.canChangePrice = m_pos.canChangePrice();
    inputs.labelsAvailable = LabelPrinting::available(m_context);
    inputs.loyaltyOffered = m_pos.loyaltyProgram().has_value();
    m_cart->setState(m_pos.state(), inputs);
}

void PosScreen::refreshProducts() {
    const std::optional<Catalog>& catalog = m_app.state().catalog();
    m_grid->setProducts(m_pos.visibleProducts(), catalog && catalog->length() > 0);
    m_grid->setResultsFor(m_pos.state().query());
}

void PosScreen::refreshCategories() {
    const auto& boot = m_app.state().boot();
    // Redrawn only when the categories, the chosen one or whether pictures show changed.
    const bool pictures = m_settings.state().categoryImages() && m_picturesFit;
    const CategoryKey key{boot.get(), m_pos.state().categoryId(), pictures};
    if (m_shownCategories == key) {
        return;
    }
    m_shownCategories = key;
    static const std::vector<PosCategoryInfo> none;
    m_categories->show(
        CategoryBarView::build(boot ? boot->posCategories() : none, m_pos.state().categoryId(), pictures));
    // A second row of tiles (a chosen category's children) needs its own line of pictures.
    fitCategories();
}

void PosScreen::refreshGridContext() {
    const AppState& app = m_app.state();
    const AppSettings& settings = m_settings.state();
    const Cart& cart = m_pos.state().cart();
    ProductGridContext context;
    context.boot = app.boot();
    context.calculator = m_pos.calculator();
    context.pricelistId = cart.pricelistId;
    context.fiscalPositionId = cart.fiscalPositionId;
    for (const CartLine& line : cart.lines) {
        context.inCart[line.product.id()] += line.qty;
    }
    context.stock = app.stock();
    context.showTaxes = settings.showTaxes();
    context.productImages = settings.productImages();
    context.stockDisplay = settings.stockDisplay();
    context.gridColumns = settings.gridColumns();
    m_grid->setContext(std::move(context));
    m_grid->setShowCost(settings.showCost());
    // The grid's least row is a line higher with prices.
    fitCategories();
}

}  // namespace corvel
