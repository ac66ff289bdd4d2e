#include "ui/screens/pos/sale_cart_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/fmt.h"
#include "core/json_read.h"
#include "domain/pos/payment_rules.h"
#include "l10n/s.h"
#include "l10n/tr_context.h"
#include "ui/controls/button_progress.h"
#include "ui/controls/buttons.h"
#include "ui/controls/icon_note.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/text_lines.h"
#include "ui/controls/toast_host.h"
#include "ui/screens/pos/cart_column_plan.h"
#include "ui/screens/pos/cart_line_delegate.h"
#include "ui/screens/pos/cart_line_view.h"
#include "ui/screens/pos/cart_toolbar.h"
#include "ui/screens/pos/fit_button.h"
#include "ui/screens/pos/last_sale_card.h"
#include "ui/screens/pos/line_actions.h"
#include "ui/screens/pos/line_menu_model.h"
#include "ui/screens/pos/loyalty_strip.h"
#include "ui/screens/pos/loyalty_view.h"
#include "ui/screens/pos/pay_keys_share.h"
#include "ui/screens/pos/quick_methods.h"
#include "ui/screens/pos/reward_line_tile.h"
#include "ui/screens/pos/secret_reveal.h"
#include "ui/theme/pos_look.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// The empty cart's picture, words and hint: in a short column (a large zoom) the picture goes first, then the
// hint, so that "the cart is empty" stays whole.
class EmptyCart : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        auto* column = static_cast<QVBoxLayout*>(layout());
        if (column == nullptr || column->count() < 5) {
            return;
        }
        QWidget* picture = column->itemAt(1)->widget();
        QWidget* hint = column->itemAt(3)->widget();
        for (QWidget* part : {picture, hint}) {
            part->show();
        }
        for (QWidget* part : {picture, hint}) {
            column->invalidate();
            if (column->totalMinimumSize().height() <= height()) {
                break;
            }
            part->hide();
        }
    }
};

const QColor kGreen = QColor::fromRgba(0xFF16A34Au);
// The least side of a control a finger taps, in pixels at any zoom.
constexpr int kFinger = 44;
const QColor kOrange = QColor::fromRgba(0xFFEA580Cu);
// What a reward row's tile shows, to rebuild it only when that changes.
constexpr int kTileRole = Qt::UserRole + 40;

QFrame* divider(QWidget* parent, bool vertical = false) {
    auto* line = new QFrame(parent);
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    if (vertical) {
        line->setFixedWidth(1);
    } else {
        line->setFixedHeight(1);
    }
    line->setProperty("role", QStringLiteral("divider"));
    return line;
}

// The menu opens under the button (a button's own menu would draw an arrow over its label).
void popupOnClick(QPushButton* button, QMenu* menu) {
    QObject::connect(button, &QPushButton::clicked, menu,
                     [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
}

QString rgba(QColor color, double alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(qRound(alpha * 255));
}

}  // namespace

SaleCartPanel::SaleCartPanel(QWidget* parent) : QWidget(parent) {
    const Theme& theme = Theme::of(parent);
    const ColorScheme& c = theme.scheme;
    setFixedWidth(theme.px(kWidth));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(theme.px(kMargin), theme.px(kMargin), theme.px(kMargin), theme.px(kMargin));
    m_column->setSpacing(theme.px(kGap));

    // Customer, held sales, fiscal position; the pricelist under them. One block, which a short column lends to
    // the products (fitColumn).
    m_topBlock = new QWidget(this);
    auto* topColumn = new QVBoxLayout(m_topBlock);
    topColumn->setContentsMargins(0, 0, 0, 0);
    topColumn->setSpacing(theme.px(6));
    auto* top = new QHBoxLayout();
    m_topRow = top;
    top->setSpacing(theme.px(6));
    m_customer = new FitButton(ButtonKind::Outlined, QString(), this);
    m_customer->setObjectName(QStringLiteral("customerButton"));
    // A customer's name has no bound: past the smallest readable size it ends in "…", whole in the tooltip.
    m_customer->setProperty("elidesByDesign", true);
    m_customer->setIcon(IconSet::icon(Icon::Person, c.primary));
    m_customer->setStyleSheet(QStringLiteral("min-height: %1px; max-height: %1px;").arg(theme.px(44)));
    m_customer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(m_customer, &QPushButton::clicked, this, &SaleCartPanel::chooseCustomer);
    top->addWidget(m_customer, 1);
    m_held = Buttons::outlined(QString(), this);
    m_held->setObjectName(QStringLiteral("heldButton"));
    m_held->setIcon(IconSet::icon(Icon::Held, c.primary));
    m_held->setIconSize(QSize(theme.px(22), theme.px(22)));

    // Square buttons: the style's own minimum width and padding would stretch or squeeze them. The rule names
    // the button, or it would also size the held-sales badge inside it.
    const QString square = QStringLiteral(
                               "QPushButton { padding: 0px; min-width: %1px; max-width: %1px; min-height: %2px; "
                               "max-height: %2px; }")
                               .arg(theme.px(48))
                               .arg(theme.px(44));
    m_held->setStyleSheet(square);
    m_held->setToolTip(TrContext::tr(parent, QStringLiteral("pos.held_title")) + QStringLiteral(" (F5)"));
    connect(m_held, &QPushButton::clicked, this, &SaleCartPanel::showHeld);
    m_heldBadge = new QLabel(m_held);
    m_heldBadge->setObjectName(QStringLiteral("heldBadge"));
    m_heldBadge->setAlignment(Qt::AlignCenter);
    m_heldBadge->setFont(theme.fontAt(11, 700));
    m_heldBadge->setFixedSize(theme.px(20), theme.px(20));
    m_heldBadge->move(theme.px(30), theme.px(2));
    m_heldBadge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: %2px;")
                                   .arg(StatusColors::danger().name())
                                   .arg(theme.px(10)));
    m_heldBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    top->addWidget(m_held);
    m_fiscal = Buttons::outlined(QString(), this);
    m_fiscal->setObjectName(QStringLiteral("fiscalPosition"));
    m_fiscal->setToolTip(TrContext::tr(parent, QStringLiteral("pos.fiscal_position")));
    m_fiscal->setIcon(IconSet::icon(Icon::Shop, c.primary));

    m_fiscal->setStyleSheet(square);
    popupOnClick(m_fiscal, new QMenu(m_fiscal));
    top->addWidget(m_fiscal);
    topColumn->addLayout(top);

    m_pricelist = new FitButton(ButtonKind::Outlined, QString(), this);
    m_pricelist->setObjectName(QStringLiteral("pricelist"));
    m_pricelist->setIcon(IconSet::icon(Icon::Tag, c.primary));
    popupOnClick(m_pricelist, new QMenu(m_pricelist));
    topColumn->addWidget(m_pricelist);
    m_column->addWidget(m_topBlock);

    m_banner = new IconNote(Icon::Restore, kOrange, true, this);
    m_banner->setObjectName(QStringLiteral("correctionBanner"));
    m_column->addWidget(m_banner);
    // A card payment kept with the sale (a close or a crash in the middle): the sale is not the cashier's to end
    // another way until the payment screen has it settled.
    m_cardBanner = new IconNote(Icon::Contactless, kOrange, true, this);
    m_cardBanner->setObjectName(QStringLiteral("keptCardPayment"));
    m_cardBanner->hide();
    m_column->addWidget(m_cardBanner);

    m_column->addWidget(divider(this));
    m_middleRow = new QHBoxLayout();
    m_middleRow->setSpacing(0);
    m_middle = new QStackedWidget(this);
    m_lines = new WholeRowsList(m_middle);
    m_lines->setObjectName(QStringLiteral("cartLines"));
    m_lines->setFocusPolicy(Qt::NoFocus);
    m_lines->setFrameShape(QFrame::NoFrame);
    m_lines->setSelectionMode(QAbstractItemView::NoSelection);
    // The line being worked on stays in view under a message, and so do the others: the cashier reads the sale
    // back from them, names and amounts.
    m_lines->setProperty(ToastHost::kChosenRoleProperty, int(CartLineDelegate::selectedRole));
    m_lines->setProperty(ToastHost::kKeptClearProperty, true);
    m_lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lines->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A name wraps by the width it gets: rows are measured again when the list is resized.
    m_lines->setResizeMode(QListView::Adjust);
    m_lines->viewport()->setAutoFillBackground(false);
    m_lines->setAutoFillBackground(false);
    m_lines->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    m_delegate = new CartLineDelegate(false, m_lines);
    m_lines->setItemDelegate(m_delegate);
    m_lines->installEventFilter(this);
    m_lines->viewport()->installEventFilter(this);
    connect(m_lines, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = m_lines->row(item);
        if (row >= 0 && static_cast<size_t>(row) < m_uuids.size() && !m_uuids[static_cast<size_t>(row)].isEmpty()) {
            // Without the line keys on screen the tap brings the line's actions: nothing else would offer them to a
            // finger.
            if (lineMenuOffered()) {
                openLineMenu(item);
            } else {
                emit lineChosen(m_uuids[static_cast<size_t>(row)]);
            }
        }
    });
    // The mouse's other button brings them wherever the keys are.
    m_lines->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_lines, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { openLineMenu(m_lines->itemAt(at)); });
    m_lineMenu = new QMenu(this);
    m_lineMenu->setObjectName(QStringLiteral("lineMenu"));
    m_middle->addWidget(m_lines);
    connect(m_lines->verticalScrollBar(), &QScrollBar::valueChanged, this, &SaleCartPanel::positionLineCost);
    // The card scrolls rather than asking for its whole height: the stack is as tall as its tallest page, and the
    // card would take that room from the cart lines at a large zoom.
    auto* lastSaleView = new QScrollArea(m_middle);
    m_lastSaleView = lastSaleView;
    lastSaleView->setObjectName(QStringLiteral("lastSaleView"));
    lastSaleView->setFrameShape(QFrame::NoFrame);
    lastSaleView->setWidgetResizable(true);
    lastSaleView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lastSaleView->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    lastSaleView->viewport()->setAutoFillBackground(false);
    m_lastSale = new LastSaleCard(lastSaleView);
    m_lastSale->setAutoFillBackground(false);
    connect(m_lastSale, &LastSaleCard::reprintRequested, this, &SaleCartPanel::reprintLast);
    lastSaleView->setWidget(m_lastSale);
    m_middle->addWidget(lastSaleView);
    m_empty = new EmptyCart(m_middle);
    m_empty->setObjectName(QStringLiteral("cartEmpty"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    // The page takes the room it gets; EmptyCart leaves out the picture, then the hint, when it is short.
    emptyColumn->setSizeConstraint(QLayout::SetNoConstraint);
    emptyColumn->addStretch(1);
    auto* cartIcon = new QLabel(m_empty);
    cartIcon->setAlignment(Qt::AlignCenter);
    cartIcon->setPixmap(IconSet::pixmap(Icon::Cart, c.outline, theme.px(72), devicePixelRatioF()));
    auto* emptyText = new QLabel(TrContext::tr(parent, QStringLiteral("pos.cart_empty")), m_empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setProperty("role", QStringLiteral("title"));
    auto* emptyHint = new QLabel(TrContext::tr(parent, QStringLiteral("keys.press_f1")), m_empty);
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyHint->setProperty("role", QStringLiteral("caption"));
    emptyColumn->addWidget(cartIcon);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addWidget(emptyHint);
    emptyColumn->addStretch(1);
    m_middle->addWidget(m_empty);
    // At least one line's height; the pages do not ask for more (the empty hint has the whole panel to itself).
    m_middle->setMinimumHeight(theme.px(64));
    m_middleRow->addWidget(m_middle, 1);
    m_column->addLayout(m_middleRow, 1);

    m_lineActions = new LineActions(this);
    m_lineActions->setProperty(ToastHost::kKeptClearProperty, true);
    connect(m_lineActions, &LineActions::command, this, &SaleCartPanel::lineCommand);
    connect(m_lineActions, &LineActions::edit, this, &SaleCartPanel::editLine);
    connect(m_lineActions, &LineActions::note, this, &SaleCartPanel::editNote);
    m_lineActions->hide();

    m_column->addWidget(divider(this));
    m_totalsBox = new QWidget(this);
    m_totals = new QGridLayout(m_totalsBox);
    m_totals->setContentsMargins(0, 0, 0, 0);
    m_totals->setVerticalSpacing(theme.px(2));
    m_column->addWidget(m_totalsBox);

    // The payment keys, the quick-cash amounts and the toolbar: one block, which a short column lends to the
    // products (fitColumn).
    m_payBlock = new QWidget(this);
    // Never under a message, even while disabled: the next scan enables them under it.
    m_payBlock->setProperty(ToastHost::kKeptClearProperty, true);
    auto* payColumn = new QVBoxLayout(m_payBlock);
    payColumn->setContentsMargins(0, 0, 0, 0);
    payColumn->setSpacing(theme.px(6));
    auto* pay = new QHBoxLayout();
    m_payRow = pay;
    pay->setSpacing(theme.px(8));
    m_cash = new FitButton(ButtonKind::Filled, QString(), this);
    m_cash->setObjectName(QStringLiteral("cashButton"));
    m_cash->setFixedHeight(theme.px(kPayKeyHeight));
    m_cash->setFont(theme.fontAt(17, 700));
    m_cashSheet = QStringLiteral(
                      "QPushButton { background: %1; color: white; border: none; border-radius: %2px;"
                      " font-size: %3px; font-weight: 700; min-width: 0px; }"
                      "QPushButton:disabled { background: %4; color: %5; }")
                      .arg(kGreen.name())
                      .arg(theme.px(12))
                      .arg(theme.px(17))
                      .arg(rgba(c.onSurface, 0.12), rgba(c.onSurface, 0.38));
    m_cash->setStyleSheet(m_cashSheet);
    m_cash->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_cashBusy = new ButtonProgress(m_cash);
    m_card = new FitButton(ButtonKind::Outlined, QString(), this);
    m_card->setObjectName(QStringLiteral("cardButton"));
    m_card->setFixedHeight(theme.px(kPayKeyHeight));
    m_card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Tonal: the secondary container colour.
    m_cardSheet = QStringLiteral(
                      "QPushButton { background: %1; color: %2; border: none; border-radius: %3px;"
                      " font-size: %4px; font-weight: 600; min-width: 0px; }"
                      "QPushButton:disabled { background: %5; color: %6; }")
                      .arg(c.secondaryContainer.name(), c.onSecondaryContainer.name())
                      .arg(theme.px(12))
                      .arg(theme.px(16))
                      .arg(rgba(c.onSurface, 0.12), rgba(c.onSurface, 0.38));
    m_card->setStyleSheet(m_cardSheet);
    connect(m_cash, &QPushButton::clicked, this, [this] {
        if (m_cashMethod) {
            emit quickPay(*m_cashMethod, std::nullopt);
        }
    });
    connect(m_card, &QPushButton::clicked, this, [this] {
        if (m_cardMethod) {
            emit quickPay(*m_cardMethod, std::nullopt);
        }
    });
    pay->addWidget(m_cash, 3);
    pay->addWidget(m_card, 2);
    payColumn->addLayout(pay);

    m_quickCash = new QWidget(this);
    m_quickCash->setObjectName(QStringLiteral("quickCash"));
    m_quickCashRow = new QHBoxLayout(m_quickCash);
    m_quickCashRow->setContentsMargins(0, 0, 0, 0);
    m_quickCashRow->setSpacing(theme.px(6));
    payColumn->addWidget(m_quickCash);

    m_toolbar = new CartToolbar(this);
    connect(m_toolbar, &CartToolbar::hold, this, &SaleCartPanel::hold);
    connect(m_toolbar, &CartToolbar::pay, this, &SaleCartPanel::openPayment);
    connect(m_toolbar, &CartToolbar::action, this, [this](const QString& id) {
        if (id == QLatin1String("clear")) {
            emit clearCart();
        } else {
            emit moreAction(id);
        }
    });
    payColumn->addWidget(m_toolbar);
    m_column->addWidget(m_payBlock);
    m_payBlock->installEventFilter(this);
}

void SaleCartPanel::setLoyaltyStrip(LoyaltyStrip* strip) {
    m_column->insertWidget(m_column->indexOf(m_banner), strip);
    // The strip comes and goes with the customer, and wraps to its width: the column fits again.
    m_loyaltyStrip = strip;
    strip->installEventFilter(this);
}

void SaleCartPanel::setMarginReveal(QWidget* margin) {
    // On the total's row, between its label and its amount: a row of its own would take a cart line's room.
    m_margin = margin;
    m_margin->setParent(m_totalsBox);
}

void SaleCartPanel::setState(const PosState& state, const Inputs& inputs) {
    const QString language = S::of(this).languageCode();
    const PosBootstrap* boot = inputs.boot;
    const auto money = [&](double amount) {
        return boot ? Fmt::money(amount, boot->currency(), language) : Fmt::number(language, amount);
    };
    m_cashMethod = boot ? QuickMethods::cashMethodOf(*boot) : std::nullopt;
    m_cardMethod = boot ? QuickMethods::cardMethodOf(*boot) : std::nullopt;
    m_wantLoyalty = inputs.loyaltyOffered && m_loyaltyStrip != nullptr;
    m_lineKeysShown = inputs.settings.showLineActions();
    m_canDiscount = inputs.canDiscount;
    m_canChangePrice = inputs.canChangePrice;
    m_lineActionsBelow = !inputs.settings.cartActionsSide();
    // The rows' touch sizes before the first line comes: the column plans its room with them.
    if (m_delegate->touch() != inputs.settings.touchMode()) {
        m_delegate->setTouch(inputs.settings.touchMode());
        m_lines->doItemsLayout();
    }
    fillTop(state, inputs);
    const Cart& cart = state.cart();
    double kept = 0;
    bool approved = true;
    for (const PaymentLine& line : cart.terminalPayments) {
        kept += line.amount;
        approved = approved && line.approved;
    }
    m_cardBanner->setVisible(!cart.terminalPayments.empty());
    if (!cart.terminalPayments.empty()) {
        m_cardBanner->setText(TrContext::tr(
            this, approved ? QStringLiteral("pos.card_payment_approved") : QStringLiteral("pos.card_payment_pending"),
            {{QStringLiteral("amount"), Fmt::isolated(money(kept))}}));
    }
    if (!cart.isEmpty()) {
        fillLines(state, inputs, money);
        m_middle->setCurrentWidget(m_lines);
    } else {
        m_lines->clear();
        m_uuids.clear();
        m_reveal = {};
        if (const LastSale* last = state.lastSale()) {
            m_lastSale->show(*last, money, inputs.settings.lastSaleReprint());
            m_middle->setCurrentWidget(m_lastSaleView);
        } else {
            m_middle->setCurrentWidget(m_empty);
        }
    }
    placeLineActions(state, inputs);
    placeLineCost(state, inputs);
    m_wantMargin = m_margin != nullptr && inputs.settings.showCost();
    fillTotals(state, inputs, money);
    fillPayment(state, inputs);
    CartToolbarModel::Inputs toolbar;
    toolbar.cartEmpty = cart.isEmpty();
    toolbar.canPay = !cart.isEmpty() && inputs.canSell && !state.busy();
    toolbar.canSell = inputs.canSell;
    toolbar.openPriceOffered = inputs.openPriceOffered;
    toolbar.proformaOffered = inputs.settings.proforma();
    toolbar.saleOrdersOffered = inputs.settings.saleOrders() && boot && boot->config().saleAvailable();
    toolbar.canCreateProduct = inputs.canCreateProduct;
    toolbar.labelsAvailable = inputs.labelsAvailable;
    // Touch sizes as the look has them, whichever setting brought them.
    m_toolbar->setInputs(toolbar, inputs.settings.touchMode() || Theme::of(this).inputs.touch);
    if (m_margin) {
        m_margin->setVisible(m_wantMargin && !cart.isEmpty());
    }
    m_toolbar->setVisible(inputs.settings.showCartToolbar());
    fitColumn();
}

void SaleCartPanel::fillTop(const PosState& state, const Inputs& inputs) {
    const Cart& cart = state.cart();
    QString customer = TrContext::tr(this, QStringLiteral("pos.customer_none"));
    if (cart.partner) {
        const QString display = JsonRead::qtext(cart.partner->data(), "display_name");
        customer = display.isEmpty() ? cart.partner->name() : display;
    }
    m_customer->setFullText(customer, QStringLiteral("  F2"));
    const size_t held = state.held().size();
    m_heldBadge->setText(QString::number(held));
    m_heldBadge->setVisible(held > 0);

    const PosBootstrap* boot = inputs.boot;
    const std::vector<int64_t> fiscalIds = boot ? boot->config().fiscalPositionIds() : std::vector<int64_t>{};
    m_wantFiscal = !fiscalIds.empty();
    m_fiscal->setVisible(m_wantFiscal);
    if (!fiscalIds.empty()) {
        auto* menu = m_fiscal->findChild<QMenu*>();
        menu->clear();
        const auto add = [&](const QString& text, std::optional<int64_t> id) {
            QAction* item = menu->addAction(text);
            item->setCheckable(true);
            item->setChecked(cart.fiscalPositionId == id);
            connect(item, &QAction::triggered, this, [this, id] { emit fiscalPositionChosen(id); });
        };
        add(TrContext::tr(this, QStringLiteral("pos.fiscal_position_none")), std::nullopt);
        for (const auto& position : boot->fiscalPositions()) {
            if (std::find(fiscalIds.begin(), fiscalIds.end(), position.id()) != fiscalIds.end()) {
                add(position.name(), position.id());
            }
        }
    }

    const std::vector<int64_t> available = boot ? boot->config().availablePricelistIds() : std::vector<int64_t>{};
    const bool pricelists = boot && boot->config().usePricelist() && !available.empty();
    m_wantPricelist = pricelists;
    m_pricelist->setVisible(pricelists);
    if (pricelists) {
        const std::optional<int64_t> defaultId = boot->config().pricelistId();
        QString name = TrContext::tr(this, QStringLiteral("pos.pricelist_none"));
        if (cart.pricelistId) {
            for (const auto& pricelist : boot->pricelists()) {
                if (pricelist.id() == *cart.pricelistId) {
                    name = pricelist.name();
                    break;
                }
            }
        }
        m_pricelistName = name;
        // Lent beside the search, the key is as wide as the longest name it may show: choosing a customer with
        // another pricelist moves neither the key nor the search field.
        m_pricelistNames.clear();
        if (!defaultId) {
            m_pricelistNames << TrContext::tr(this, QStringLiteral("pos.pricelist_none"));
        }
        for (const auto& pricelist : boot->pricelists()) {
            if (std::find(available.begin(), available.end(), pricelist.id()) != available.end()) {
                m_pricelistNames << pricelist.name();
            }
        }
        if (!m_pricelistNames.contains(name)) {
            m_pricelistNames << name;
        }
        const bool tinted = cart.pricelistId && cart.pricelistId != defaultId;
        m_pricelist->setProperty("tinted", tinted);
        showPricelist();
        auto* menu = m_pricelist->findChild<QMenu*>();
        menu->clear();
        const auto add = [&](const QString& text, std::optional<int64_t> id) {
            QAction* item = menu->addAction(text);
            item->setCheckable(true);
            item->setChecked(cart.pricelistId == id);
            connect(item, &QAction::triggered, this, [this, id] { emit pricelistChosen(id); });
        };
        if (!defaultId) {
            add(TrContext::tr(this, QStringLiteral("pos.pricelist_none")), std::nullopt);
        }
        for (const auto& pricelist : boot->pricelists()) {
            if (std::find(available.begin(), available.end(), pricelist.id()) != available.end()) {
                add(pricelist.name(), pricelist.id());
            }
        }
    }

    m_banner->setVisible(cart.editUuid.has_value());
    if (cart.editUuid) {
        m_banner->setText(TrContext::tr(this, QStringLiteral("pos.editing_order"),
                                        {{QStringLiteral("name"), cart.editName.value_or(QString())}}));
    }
}

void SaleCartPanel::showPricelist() {
    // Beside the search (a short column lends it to the products), the tag says what the name is: the name alone;
    // in the cart's row of its own, the label and the name.
    const bool compact = m_topBlock->layout()->indexOf(m_pricelist) < 0;
    const QString label = TrContext::tr(this, QStringLiteral("pos.pricelist"));
    m_pricelist->setFullText(compact ? m_pricelistName : label + QStringLiteral(" : ") + m_pricelistName,
                             QStringLiteral("  ▾"));
    m_pricelist->setToolTip(label + QStringLiteral(" : ") + m_pricelistName);

    const Theme& theme = Theme::of(this);
    // Lent, as high as the search field beside it; in the cart's row, the theme's height for outlined buttons.
    const int border = 2 * theme.px(theme.shapes.borderWidth);
    // Lent, the key is as wide as its longest name at the smallest size it draws it, as far as the search row
    // leaves it room: the search field takes the rest, and the same width whichever pricelist the sale has. A name
    // longer than that room ends with an ellipsis, whole in the tooltip.
    const QFontMetrics metrics(m_pricelist->font());
    const auto wideFor = [&](const QString& name) {
        return metrics.horizontalAdvance(name + QStringLiteral("  ▾")) * 3 / 4 + m_pricelist->iconSize().width() +
               theme.px(24);
    };
    int wide = wideFor(m_pricelistName);
    for (const QString& name : m_pricelistNames) {
        wide = std::max(wide, wideFor(name));
    }
    if (m_pageColumn.besideRoom > 0 && m_aside.beside != nullptr) {
        // The keys beside it as wide as they draw, and the key's own border and padding around the width its
        // sheet sets: counted from the widths alone, the key came out a few pixels wider than the room and pushed
        // the cart's column past the window's edge.
        const int gap = std::max(0, m_aside.beside->spacing());
        const int keys = m_held->sizeHint().width() + gap + (m_wantFiscal ? m_fiscal->sizeHint().width() + gap : 0);
        QStyleOptionButton probe;
        probe.initFrom(m_pricelist);
        constexpr int kProbe = 1000;
        const int chrome =
            std::max(0, m_pricelist->style()
                                ->sizeFromContents(QStyle::CT_PushButton, &probe, QSize(kProbe, 10), m_pricelist)
                                .width() -
                            kProbe);
        wide = std::max(wideFor(QString()), std::min(wide, m_pageColumn.besideRoom - keys - chrome));
    }
    m_pricelist->setProperty("elidesByDesign", compact && wide < wideFor(m_pricelistName));
    QString sheet = compact ? QStringLiteral(
                                  "QPushButton { min-height: %1px; max-height: %1px; min-width: %2px; text-align: "
                                  "center; ")
                                  .arg(theme.px(44) - border)
                                  .arg(wide)
                            : QStringLiteral("QPushButton { text-align: left; ");
    if (m_pricelist->property("tinted").toBool()) {
        sheet += QStringLiteral("background: %1; color: %2; ")
                     .arg(theme.scheme.tertiaryContainer.name(), theme.scheme.onTertiaryContainer.name());
    }
    sheet += QLatin1Char('}');
    if (sheet != m_pricelist->styleSheet()) {
        m_pricelist->setStyleSheet(sheet);
    }
}

void SaleCartPanel::fillLines(const PosState& state, const Inputs& inputs,
                              const std::function<QString(double)>& money) {
    const Cart& cart = state.cart();
    const QString language = S::of(this).languageCode();
    const bool showTaxes = inputs.settings.showTaxes();
    const bool included = !showTaxes || inputs.boot == nullptr || inputs.boot->config().taxIncludedDisplay();
    const auto& computed = state.totals().lines;
    const auto& rewards = state.totals().rewardLines;
    const CartLineView::Texts texts{TrContext::tr(this, QStringLiteral("pos.return_line")),
                                    TrContext::tr(this, QStringLiteral("pos.discount")),
                                    TrContext::tr(this, QStringLiteral("pos.manual_price"))};
    const bool withCost = inputs.settings.showCost() && m_makeCost && inputs.boot != nullptr;
    const int count = static_cast<int>(cart.lines.size() + rewards.size());
    // Rows are kept and only their data change, so an edit in a long cart costs little.
    while (m_lines->count() > count) {
        delete m_lines->takeItem(m_lines->count() - 1);
    }
    while (m_lines->count() < count) {
        new QListWidgetItem(m_lines);
    }
    m_uuids.assign(static_cast<size_t>(count), QString());
    const auto set = [](QListWidgetItem* item, int role, const QVariant& value) {
        if (item->data(role) != value) {
            item->setData(role, value);
        }
    };
    for (size_t i = 0; i < cart.lines.size(); ++i) {
        const CartLine& line = cart.lines[i];
        m_uuids[i] = line.uuid;
        QListWidgetItem* item = m_lines->item(static_cast<int>(i));
        const bool priced = i < computed.size();
        const double unit = priced ? CartLineView::unitPrice(line, computed[i], showTaxes) : line.product.lstPrice();
        const double total = priced ? (included ? computed[i].totalIncluded : computed[i].totalExcluded) : 0.0;
        QString detail = CartLineView::detail(line, unit, texts, language,
                                              [&money](double value) { return Fmt::isolated(money(value)); });
        set(item, CartLineDelegate::titleRole, line.displayName());
        set(item, CartLineDelegate::detailRole, detail);
        set(item, CartLineDelegate::amountRole, money(total));
        set(item, CartLineDelegate::returnRole, line.qty < 0);
        set(item, CartLineDelegate::selectedRole, cart.selectedUuid == line.uuid);
        set(item, CartLineDelegate::costRole, withCost && cart.selectedUuid == line.uuid);
        set(item, CartLineDelegate::rewardRole, false);
        set(item, Qt::AccessibleTextRole, line.displayName() + QStringLiteral(" · ") + detail);
        if (m_lines->itemWidget(item) != nullptr) {
            // The row held a reward before a line came in above it.
            m_lines->removeItemWidget(item);
            item->setData(kTileRole, QVariant());
            item->setData(Qt::SizeHintRole, QVariant());
        }
    }
    const std::optional<LoyaltySummary>& loyalty = state.totals().loyalty;
    const QString pointName = loyalty ? QString::fromStdString(loyalty->program.pointName) : QString();
    for (size_t r = 0; r < rewards.size(); ++r) {
        const int row = static_cast<int>(cart.lines.size() + r);
        QListWidgetItem* item = m_lines->item(row);
        const auto& reward = rewards[r];
        const QString amount = money(included ? reward.totalIncluded : reward.totalExcluded);
        // The tile is rebuilt only when what it shows changed: a scan elsewhere in the cart leaves it alone.
        const QString shown = QString::fromStdString(reward.reward.key) + QLatin1Char('|') + amount + QLatin1Char('|') +
                              QString::number(reward.reward.pointsCost) + pointName;
        set(item, CartLineDelegate::titleRole, QString());
        set(item, CartLineDelegate::detailRole, QString());
        set(item, CartLineDelegate::amountRole, QString());
        set(item, CartLineDelegate::returnRole, false);
        set(item, CartLineDelegate::selectedRole, false);
        set(item, CartLineDelegate::rewardRole, true);
        set(item, Qt::AccessibleTextRole,
            QString::fromStdString(reward.reward.reward.description) + QStringLiteral(" · ") + amount);
        if (m_lines->itemWidget(item) != nullptr && item->data(kTileRole).toString() == shown) {
            continue;
        }
        item->setData(kTileRole, shown);
        const int index = LoyaltyView::requestIndex(reward.reward.key);
        auto* tile = new RewardLineTile(
            reward, money, included, pointName, [this, index] { emit removeReward(index); }, m_lines);
        m_lines->setItemWidget(item, tile);
        item->setSizeHint(QSize(0, tile->sizeHint().height()));
    }
    sizeRewardRows();
    // The list scrolls to the selected line only when the selection, the line count or the selected quantity
    // changed, and only after the rows are laid out.
    const CartLine* selected = cart.selectedLine();
    const Reveal reveal{cart.selectedUuid, cart.lines.size(), selected ? selected->qty : 0.0};
    if (reveal != m_reveal) {
        m_reveal = reveal;
        QTimer::singleShot(0, this, &SaleCartPanel::revealSelected);
    }
}

void SaleCartPanel::keepSelectedInView() {
    if (!m_reveal.uuid || !m_lines->isVisible()) {
        return;
    }
    const auto found = std::find(m_uuids.begin(), m_uuids.end(), *m_reveal.uuid);
    if (found != m_uuids.end()) {
        const int row = static_cast<int>(found - m_uuids.begin());
        m_lines->scrollToItem(m_lines->item(row), QAbstractItemView::EnsureVisible);
        m_lines->followRow(row);
    }
}

void SaleCartPanel::revealSelected() {
    if (!m_reveal.uuid || !m_lines->isVisible()) {
        return;
    }
    const auto found = std::find(m_uuids.begin(), m_uuids.end(), *m_reveal.uuid);
    if (found == m_uuids.end()) {
        return;
    }
    const int row = static_cast<int>(found - m_uuids.begin());
    m_lines->scrollToItem(m_lines->item(row), QAbstractItemView::PositionAtCenter);
    if (row == static_cast<int>(m_reveal.count) - 1) {
        m_lines->verticalScrollBar()->setValue(m_lines->verticalScrollBar()->maximum());
    }
    m_lines->followRow(row);
}

void SaleCartPanel::placeLineCost(const PosState& state, const Inputs& inputs) {
    const CartLine* selected = state.cart().selectedLine();
    const bool shown = selected != nullptr && inputs.settings.showCost() && m_makeCost && inputs.boot != nullptr;
    const std::optional<int64_t> product = shown ? std::optional<int64_t>(selected->product.id()) : std::nullopt;
    m_lineCostUuid = shown ? std::optional<QString>(selected->uuid) : std::nullopt;
    if (product != m_lineCostProduct) {
        m_lineCostProduct = product;
        if (m_lineCost) {
            m_lineCost->deleteLater();
            m_lineCost = nullptr;
        }
        if (shown) {
            // A holder that follows the chip's size, so that a revealed chip grows in place.
            m_lineCost = new QWidget(m_lines->viewport());
            m_lineCost->setObjectName(QStringLiteral("lineCost"));
            auto* holder = new QHBoxLayout(m_lineCost);
            holder->setContentsMargins(0, 0, 0, 0);
            holder->setSizeConstraint(QLayout::SetFixedSize);
            holder->addWidget(m_makeCost(selected->product, m_lineCost));
            m_lineCost->installEventFilter(this);
            m_lineCost->show();
        }
    }
    QTimer::singleShot(0, this, &SaleCartPanel::positionLineCost);
}

void SaleCartPanel::positionLineCost() {
    if (!m_lineCost || !m_lineCostUuid) {
        return;
    }
    const auto found = std::find(m_uuids.begin(), m_uuids.end(), *m_lineCostUuid);
    if (found == m_uuids.end()) {
        m_lineCost->hide();
        return;
    }
    const Theme& theme = Theme::of(this);
    const QRect row = m_lines->visualItemRect(m_lines->item(static_cast<int>(found - m_uuids.begin())));
    // Under the detail line, past the selection marker, on the start side. A finger's area larger than the chip
    // (touch mode) reaches as far above it as below, its chip where it would be without it, inside the row.
    const int inset = theme.px(30);
    const auto* chip = m_lineCost->findChild<SecretReveal*>();
    const QSize margin = chip != nullptr ? (m_lineCost->size() - chip->chipSize()) / 2 : QSize();
    const int below = std::max(0, theme.px(8) - margin.height());
    const int x = layoutDirection() == Qt::RightToLeft ? row.right() - inset - m_lineCost->width() + margin.width()
                                                       : row.left() + inset - margin.width();
    m_lineCost->move(x, row.bottom() - below - m_lineCost->height());
    m_lineCost->show();
}

bool SaleCartPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_payBlock && event->type() == QEvent::Resize) {
        sharePayKeys();
    }
    if (watched == m_lineCost && event->type() == QEvent::Resize) {
        positionLineCost();
    }
    // A list made shorter (the loyalty strip shows, the column fits a larger zoom) keeps the selected line in view:
    // the line keys act on it.
    // The list's own height, not its view's: the view gives up the room of a row it cannot show whole.
    if (watched == m_lines && event->type() == QEvent::Resize &&
        static_cast<QResizeEvent*>(event)->size().height() < static_cast<QResizeEvent*>(event)->oldSize().height()) {
        QTimer::singleShot(0, this, &SaleCartPanel::keepSelectedInView);
    }
    if (watched == m_lines->viewport() && event->type() == QEvent::Resize &&
        static_cast<QResizeEvent*>(event)->size().width() != static_cast<QResizeEvent*>(event)->oldSize().width()) {
        sizeRewardRows();
    }
    if (watched == m_loyaltyStrip && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        QTimer::singleShot(0, this, &SaleCartPanel::fitColumn);
    }
    return QWidget::eventFilter(watched, event);
}

void SaleCartPanel::setPayKeysLow(bool low) {
    // Only while lent: in the cart's own column the plan counts the keys at their usual height.
    const Theme& theme = Theme::of(this);
    const bool lent = m_column->indexOf(m_payBlock) < 0;
    const int usual = theme.px(kPayKeyHeight);
    const int toolbar = CartToolbarModel::keyHeight(theme, m_delegate->touch() || theme.inputs.touch);
    const int height = low && lent ? std::min(usual, toolbar) : usual;
    // The height goes in the keys' own sheets too: the theme's sheet sets a key's least height again each time it
    // polishes it.
    const QString rule =
        height == usual ? QString() : QStringLiteral("QPushButton { min-height: %1px; max-height: %1px; }").arg(height);
    for (const auto& [key, sheet] : {std::pair{static_cast<QPushButton*>(m_cash), m_cashSheet},
                                     std::pair{static_cast<QPushButton*>(m_card), m_cardSheet}}) {
        if (key->styleSheet() != sheet + rule) {
            key->setStyleSheet(sheet + rule);
        }
        if (key->maximumHeight() != height) {
            key->setFixedHeight(height);
        }
    }
}

int SaleCartPanel::payKeysLowBy() const {
    return Theme::of(this).px(kPayKeyHeight) - m_cash->maximumHeight();
}

void SaleCartPanel::sizeRewardRows() {
    // A reward's row is as tall as its tile at the list's width: in a narrow column (a small till at a large zoom)
    // its description wraps on a second line, which a row measured unwrapped cut in half.
    const int rowWidth = m_lines->viewport()->width();
    for (int row = 0; row < m_lines->count(); ++row) {
        QListWidgetItem* item = m_lines->item(row);
        QWidget* tile = m_lines->itemWidget(item);
        if (tile == nullptr || !item->data(CartLineDelegate::rewardRole).toBool()) {
            continue;
        }
        const int height =
            std::max(tile->sizeHint().height(), tile->hasHeightForWidth() ? tile->heightForWidth(rowWidth) : 0);
        if (item->sizeHint().height() != height) {
            item->setSizeHint(QSize(0, height));
        }
    }
}

void SaleCartPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitColumn();
}

void SaleCartPanel::sharePayKeys() {
    const PayKeysShare::Widths widths = PayKeysShare::share(
        m_payBlock->contentsRect().width() - m_payRow->spacing(), m_cash->wholeNameWidth(), m_card->wholeNameWidth(),
        m_cash->fullSizeWidth(m_cash->fullText()), m_card->fullSizeWidth(m_card->fullText()));
    // The keys ignore their own size: the row shares its width in these proportions.
    m_payRow->setStretch(0, std::max(1, widths.cash));
    m_payRow->setStretch(1, std::max(1, widths.card));
}

void SaleCartPanel::setColumn(const Column& column) {
    if (column != m_pageColumn) {
        m_pageColumn = column;
        if (m_wantPricelist) {
            showPricelist();
        }
        fitColumn();
    }
}

int SaleCartPanel::productsSpare(const CartColumnPlan::Plan& plan) const {
    const Theme& theme = Theme::of(this);
    const auto* payColumn = static_cast<const QBoxLayout*>(m_payBlock->layout());
    // Lent, the customer's key has a row of its own above the search; the payment keys and the toolbar lie under
    // the grid, the quick-cash keys gone before them.
    const int top = theme.px(44) + m_pageColumn.productsGap;
    const int pay = theme.px(kPayKeyHeight) + (m_toolbar->isHidden() ? 0 : m_toolbar->sizeHint().height()) +
                    payColumn->spacing() + m_pageColumn.productsGap + m_pageColumn.belowMargin;
    return m_pageColumn.height - m_pageColumn.productsNeeds - (plan.topAside ? top : 0) - (plan.payAside ? pay : 0);
}

void SaleCartPanel::setAside(Aside aside) {
    m_aside = aside;
    m_measured.reset();
    fitColumn();
}

int SaleCartPanel::middleRowIndex() const {
    for (int i = 0; i < m_column->count(); ++i) {
        if (m_column->itemAt(i)->layout() == m_middleRow) {
            return i;
        }
    }
    return m_column->count();
}

int SaleCartPanel::threeLines(int rowWidth) const {
    // Lines of a one-line name each, the last one selected (its card is a little taller): what a sale shows,
    // whatever its own names are.
    QStandardItemModel sample(CartColumnPlan::kLines, 1);
    const QString name =
        layoutDirection() == Qt::RightToLeft ? QStringLiteral("Ag \u0639\u0631\u0628\u064A") : QStringLiteral("Ag");
    for (int row = 0; row < CartColumnPlan::kLines; ++row) {
        QStandardItem* item = sample.item(row, 0);
        if (item == nullptr) {
            item = new QStandardItem();
            sample.setItem(row, 0, item);
        }
        item->setData(name, CartLineDelegate::titleRole);
        item->setData(QStringLiteral("1 × 0,00"), CartLineDelegate::detailRole);
        item->setData(QStringLiteral("0,00"), CartLineDelegate::amountRole);
        item->setData(row == CartColumnPlan::kLines - 1, CartLineDelegate::selectedRole);
    }
    const Theme& theme = Theme::of(this);
    int lines = 0;
    for (int row = 0; row < CartColumnPlan::kLines; ++row) {
        lines += m_delegate->heightAt(theme, sample.index(row, 0), rowWidth, layoutDirection());
    }
    return lines;
}

CartColumnPlan::Rows SaleCartPanel::measureRows() {
    const Theme& theme = Theme::of(this);
    // Measured at the column's usual gaps and margins, whatever they are now: the plan says when they tighten.
    const int spacing = theme.px(kGap);
    const int inner = width() - 2 * theme.px(kMargin);
    const auto tall = [inner](QWidget* widget) {
        widget->ensurePolished();
        const int hint = widget->hasHeightForWidth() ? widget->heightForWidth(inner) : widget->sizeHint().height();
        return std::max({hint, widget->minimumSizeHint().height(), widget->minimumHeight()});
    };
    CartColumnPlan::Rows rows;
    rows.room = m_pageColumn.height > 0 ? m_pageColumn.height : height();
    // What always stays: the margins, the loyalty strip, the banner, the dividers and the total's row. What the
    // sale itself holds counts for nothing: the plan stays the same from the empty cart to the last line.
    rows.fixed = 2 * theme.px(kMargin);
    int gaps = 2;  // the lines' and the total's
    for (int i = 0; i < m_column->count(); ++i) {
        QWidget* widget = m_column->itemAt(i)->widget();
        if (widget == nullptr || widget->isHidden() || widget == m_topBlock || widget == m_payBlock ||
            widget == m_lineActions || widget == m_totalsBox || widget == m_loyaltyStrip) {
            continue;
        }
        rows.fixed += tall(widget) + spacing;
        ++gaps;
    }
    // The loyalty strip comes with a customer: counted wherever the point of sale has a program.
    if (m_wantLoyalty) {
        rows.fixed += m_loyaltyStrip->usualHeight() + spacing;
        ++gaps;
    }
    rows.fixed += m_totalRow + marginRowHeight() + spacing;
    rows.details = m_detailRows * (detailRowHeight() + m_totals->verticalSpacing());
    // The room of three lines whatever the cart holds, so that the column does not change as lines come and go.
    // Rows are measured at the width the list will have, not at the one it has now: a fit runs as the column is
    // resized, before the list is.
    int rowWidth = inner - 2 * m_lines->frameWidth() - m_lines->verticalScrollBar()->sizeHint().width();
    if (m_lineKeysShown && !m_lineActionsBelow) {
        rowWidth -= m_lineActions->sizeHint().width() + std::max(0, m_middleRow->spacing());
    }
    rows.lines = threeLines(rowWidth) + 2 * m_lines->frameWidth() + spacing;
    auto* payColumn = static_cast<QBoxLayout*>(m_payBlock->layout());
    rows.quickCash = m_wantQuickCash ? quickCashHeight() + payColumn->spacing() : 0;
    rows.pay = theme.px(kPayKeyHeight) + (m_toolbar->isHidden() ? 0 : tall(m_toolbar) + payColumn->spacing()) + spacing;
    // As the block stands in the column (a lent block is one row): the customer's row, then the pricelist's.
    rows.top = theme.px(44) + (m_wantPricelist ? m_topBlock->layout()->spacing() + theme.px(40) : 0) + spacing;
    if (m_lineActionsBelow && m_lineKeysShown) {
        const bool touch = m_delegate->touch() || theme.inputs.touch;
        rows.lineKeys = LineActions::rowHeight(theme, touch, false) + spacing;
        rows.lineKeysCompact = LineActions::rowHeight(theme, touch, true) + spacing;
    }
    rows.tighten = gaps * (spacing - theme.px(kTightGap)) + 2 * (theme.px(kMargin) - theme.px(kTightMargin));
    return rows;
}

void SaleCartPanel::lendTop(bool away) {
    // Lent, the customer's key has the row to itself (a long name stays whole in the products' narrower column);
    // the pricelist, the held sales and the fiscal position stand beside the search.
    auto* column = static_cast<QBoxLayout*>(m_topBlock->layout());
    const bool lent = column->indexOf(m_pricelist) < 0;
    if (away && !lent) {
        column->removeWidget(m_pricelist);
        for (QWidget* key : {m_held, m_fiscal}) {
            m_topRow->removeWidget(key);
        }
        for (QWidget* key : std::initializer_list<QWidget*>{m_pricelist, m_held, m_fiscal}) {
            m_aside.beside->addWidget(key);
        }
    } else if (!away && lent) {
        for (QWidget* key : std::initializer_list<QWidget*>{m_pricelist, m_held, m_fiscal}) {
            m_aside.beside->removeWidget(key);
        }
        column->addWidget(m_pricelist);
        m_topRow->addWidget(m_held);
        m_topRow->addWidget(m_fiscal);
    }
    m_pricelist->setVisible(m_wantPricelist);
    m_held->show();
    m_fiscal->setVisible(m_wantFiscal);
    lend(m_topBlock, m_aside.above, away, 0);
    if (away != lent && m_wantPricelist) {
        showPricelist();
    }
}

void SaleCartPanel::lend(QWidget* block, QBoxLayout* aside, bool away, int home) {
    if (away && aside->indexOf(block) < 0) {
        m_column->removeWidget(block);
        aside->addWidget(block);
    } else if (!away && m_column->indexOf(block) < 0) {
        if (aside != nullptr) {
            aside->removeWidget(block);
        }
        m_column->insertWidget(home, block);
    }
    // A widget given another parent is hidden until shown again.
    block->show();
}

void SaleCartPanel::fitColumn() {
    // A short column (a large zoom, a small window) keeps three cart lines and the line's keys: the plan says what
    // gives way for them (CartColumnPlan).
    if (height() <= 0 || m_fitting) {
        return;
    }
    CartColumnPlan::Rows rows = measureRows();
    m_fitting = true;
    // The same rows as last time keep the same plan: laying the column out afresh could only move what it lends
    // back and forth. The plan is applied again all the same: a change of the sale rebuilds rows (the totals'
    // details) that would otherwise come back in full and take the lines' room.
    if (m_measured == rows && m_measuredColumn == m_pageColumn) {
        applyPlan(m_plan);
        m_fitting = false;
        return;
    }
    m_measured = rows;
    m_measuredColumn = m_pageColumn;
    // The place for notices where it costs the sale least: under the products where they keep a whole row of tiles
    // above it, else at this column's foot as a row that gives way like the others.
    CartColumnPlan::Plan plan = CartColumnPlan::plan(rows);
    NoticeSpot spot = NoticeSpot::none;
    if (m_pageColumn.notices > 0) {
        if (m_pageColumn.productsNeeds > 0 && productsSpare(plan) >= m_pageColumn.notices + m_pageColumn.productsGap) {
            spot = NoticeSpot::products;
        } else {
            rows.notices = m_pageColumn.notices;
            plan = CartColumnPlan::plan(rows);
            spot = plan.notices ? NoticeSpot::cart : NoticeSpot::none;
        }
    }
    plan.notices = spot != NoticeSpot::none;
    m_noticeSpot = spot;
    applyPlan(plan);
    // Measured again once laid out: what the estimate missed is taken from the room, and the plan made once more. The
    // column is laid out at the height it has now, before the place for notices comes or goes under it.
    const int column = m_pageColumn.height > 0 ? m_pageColumn.height : height();
    const int willHave = column - (spot == NoticeSpot::cart ? m_pageColumn.notices : 0);
    const int shortBy = rows.lines - Theme::of(this).px(kGap) - (m_middle->height() + willHave - height());
    if (shortBy > 0) {
        rows.room -= shortBy;
        CartColumnPlan::Plan tighter = CartColumnPlan::plan(rows);
        if (spot == NoticeSpot::cart && !tighter.notices) {
            m_noticeSpot = NoticeSpot::none;
        }
        tighter.notices = m_noticeSpot != NoticeSpot::none;
        if (tighter != plan) {
            plan = tighter;
            applyPlan(plan);
        }
    }
    m_plan = plan;
    m_fitting = false;
}

void SaleCartPanel::applyPlan(const CartColumnPlan::Plan& chosen) {
    const bool aside = m_aside.above != nullptr && m_aside.beside != nullptr && m_aside.below != nullptr;
    const bool topAside = aside && chosen.topAside;
    const bool payAside = aside && chosen.payAside;
    const bool moved = topAside != (m_column->indexOf(m_topBlock) < 0) ||
                       payAside != (m_column->indexOf(m_payBlock) < 0) || m_noticeSpot != m_appliedSpot;
    m_appliedSpot = m_noticeSpot;
    lendTop(topAside);
    lend(m_payBlock, m_aside.below, payAside, m_column->count());
    m_quickCash->setVisible(m_wantQuickCash && chosen.quickCash);
    const Theme& theme = Theme::of(this);
    const int margin = theme.px(chosen.tight ? kTightMargin : kMargin);
    m_column->setSpacing(theme.px(chosen.tight ? kTightGap : kGap));
    m_column->setContentsMargins(theme.px(kMargin), margin, theme.px(kMargin), margin);
    m_lineActions->setCompact(chosen.lineKeysCompact);
    m_lineActions->setVisible(m_wantLineActions && (chosen.lineKeys || !m_lineActionsBelow));
    for (QLabel* label : m_totalsBox->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (!label->objectName().startsWith(QStringLiteral("total"))) {
            label->setVisible(chosen.details);
        }
    }
    // The room of every detail row a sale may bring, whichever it shows now.
    const int totals = m_totalRow + marginRowHeight() +
                       (chosen.details ? m_detailRows * (detailRowHeight() + m_totals->verticalSpacing()) : 0);
    if (m_totalsBox->minimumHeight() != totals) {
        m_totalsBox->setMinimumHeight(totals);
    }
    m_column->activate();
    // Told with the plan in place: the screen reads it to place the notices' place.
    m_plan = chosen;
    if (moved) {
        emit asideChanged();
    }
}

void SaleCartPanel::placeLineActions(const PosState& state, const Inputs& inputs) {
    const Cart& cart = state.cart();
    const CartLine* selected = cart.selectedLine();
    const bool show = selected != nullptr && inputs.settings.showLineActions();
    m_wantLineActions = show;
    if (!show) {
        m_lineActions->hide();
        return;
    }
    const bool side = inputs.settings.cartActionsSide();
    // Touch sizes as the look has them, whichever setting brought them.
    const bool touch = inputs.settings.touchMode() || Theme::of(this).inputs.touch;
    m_lineActions->setLine(selected->uuid, side, touch, inputs.canDiscount, inputs.canChangePrice);
    const int at = m_column->indexOf(m_lineActions);
    if (side && m_middleRow->indexOf(m_lineActions) < 0) {
        if (at >= 0) {
            m_column->removeWidget(m_lineActions);
        }
        m_middleRow->addWidget(m_lineActions);
    } else if (!side && at < 0) {
        m_middleRow->removeWidget(m_lineActions);
        // Under the middle area.
        m_column->insertWidget(middleRowIndex() + 1, m_lineActions);
    }
    m_lineActions->setVisible(m_plan.lineKeys || side);
}

bool SaleCartPanel::lineMenuOffered() const {
    return LineMenuModel::offered(m_lineKeysShown, !m_lineActionsBelow, m_plan.lineKeys);
}

void SaleCartPanel::openLineMenu(QListWidgetItem* item) {
    const int row = item != nullptr ? m_lines->row(item) : -1;
    if (row < 0 || static_cast<size_t>(row) >= m_uuids.size() || m_uuids[static_cast<size_t>(row)].isEmpty()) {
        return;
    }
    const QString uuid = m_uuids[static_cast<size_t>(row)];
    // The entries that edit act on the selected line: the tapped one.
    emit lineChosen(uuid);
    fillLineMenu(uuid);
    // Under the line, from its start side; the menu keeps itself on the screen.
    const QRect shown = m_lines->visualItemRect(m_lines->item(row));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QPoint at = m_lines->viewport()->mapToGlobal(rtl ? shown.bottomRight() : shown.bottomLeft());
    m_lineMenu->popup(rtl ? at - QPoint(m_lineMenu->sizeHint().width(), 0) : at);
}

void SaleCartPanel::fillLineMenu(const QString& uuid) {
    const Theme& theme = Theme::of(this);
    const bool touch = m_delegate->touch() || theme.inputs.touch;
    m_lineMenu->clear();
    m_lineMenu->setTitle(TrContext::tr(this, QStringLiteral("pos.line_menu")));
    const QColor off = theme.scheme.onSurface;
    // Eight entries a finger takes, on the shortest till at the largest zoom, without scrolling.
    m_lineMenu->setStyleSheet(
        QStringLiteral("QMenu::item { min-height: %1px; font-size: %2px; padding: 0 %3px 0 %4px; }"
                       "QMenu::item:disabled { color: rgba(%5, %6, %7, 97); }")
            .arg(std::max(kFinger, theme.px(touch ? 40 : 34)))
            .arg(theme.px(touch ? 17 : 15))
            .arg(theme.px(16))
            .arg(theme.px(8))
            .arg(off.red())
            .arg(off.green())
            .arg(off.blue()));
    static const std::pair<LineMenuModel::Action, Icon> icons[] = {
        {LineMenuModel::Action::decrease, Icon::Minus},   {LineMenuModel::Action::increase, Icon::Plus},
        {LineMenuModel::Action::quantity, Icon::Numbers}, {LineMenuModel::Action::toggleReturn, Icon::PlusMinus},
        {LineMenuModel::Action::discount, Icon::Percent}, {LineMenuModel::Action::price, Icon::Tag},
        {LineMenuModel::Action::note, Icon::Receipt},     {LineMenuModel::Action::remove, Icon::Trash},
    };
    for (const LineMenuModel::Entry& entry : LineMenuModel::entries(m_canDiscount, m_canChangePrice)) {
        QIcon icon;
        for (const auto& [action, glyph] : icons) {
            if (action == entry.action) {
                icon =
                    IconSet::icon(glyph, entry.danger ? theme.scheme.error : theme.scheme.primary, theme.direction());
            }
        }
        QAction* item = m_lineMenu->addAction(icon, TrContext::tr(this, QString::fromLatin1(entry.textKey)));
        item->setObjectName(QString::fromLatin1(entry.textKey));
        item->setEnabled(entry.enabled);
        const LineMenuModel::Action action = entry.action;
        connect(item, &QAction::triggered, this, [this, action, uuid] {
            if (const std::optional<PosCommand> command = LineMenuModel::command(action)) {
                emit lineCommand(*command, uuid);
            } else if (const std::optional<LineEdit> edit = LineMenuModel::edit(action)) {
                emit editLine(*edit);
            } else {
                emit editNote(uuid);
            }
        });
    }
}

void SaleCartPanel::fillTotals(const PosState& state, const Inputs& inputs,
                               const std::function<QString(double)>& money) {
    const Theme& theme = Theme::of(this);
    const CartTotals& totals = state.totals();
    while (QLayoutItem* item = m_totals->takeAt(0)) {
        if (item->widget() != m_margin) {
            delete item->widget();
        }
        delete item;
    }
    // A row kept for the margin under an earlier total is no longer the margin's.
    for (int row = 0; row < m_totals->rowCount(); ++row) {
        m_totals->setRowMinimumHeight(row, 0);
    }
    // Set low in their box, which keeps the room of every detail row a sale may bring (applyPlan): a discount
    // claimed moves neither the total nor the line keys above it.
    m_totals->setAlignment(Qt::AlignBottom);
    const int detailLine = detailRowHeight();
    int row = 0;
    const auto add = [&](const QString& label, const QString& amount, bool big, const QString& name) {
        auto* left = new QLabel(label, m_totalsBox);
        auto* right = new QLabel(amount, m_totalsBox);
        left->setObjectName(name);
        right->setObjectName(name + QStringLiteral("Amount"));
        left->setFont(big ? theme.fontAt(22, 700) : theme.fontAt(13));
        right->setFont(big ? theme.fontAt(28, 800) : theme.fontAt(13, 500));
        right->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        // Never shorter than their font (an Arabic fallback font is taller than the Latin one); a detail row is as
        // high as the room kept for it.
        left->setMinimumHeight(big ? left->fontMetrics().height() : detailLine);
        right->setMinimumHeight(big ? right->fontMetrics().height() : detailLine);
        // The total is read aloud to the customer: never cut, at any zoom.
        left->setProperty("alwaysWhole", big);
        right->setProperty("alwaysWhole", big);
        // Every row is read with its figure, a discount's as much as the total: never under a notice.
        left->setProperty(ToastHost::kKeptClearProperty, true);
        right->setProperty(ToastHost::kKeptClearProperty, true);
        // A detail's label reaches over the margin's column, which only the total's row uses: the label's width
        // never narrows the room the revealed margin has beside the total.
        m_totals->addWidget(left, row, 0, 1, big ? 1 : 2);
        m_totals->addWidget(right, row, 2);
        if (big) {
            m_totalRow = std::max(left->sizeHint().height(), right->sizeHint().height());
        }
        ++row;
    };
    const bool taxes = inputs.settings.showTaxes();
    const bool rounding = inputs.boot != nullptr && inputs.boot->config().cashRoundingEnabled();
    m_detailRows = (taxes ? 1 : 0) + 1 + (rounding ? 1 : 0);
    if (taxes) {
        add(TrContext::tr(this, QStringLiteral("pos.untaxed")) + QStringLiteral(" · ") +
                TrContext::tr(this, QStringLiteral("pos.taxes")) + QLatin1Char(' ') + Fmt::isolated(money(totals.tax)),
            money(totals.untaxed), false, QStringLiteral("untaxed"));
    }
    if (totals.discountTotal > 0) {
        add(TrContext::tr(this, QStringLiteral("pos.discounts")), QStringLiteral("-") + money(totals.discountTotal),
            false, QStringLiteral("discounts"));
    }
    if (totals.roundingDifference != 0) {
        add(TrContext::tr(this, QStringLiteral("pos.rounding")), money(totals.roundingDifference), false,
            QStringLiteral("rounding"));
    }
    add(TrContext::tr(this, QStringLiteral("pos.total")), money(totals.total), true, QStringLiteral("total"));
    m_totalAt = row - 1;
    placeMargin();
}

bool SaleCartPanel::marginOnItsRow() const {
    return m_margin != nullptr && m_wantMargin;
}

int SaleCartPanel::marginRowHeight() const {
    return marginOnItsRow() ? m_margin->sizeHint().height() + m_totals->verticalSpacing() : 0;
}

void SaleCartPanel::placeMargin() {
    const bool own = marginOnItsRow();
    // The total's label as wide as its text where the margin has its row: the room between the label and the
    // figure holds nothing then, and a message may lie there.
    m_totals->setColumnStretch(0, own ? 0 : 1);
    m_totals->setColumnStretch(1, own ? 1 : 0);
    if (m_margin == nullptr) {
        return;
    }
    m_totals->removeWidget(m_margin);
    if (own) {
        // Under the total, at its trailing edge, the row kept while the chip hides (an empty cart): beside the total
        // the revealed margin was cut wherever a line has no cost (its count comes after the figure), and at a large
        // zoom on a narrow till even without.
        m_totals->addWidget(m_margin, m_totalAt + 1, 0, 1, 3, Qt::AlignTrailing | Qt::AlignVCenter);
        m_totals->setRowMinimumHeight(m_totalAt + 1, m_margin->sizeHint().height());
    }
}

int SaleCartPanel::detailRowHeight() const {
    const Theme& theme = Theme::of(this);
    return std::max(QFontMetrics(theme.fontAt(13, 500)).height(),
                    TextLines::height(theme.fontAt(13, 500), 1, layoutDirection()));
}

int SaleCartPanel::quickCashHeight() const {
    // The amounts' keys: a little lower than an outlined button, a finger's size at least in touch mode.
    const Theme& theme = Theme::of(this);
    return theme.inputs.touch || m_delegate->touch() ? std::max(kFinger, theme.px(44)) : theme.px(40);
}

void SaleCartPanel::fillPayment(const PosState& state, const Inputs& inputs) {
    const Cart& cart = state.cart();
    const bool canPay = !cart.isEmpty() && inputs.canSell && !state.busy();
    // Without its method a key says so, with no shortcut: F9 and F11 then do nothing.
    if (state.busy()) {
        m_cash->setFullText(QString());
    } else if (m_cashMethod) {
        m_cash->setFullText(m_cashMethod->name(), QStringLiteral("  F9"));
    } else {
        m_cash->setFullText(TrContext::tr(this, QStringLiteral("pos.cash_unavailable")), QString());
    }
    m_cashBusy->setBusy(state.busy());
    m_cash->setEnabled(canPay && m_cashMethod.has_value());
    if (m_cardMethod) {
        m_card->setFullText(m_cardMethod->name(), QStringLiteral("  F11"));
    } else {
        m_card->setFullText(TrContext::tr(this, QStringLiteral("pos.card_unavailable")), QString());
    }
    m_card->setEnabled(canPay && m_cardMethod.has_value());
    sharePayKeys();

    // The row keeps its place whenever the settings show it, with no keys while the sale has no amount to offer
    // (an empty cart): the cash and card keys above it do not move at the first scan.
    m_wantQuickCash = m_cashMethod && inputs.settings.showQuickCash();
    const bool quick = m_wantQuickCash && !cart.isEmpty();
    std::vector<double> amounts = quick ? quickCashAmounts(state.totals().dueCash) : std::vector<double>{};
    m_quickCash->setFixedHeight(quickCashHeight());
    if (amounts != m_quickAmounts || m_quickCashRow->count() == 0) {
        m_quickAmounts = amounts;
        while (QLayoutItem* item = m_quickCashRow->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const Theme& theme = Theme::of(this);
        auto* label = new QLabel(TrContext::tr(this, QStringLiteral("pos.quick_cash")) + QLatin1Char(' '), m_quickCash);
        label->setProperty("role", QStringLiteral("caption"));
        label->setVisible(!amounts.empty());
        m_quickCashRow->addWidget(label);
        const QString language = S::of(this).languageCode();
        for (const double amount : amounts) {
            auto* chip = Buttons::outlined(Fmt::number(language, amount, 0), m_quickCash);
            chip->setObjectName(QStringLiteral("quickCashChip"));
            chip->setFocusPolicy(Qt::NoFocus);
            chip->setFont(theme.fontAt(16, 600));
            // A little lower than an outlined button: the row sits under the payment buttons it belongs to, and
            // the cart lines keep the room. In touch mode a finger's size at least, whatever the zoom.
            const bool touch = inputs.settings.touchMode() || theme.inputs.touch;
            const int height = quickCashHeight();
            const int border = 2 * theme.px(theme.shapes.borderWidth);
            chip->setStyleSheet(QStringLiteral("min-width: %4px; padding: 0 %1px; font-size: %2px; min-height: %3px;")
                                    .arg(theme.px(10))
                                    .arg(theme.px(16))
                                    .arg(height - border)
                                    .arg(touch ? std::max(kFinger, theme.px(44)) - border : 0));
            chip->setProperty("amount", amount);
            connect(chip, &QPushButton::clicked, this, [this, amount] {
                if (m_cashMethod) {
                    emit quickPay(*m_cashMethod, amount);
                }
            });
            m_quickCashRow->addWidget(chip);
        }
        m_quickCashRow->addStretch(1);
    }
    for (QPushButton* chip : quickCashChips()) {
        chip->setEnabled(canPay);
    }
    m_quickCash->setVisible(m_wantQuickCash && m_plan.quickCash);
}

QList<QPushButton*> SaleCartPanel::quickCashChips() const {
    return m_quickCash->findChildren<QPushButton*>(QStringLiteral("quickCashChip"));
}

QStringList SaleCartPanel::totalsRows() const {
    QStringList rows;
    for (int row = 0; row < m_totals->rowCount(); ++row) {
        if (QLayoutItem* item = m_totals->itemAtPosition(row, 0)) {
            rows << item->widget()->objectName();
        }
    }
    return rows;
}

QString SaleCartPanel::middle() const {
    QWidget* current = m_middle->currentWidget();
    return current == m_lines          ? QStringLiteral("lines")
           : current == m_lastSaleView ? QStringLiteral("last_sale")
                                       : QStringLiteral("empty");
}

int SaleCartPanel::lineCount() const {
    return static_cast<int>(m_uuids.size());
}

void SaleCartPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), PosLook::of(this).panelColor);
}

}  // namespace corvel
