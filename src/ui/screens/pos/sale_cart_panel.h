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
    };

    explicit SaleCartPanel(QWidget* parent = nullptr);

    void setState(const PosState& state, const Inputs& inputs);
    // The loyalty strip under the pricelist and the margin chip under the total (the screen owns their data).
    void setLoyaltyStrip(QWidget* strip);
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
    // How the column fits its height now.
    const CartColumnPlan::Plan& plan() const { return m_plan; }

    int lineCount() const;
    QListWidget* lines() const { return m_lines; }
    LineActions* lineActions() const { return m_lineActions; }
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
    // The rows lent to the products column came or went.
    void asideChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitColumn();
    void sharePayKeys();
    void applyPlan(const CartColumnPlan::Plan& chosen);
    // The room the column's rows ask for, measured with every row it can lend or hide in place.
    CartColumnPlan::Rows measureRows();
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
    void keepSelectedInView();
    void placeLineCost(const PosState& state, const Inputs& inputs);
    void positionLineCost();

    QWidget* m_topBlock;              // customer, held sales and fiscal position; the pricelist under them
    QWidget* m_payBlock;              // payment keys, quick cash and toolbar
    QHBoxLayout* m_payRow = nullptr;  // the cash key and the card key
    Aside m_aside;
    QWidget* m_loyaltyStrip = nullptr;
    CartColumnPlan::Plan m_plan;
    std::optional<CartColumnPlan::Rows> m_measured;  // what the plan was made for
    bool m_fitting = false;
    FitButton* m_customer;
    QPushButton* m_held;
    QLabel* m_heldBadge;
    QPushButton* m_fiscal;
    FitButton* m_pricelist;
    QString m_pricelistName;
    QHBoxLayout* m_topRow;  // customer, held sales, fiscal position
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
    QGridLayout* m_totals;
    QWidget* m_totalsBox;
    QWidget* m_margin = nullptr;
    FitButton* m_cash;
    ButtonProgress* m_cashBusy;
    FitButton* m_card;
    QWidget* m_quickCash;
    // Rows the sale shows, before a short column takes some of them back (fitColumn).
    bool m_wantQuickCash = false;
    bool m_wantLineActions = false;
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
