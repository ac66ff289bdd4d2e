#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "data/models/payment_method_info.h"
#include "data/models/pos_bootstrap.h"
#include "state/app_settings.h"
#include "state/pos_state.h"
#include "ui/screens/pos/cart_column_plan.h"
#include "ui/screens/pos/fit_button.h"
#include "ui/screens/pos/pos_shortcuts.h"
#include "ui/screens/pos/sale_actions.h"
#include "ui/screens/pos/whole_rows_list.h"

class QBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QStackedWidget;
class QHBoxLayout;
class QVBoxLayout;
class QGridLayout;

namespace corvel {

class ButtonProgress;
class CartLineDelegate;
class CartToolbar;
class IconNote;
class LastSaleCard;
class LineActions;
class LoyaltyStrip;

// The right-hand column of the sale screen, 440 px wide on the panel colour: customer, held sales and fiscal
// position; the pricelist; a banner while an order is corrected; the lines (or the last sale, or the empty hint)
// with the selected line's actions; the totals; the cash and card buttons with the quick-cash amounts; the
// toolbar. It changes nothing itself: every tap becomes a signal the sale screen turns into an action.
class SaleCartPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    // The column's margins and gaps, and in a short column (CartColumnPlan) its tighter ones.
    static constexpr int kMargin = 10;
    static constexpr int kGap = 6;
    static constexpr int kTightMargin = 4;
    static constexpr int kTightGap = 2;
    // The cash and card keys' height (design pixels).
    static constexpr int kPayKeyHeight = 58;

    // What the panel reads besides the sale state.
    struct Inputs {
        const PosBootstrap* boot = nullptr;
        bool canSell = false;
        AppSettings settings;
        bool openPriceOffered = false;
        bool canCreateProduct = false;
        bool canDiscount = true;
        bool canChangePrice = true;
        bool labelsAvailable = false;
        // The point of sale has a loyalty program: a customer chosen brings the loyalty strip.
        bool loyaltyOffered = false;
    };

    explicit SaleCartPanel(QWidget* parent = nullptr);

    void setState(const PosState& state, const Inputs& inputs);
    // The loyalty strip under the pricelist and the margin chip under the total (the screen owns their data).
    void setLoyaltyStrip(LoyaltyStrip* strip);
    void setMarginReveal(QWidget* margin);
    // Makes the cost chip of a product, shown on the selected line while costs are shown (the screen owns the
    // permission it asks).
    using CostRevealFactory = std::function<QWidget*(const Product& product, QWidget* parent)>;
    void setCostRevealFactory(CostRevealFactory make) { m_makeCost = std::move(make); }
    // The cost chip of the selected line, if any.
    QWidget* lineCostReveal() const { return m_lineCost; }
    // Where a short column lends its rows to the products: the customer's row above the search, the pricelist
    // beside it, the payment keys and the toolbar under the grid. Without them the column keeps every row.
    struct Aside {
        QBoxLayout* above = nullptr;
        QBoxLayout* beside = nullptr;
        QBoxLayout* below = nullptr;
    };
    void setAside(Aside aside);
    // The room the page gives the cart and the place it keeps for notices, as its layout decides them (the window,
    // the zoom, the mode): the place lies under the products where they keep a whole row of tiles above it with what
    // the cart lends them, else at the foot of the cart's column as a row that gives way like the others (after the
    // totals' details, before the line keys), else nowhere. The plan is made for the whole column, wherever the place
    // lies, so that placing it never makes the column plan again.
    struct Column {
        int height = 0;         // the cart's column, the place under it included
        int notices = 0;        // the place's height; 0: the page keeps none
        int productsNeeds = 0;  // the products column's least height without what the cart lends it; 0: unknown
        int productsGap = 0;    // the gap the products column keeps above what the cart lends it
        int belowMargin = 0;    // the margin under the keys lent to the products
        int besideRoom = 0;     // what the search row leaves the keys lent beside the search; 0: unknown
        bool operator==(const Column&) const = default;
    };
    void setColumn(const Column& column);
    // Lent to a products column too short for them (a small till at a large zoom), the cash and card keys are as
    // low as the toolbar's keys; what they are lower by now.
    void setPayKeysLow(bool low);
    int payKeysLowBy() const;
    enum class NoticeSpot { none, products, cart };
    NoticeSpot noticeSpot() const { return m_noticeSpot; }
    // How the column fits its height now: decided by its size, the zoom and the settings, never by what the sale holds,
    // so that no key moves as the sale grows.
    const CartColumnPlan::Plan& plan() const { return m_plan; }

    int lineCount() const;
    QListWidget* lines() const { return m_lines; }
    LineActions* lineActions() const { return m_lineActions; }
    // The selected line's actions as a menu (LineMenuModel), filled for that line; what a tap on a line opens while
    // the line keys are not on screen.
    QMenu* lineMenu() const { return m_lineMenu; }
    void fillLineMenu(const QString& uuid);
    bool lineMenuOffered() const;
    CartToolbar* toolbar() const { return m_toolbar; }
    LastSaleCard* lastSaleCard() const { return m_lastSale; }
    QPushButton* cashButton() const { return m_cash; }
    QPushButton* cardButton() const { return m_card; }
    QPushButton* heldButton() const { return m_held; }
    // The quick-cash chips shown, in order.
    QList<QPushButton*> quickCashChips() const;
    // The label of each totals row shown, top to bottom.
    QStringList totalsRows() const;
    // Which middle view shows: "lines", "last_sale" or "empty".
    QString middle() const;

signals:
    void chooseCustomer();
    void showHeld();
    void openPayment();
    void reprintLast();
    void hold();
    void clearCart();
    void lineChosen(const QString& uuid);
    void lineCommand(PosCommand command, const QString& uuid);
    void editLine(LineEdit which);
    void editNote(const QString& uuid);
    void quickPay(const PaymentMethodInfo& method, std::optional<double> tendered);
    void fiscalPositionChosen(std::optional<int64_t> id);
    void pricelistChosen(std::optional<int64_t> id);
    // The remove button of a reward row: the index of its request in the cart.
    void removeReward(int index);
    // An entry of the toolbar's more-actions menu other than "clear".
    void moreAction(const QString& id);
    // The rows lent to the products column, or the place kept for notices, came, went or moved.
    void asideChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitColumn();
    void sharePayKeys();
    void sizeRewardRows();
    void applyPlan(const CartColumnPlan::Plan& chosen);
    // The room the column's rows ask for, measured with every row it can lend or hide in place, as a sale may show
    // them whatever this one holds: three lines, the loyalty strip where the point of sale has a program, every
    // totals row the sale may bring, the quick-cash keys and the line keys where the settings show them.
    CartColumnPlan::Rows measureRows();
    // Three lines of one line's name each, the last one selected, at that row width.
    int threeLines(int rowWidth) const;
    // The totals' rows, each one line high whatever it shows: the detail rows a sale may bring and the total's.
    int detailRowHeight() const;
    // Whether the sale's margin is offered (the costs are shown): it then has a row of its own under the total,
    // kept whether it shows or not.
    bool marginOnItsRow() const;
    // The room that row takes in the column; 0 where the margin is not offered.
    int marginRowHeight() const;
    // Puts the margin on its row under the total (made afresh with each change of the sale).
    void placeMargin();
    int quickCashHeight() const;
    void lend(QWidget* block, QBoxLayout* aside, bool away, int home);
    void lendTop(bool away);
    void showPricelist();
    int middleRowIndex() const;
    void fillLines(const PosState& state, const Inputs& inputs, const std::function<QString(double)>& money);
    void fillTotals(const PosState& state, const Inputs& inputs, const std::function<QString(double)>& money);
    void fillPayment(const PosState& state, const Inputs& inputs);
    void fillTop(const PosState& state, const Inputs& inputs);
    void placeLineActions(const PosState& state, const Inputs& inputs);
    void revealSelected();
    // Selects the line of that row and opens its menu under it.
    void openLineMenu(QListWidgetItem* item);
    void keepSelectedInView();
    void placeLineCost(const PosState& state, const Inputs& inputs);
    void positionLineCost();

    QWidget* m_topBlock;              // customer, held sales and fiscal position; the pricelist under them
    QWidget* m_payBlock;              // payment keys, quick cash and toolbar
    QHBoxLayout* m_payRow = nullptr;  // the cash key and the card key
    Aside m_aside;
    LoyaltyStrip* m_loyaltyStrip = nullptr;
    bool m_wantLoyalty = false;
    // The detail rows of the totals a sale may show (the untaxed amount and taxes, the discounts, the cash rounding)
    // and the total's row: the totals keep that height whichever show, so the line keys above them stay put.
    int m_detailRows = 0;
    int m_totalRow = 0;
    int m_totalAt = 0;  // the total's row in the totals' grid
    CartColumnPlan::Plan m_plan;
    std::optional<CartColumnPlan::Rows> m_measured;  // what the plan was made for
    bool m_fitting = false;
    Column m_pageColumn;  // height 0: the panel's own height
    std::optional<Column> m_measuredColumn;
    NoticeSpot m_noticeSpot = NoticeSpot::none;
    NoticeSpot m_appliedSpot = NoticeSpot::none;  // as the screen was last told
    // The products column's spare height under the plan, with what the plan lends it.
    int productsSpare(const CartColumnPlan::Plan& plan) const;
    FitButton* m_customer;
    QPushButton* m_held;
    QLabel* m_heldBadge;
    QPushButton* m_fiscal;
    FitButton* m_pricelist;
    QString m_pricelistName;
    QStringList m_pricelistNames;  // every name the key may show
    QHBoxLayout* m_topRow;         // customer, held sales, fiscal position
    bool m_wantFiscal = false;
    IconNote* m_banner;
    IconNote* m_cardBanner;
    QStackedWidget* m_middle;
    WholeRowsList* m_lines;
    CartLineDelegate* m_delegate;
    LastSaleCard* m_lastSale;
    QWidget* m_lastSaleView;  // the card's scroll area, the page of the stack
    QWidget* m_empty;
    QHBoxLayout* m_middleRow;
    QVBoxLayout* m_column;
    LineActions* m_lineActions;
    QMenu* m_lineMenu;
    bool m_canDiscount = true;
    bool m_canChangePrice = true;
    QGridLayout* m_totals;
    QWidget* m_totalsBox;
    QWidget* m_margin = nullptr;
    bool m_wantMargin = false;
    FitButton* m_cash;
    ButtonProgress* m_cashBusy;
    FitButton* m_card;
    // Their own sheets, before a lower height (setPayKeysLow).
    QString m_cashSheet;
    QString m_cardSheet;
    QWidget* m_quickCash;
    // Rows the sale shows, before a short column takes some of them back (fitColumn).
    bool m_wantQuickCash = false;    // the quick-cash row keeps its place (the sale may have no amounts yet)
    bool m_wantLineActions = false;  // a line is selected and the settings show its keys
    bool m_lineKeysShown = false;    // the settings show the line keys
    bool m_lineActionsBelow = true;
    bool m_wantPricelist = false;
    QHBoxLayout* m_quickCashRow;
    CartToolbar* m_toolbar;

    std::optional<PaymentMethodInfo> m_cashMethod;
    std::optional<PaymentMethodInfo> m_cardMethod;
    std::vector<QString> m_uuids;  // the uuid of each row (cart lines, then reward lines with none)
    struct Reveal {
        std::optional<QString> uuid;
        size_t count = 0;
        double qty = 0;
        bool operator==(const Reveal&) const = default;
    };
    Reveal m_reveal;
    std::vector<double> m_quickAmounts;
    CostRevealFactory m_makeCost;
    QWidget* m_lineCost = nullptr;  // holds the chip, on the list's viewport
    std::optional<QString> m_lineCostUuid;
    std::optional<int64_t> m_lineCostProduct;
};

}  // namespace corvel
