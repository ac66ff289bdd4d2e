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
#include "ui/screens/pos/cart_line_delegate.h"
#include "ui/screens/pos/cart_line_view.h"
#include "ui/screens/pos/cart_toolbar.h"
#include "ui/screens/pos/fit_button.h"
#include "ui/screens/pos/last_sale_card.h"
#include "ui/screens/pos/line_actions.h"
#include "ui/screens/pos/loyalty_view.h"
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
    m_column->setContentsMargins(theme.px(10), theme.px(10), theme.px(10), theme.px(10));
    m_column->setSpacing(theme.px(6));

    // Customer, held sales, fiscal position.
    auto* top = new QHBoxLayout();
    top->setSpacing(theme.px(6));
    m_customer = new FitButton(ButtonKind::Outlined, QString(), this);
    m_customer->setObjectName(QStringLiteral("customerButton"));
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
    m_column->addLayout(top);

    m_pricelist = Buttons::outlined(QString(), this);
    m_pricelist->setObjectName(QStringLiteral("pricelist"));
    m_pricelist->setToolTip(TrContext::tr(parent, QStringLiteral("pos.pricelist")));
    m_pricelist->setIcon(IconSet::icon(Icon::Tag, c.primary));
    // 40 px high in its own rule: the theme's taller minimum for outlined buttons would win over a fixed height.
    m_pricelist->setStyleSheet(QStringLiteral("QPushButton { min-height: %1px; max-height: %1px; }")
                                   .arg(theme.px(40) - 2 * theme.px(theme.shapes.borderWidth)));
    m_pricelist->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    popupOnClick(m_pricelist, new QMenu(m_pricelist));
    m_column->addWidget(m_pricelist);

    m_banner = new IconNote(Icon::Restore, kOrange, true, this);
    m_banner->setObjectName(QStringLiteral("correctionBanner"));
    m_column->addWidget(m_banner);

    m_column->addWidget(divider(this));
    m_middleRow = new QHBoxLayout();
    m_middleRow->setSpacing(0);
    m_middle = new QStackedWidget(this);
    m_lines = new QListWidget(m_middle);
    m_lines->setObjectName(QStringLiteral("cartLines"));
    m_lines->setFocusPolicy(Qt::NoFocus);
    m_lines->setFrameShape(QFrame::NoFrame);
    m_lines->setSelectionMode(QAbstractItemView::NoSelection);
    m_lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lines->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A name wraps by the width it gets: rows are measured again when the list is resized.
    m_lines->setResizeMode(QListView::Adjust);
    m_lines->viewport()->setAutoFillBackground(false);
    m_lines->setAutoFillBackground(false);
    m_lines->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    m_delegate = new CartLineDelegate(false, m_lines);
    m_lines->setItemDelegate(m_delegate);
    connect(m_lines, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = m_lines->row(item);
        if (row >= 0 && static_cast<size_t>(row) < m_uuids.size() && !m_uuids[static_cast<size_t>(row)].isEmpty()) {
            emit lineChosen(m_uuids[static_cast<size_t>(row)]);
        }
    });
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

    auto* pay = new QHBoxLayout();
    pay->setSpacing(theme.px(8));
    m_cash = new FitButton(ButtonKind::Filled, QString(), this);
    m_cash->setObjectName(QStringLiteral("cashButton"));
    m_cash->setFixedHeight(theme.px(58));
    m_cash->setFont(theme.fontAt(17, 700));
    m_cash->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: %2px;"
                       " font-size: %3px; font-weight: 700; min-width: 0px; }"
                       "QPushButton:disabled { background: %4; color: %5; }")
            .arg(kGreen.name())
            .arg(theme.px(12))
            .arg(theme.px(17))
            .arg(rgba(c.onSurface, 0.12), rgba(c.onSurface, 0.38)));
    m_cash->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_cashBusy = new ButtonProgress(m_cash);
    m_card = new FitButton(ButtonKind::Outlined, QString(), this);
    m_card->setObjectName(QStringLiteral("cardButton"));
    m_card->setFixedHeight(theme.px(58));
    m_card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Tonal: the secondary container colour.
    m_card->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px;"
                                         " font-size: %4px; font-weight: 600; min-width: 0px; }"
                                         "QPushButton:disabled { background: %5; color: %6; }")
                              .arg(c.secondaryContainer.name(), c.onSecondaryContainer.name())
                              .arg(theme.px(12))
                              .arg(theme.px(16))
                              .arg(rgba(c.onSurface, 0.12), rgba(c.onSurface, 0.38)));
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
    m_column->addLayout(pay);

    m_quickCash = new QWidget(this);
    m_quickCash->setObjectName(QStringLiteral("quickCash"));
    m_quickCashRow = new QHBoxLayout(m_quickCash);
    m_quickCashRow->setContentsMargins(0, 0, 0, 0);
    m_quickCashRow->setSpacing(theme.px(6));
    m_column->addWidget(m_quickCash);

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
    m_column->addWidget(m_toolbar);
}

void SaleCartPanel::setLoyaltyStrip(QWidget* strip) {
    m_column->insertWidget(m_column->indexOf(m_banner), strip);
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
    fillTop(state, inputs);
    const Cart& cart = state.cart();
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
    fillTotals(state, inputs, money);
    fillPayment(state, inputs);
    fitColumn();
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
        m_margin->setVisible(inputs.settings.showCost() && !cart.isEmpty());
    }
    m_toolbar->setVisible(inputs.settings.showCartToolbar());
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
    m_fiscal->setVisible(!fiscalIds.empty());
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
        m_pricelist->setText(TrContext::tr(this, QStringLiteral("pos.pricelist")) + QStringLiteral(" : ") + name +
                             QStringLiteral("  ▾"));
        const bool tinted = cart.pricelistId && cart.pricelistId != defaultId;
        const Theme& theme = Theme::of(this);
        m_pricelist->setProperty("tinted", tinted);
        m_pricelist->setStyleSheet(
            tinted ? QStringLiteral("background: %1; color: %2; text-align: left;")
                         .arg(theme.scheme.tertiaryContainer.name(), theme.scheme.onTertiaryContainer.name())
                   : QStringLiteral("text-align: left;"));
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
    if (m_delegate->touch() != inputs.settings.touchMode()) {
        m_delegate->setTouch(inputs.settings.touchMode());
        m_lines->doItemsLayout();
    }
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
    // The list scrolls to the selected line only when the selection, the line count or the selected quantity
    // changed, and only after the rows are laid out.
    const CartLine* selected = cart.selectedLine();
    const Reveal reveal{cart.selectedUuid, cart.lines.size(), selected ? selected->qty : 0.0};
    if (reveal != m_reveal) {
        m_reveal = reveal;
        QTimer::singleShot(0, this, &SaleCartPanel::revealSelected);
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
    if (watched == m_lineCost && event->type() == QEvent::Resize) {
        positionLineCost();
    }
    return QWidget::eventFilter(watched, event);
}

void SaleCartPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitColumn();
}

void SaleCartPanel::fitColumn() {
    // A short column (a large zoom, a small window) keeps the total, the payment keys and two cart lines: the
    // quick-cash keys give way first (F9 and the payment screen take any amount), then the line's keys (its tap
    // and the function keys still edit it), then the pricelist's row (the menu still sets it), then the totals' detail
    // rows (the receipt and the payment screen still show them).
    if (height() <= 0) {
        return;
    }
    struct Row {
        QWidget* widget;
        bool wanted;
    };
    // Keys beside the lines (the side layout) take no row of the column.
    std::vector<Row> rows{{m_quickCash, m_wantQuickCash}};
    if (m_lineActionsBelow) {
        rows.push_back({m_lineActions, m_wantLineActions});
    }
    rows.push_back({m_pricelist, m_wantPricelist});
    for (const Row& row : rows) {
        row.widget->setVisible(row.wanted);
    }
    // The totals' detail rows (untaxed and taxes, discounts, rounding) give way last: the total stays.
    QList<QLabel*> details;
    for (QLabel* label : m_totalsBox->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (!label->objectName().startsWith(QStringLiteral("total"))) {
            details.append(label);
            label->show();
        }
    }
    int lines = 0;
    for (int row = 0; row < std::min(m_lines->count(), 2); ++row) {
        lines += m_lines->sizeHintForRow(row);
    }
    // The last sale's total and change are read aloud: their full size, as a line would have its room.
    const int card = m_middle->currentWidget() == m_lastSaleView ? m_lastSale->wholeHeight() : 0;
    const int wanted = std::max({m_middle->minimumHeight(), lines + 2 * m_lines->frameWidth(), card});
    // Laid out again after each row that gives way: the room the lines get is then measured, not guessed.
    m_column->activate();
    // Short also when the other rows are squeezed below their least height (the totals under the payment keys),
    // even though the lines have their room.
    const auto fits = [this, wanted] {
        return m_middle->height() >= wanted && m_column->minimumSize().height() <= height();
    };
    for (const Row& row : rows) {
        if (fits()) {
            break;
        }
        if (row.wanted) {
            row.widget->hide();
            m_column->activate();
        }
    }
    if (!fits()) {
        for (QLabel* label : details) {
            label->hide();
        }
        m_column->activate();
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
    m_lineActionsBelow = !side;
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
        // Under the middle area: the middle row sits two places after the banner.
        const int middleAt = m_column->indexOf(m_middle) >= 0 ? m_column->indexOf(m_middle) : 5;
        m_column->insertWidget(middleAt + 1, m_lineActions);
    }
    m_lineActions->show();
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
    int row = 0;
    const auto add = [&](const QString& label, const QString& amount, bool big, const QString& name) {
        auto* left = new QLabel(label, m_totalsBox);
        auto* right = new QLabel(amount, m_totalsBox);
        left->setObjectName(name);
        right->setObjectName(name + QStringLiteral("Amount"));
        left->setFont(big ? theme.fontAt(22, 700) : theme.fontAt(13));
        right->setFont(big ? theme.fontAt(28, 800) : theme.fontAt(13, 500));
        right->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        // Never shorter than their font (an Arabic fallback font is taller than the Latin one).
        left->setMinimumHeight(left->fontMetrics().height());
        right->setMinimumHeight(right->fontMetrics().height());
        // The total is read aloud to the customer: never cut, at any zoom.
        left->setProperty("alwaysWhole", big);
        right->setProperty("alwaysWhole", big);
        m_totals->addWidget(left, row, 0);
        m_totals->addWidget(right, row, 2);
        ++row;
    };
    if (inputs.settings.showTaxes()) {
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
    if (m_margin) {
        m_totals->addWidget(m_margin, row - 1, 1, Qt::AlignTrailing | Qt::AlignVCenter);
    }
    m_totals->setColumnStretch(0, 1);
}

void SaleCartPanel::fillPayment(const PosState& state, const Inputs& inputs) {
    const Cart& cart = state.cart();
    const bool canPay = !cart.isEmpty() && inputs.canSell && !state.busy();
    const QString dash = QStringLiteral("-");
    if (state.busy()) {
        m_cash->setFullText(QString());
    } else {
        m_cash->setFullText(m_cashMethod ? m_cashMethod->name() : dash, QStringLiteral("  F9"));
    }
    m_cashBusy->setBusy(state.busy());
    m_cash->setEnabled(canPay && m_cashMethod.has_value());
    m_card->setFullText(m_cardMethod ? m_cardMethod->name() : dash, QStringLiteral("  F11"));
    m_card->setEnabled(canPay && m_cardMethod.has_value());

    const bool quick = m_cashMethod && !cart.isEmpty() && inputs.settings.showQuickCash();
    std::vector<double> amounts = quick ? quickCashAmounts(state.totals().dueCash) : std::vector<double>{};
    if (amounts != m_quickAmounts || m_quickCashRow->count() == 0) {
        m_quickAmounts = amounts;
        while (QLayoutItem* item = m_quickCashRow->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const Theme& theme = Theme::of(this);
        auto* label = new QLabel(TrContext::tr(this, QStringLiteral("pos.quick_cash")) + QLatin1Char(' '), m_quickCash);
        label->setProperty("role", QStringLiteral("caption"));
        m_quickCashRow->addWidget(label);
        const QString language = S::of(this).languageCode();
        for (const double amount : amounts) {
            auto* chip = Buttons::outlined(Fmt::number(language, amount, 0), m_quickCash);
            chip->setObjectName(QStringLiteral("quickCashChip"));
            chip->setFocusPolicy(Qt::NoFocus);
            chip->setFont(theme.fontAt(16, 600));
            // A little lower than an outlined button: the row sits under the payment buttons it belongs to, and
            // the cart lines keep the room.
            // In touch mode a finger's size at least, whatever the zoom.
            const bool touch = inputs.settings.touchMode() || theme.inputs.touch;
            const int height = touch ? std::max(kFinger, theme.px(44)) : theme.px(40);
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
    m_wantQuickCash = quick && !amounts.empty();
    m_quickCash->setVisible(m_wantQuickCash);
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
