#pragma once

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "data/store/set_aside_rows.h"
#include "domain/pos/perm.h"
#include "ui/screens/pos/pos_key_handler.h"
#include "ui/screens/pos/sale_actions.h"

class QBoxLayout;
class QLineEdit;
class QWindow;

namespace corvel {

class AppContext;
class AppController;
class AppState;
class SaleCartPanel;
class CategoryBar;
class MainMenu;
class LoyaltyStrip;
class NoticePlace;
class BackofficeContext;
class PosController;
class PosHeader;
class PosState;
class ProductGrid;
class SettingsController;

// The screen of the phase pos, where a cashier sells: the header, the search field (which also receives the
// scanner), the category bar and the product grid on the start side, the cart on the end side. It holds no sale
// data: the sale is the sale controller's and the workstation's state the application controller's. The screen
// owns the search field and keeps the keyboard focus in it, the clock, and the one key handler of the window,
// which reads every key press before the focused control while the screen's route is on top.
class PosScreen : public QWidget, private PosKeyHost {
    Q_OBJECT
public:
    static constexpr int kQueryDelayMs = 180;
    static constexpr int kScannerQueryDelayMs = 600;
    static constexpr int kRefocusDelayMs = 150;
    // The products column's least width beside the cart (design pixels): the keys the cart lends it (More, Hold and
    // Payment in a row) whole.
    static constexpr int kProductsLeastWidth = 320;
    // The products column on a page too short for it (tightenProducts): its gaps and margins, and the least height
    // its tiles' list keeps (design pixels).
    static constexpr int kTightGap = 4;
    static constexpr int kTightMargin = 4;
    static constexpr int kGridFloor = 24;

    // Asks for a permission (the permission guard); true when granted.
    using Guard = std::function<QCoro::Task<bool>(Perm perm)>;
    // Opens what a shortcut asks for that lives outside this screen (dialogs, the payment screen...).
    using ActionRunner = std::function<QCoro::Task<void>(PosCommand command, QString line)>;

    explicit PosScreen(AppContext& context, QWidget* parent = nullptr);
    ~PosScreen() override;

    // Without a guard, the permission guard decides (the role's table, then a manager's validation).
    void setGuard(Guard guard) { m_guard = std::move(guard); }
    // Runs the commands whose dialogs live elsewhere (customer, payment screen with the method id as its line,
    // open price, loyalty, sale order, pro-forma, labels, new product); without a runner they say they come
    // later.
    void setActionRunner(ActionRunner runner) {
        m_runner = runner;
        m_actions->setRunner(std::move(runner));
    }
    // Opens what the actions hand over by name (reprint, finish_sale, orders, sale_order, proforma, report, cash,
    // close, settings; customer and payment without a runner); true when it did.
    void setExternal(SaleActions::External external) { m_external = std::move(external); }
    SaleActions& actions() { return *m_actions; }
    // The back-office context the screens opened from here share: its running work (an orders page loading, a
    // refund, a session's close) is what a driver of the window waits for before it reads an outcome.
    const BackofficeContext& office() const { return *m_office; }
    MainMenu* mainMenu() const { return m_menu; }

    QLineEdit* searchField() const { return m_search; }
    ProductGrid* grid() const { return m_grid; }
    CategoryBar* categoryBar() const { return m_categories; }
    PosHeader* header() const { return m_header; }
    SaleCartPanel* cartPanel() const { return m_cart; }
    PosKeyHandler& keys() { return *m_keys; }
    bool queryWaiting() const { return m_queryTimer.isActive(); }
    int queryDelay() const { return m_queryTimer.interval(); }

    // Enter in the search field.
    void submitSearch(const QString& text);
    // Empties the field and the grid's filter at once.
    void clearSearch() override;
    // F3 and Ctrl+F: the field takes the focus with its text selected, so the next character replaces it.
    void focusSearch();
    // One step of the interface scale (0 goes back to 1.0).
    void zoom(double step);
    // The categories as a menu over the more-actions key, while the bar is folded away.
    void showCategoriesMenu();
    void refreshZoomKeys(double scale);
    // The header's clock set to the time now, and its next tick planned just after the next minute begins.
    void clockTick();
    bool clockTicking() const { return m_clockTimer.isActive(); }
    int clockTickDelay() const { return m_clockTimer.interval(); }
    // How long after localTime the clock's minute changes, with a small margin past it.
    static int msToNextMinute(const QDateTime& localTime);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitCategories();
    // The products column's gaps and margins, tighter on a page too short for what it holds.
    void tightenProducts();
    // Tells the cart the room of its column and of the products', and places the notices' place where its plan
    // puts it.
    void fitColumns();
    void placeNotices();
    // The longest search hint the field shows whole.
    void fitSearchHint();
    // PosKeyHost
    bool hasKeys() const override;
    std::optional<Line> selectedLine() const override;
    bool userSelectedLine() const override;
    void clearUserSelectedLine() override;
    bool numpadQty() const override;
    QString searchText() const override;
    bool categoryChosen() const override;
    void leaveCategory() override;
    bool searchHasFocus() const override;
    void typeIntoSearch(const QString& text) override;
    void run(PosCommand command, const QString& line) override;
    void setQty(const QString& line, double qty) override;
    void scan(const QString& code, double factor, const QString& rest) override;

    void start();
    void buildLayout();
    void scheduleQuery();
    void setQueryNow(const QString& text);
    void keepSearchFocus();
    void refocusTick();
    void requestSearchFocus();
    bool isEditable(const QWidget* widget) const;
    bool isShown() const;

    void onAppState(const AppState* previous, const AppState& next);
    // Tells the rows set aside once the current turn of the event loop is over: rows published in several steps
    // (and again by start()) make one notice, not one per step stacked over each other.
    void tellSetAside();
    void tellNotice(const QString& notice);
    // After the server refused the saved credentials: asks the cashier for the password until the server takes
    // one or the cashier cancels (the heartbeat no longer signs in by itself).
    QCoro::Task<void> askSecretAgain();
    // The set-aside rows, the notice and the sale messages published before the screen was in the window.
    void tellWaiting();
    void tellUntoldMessages();
    void onPosState(const PosState* previous, const PosState& next);
    void refreshProducts();
    void refreshCategories();
    void refreshGridContext();

    void guarded(std::optional<Perm> perm, std::function<void()> action);
    QCoro::Task<void> guardedTask(Perm perm, std::function<void()> action);
    void refreshCart();
    bool openExternal(const QString& id, const QString& argument);
    QCoro::Task<void> runDefault(PosCommand command);
    void onMoreAction(const QString& id);
    QCoro::Task<void> runAction(PosCommand command, QString line);
    void toast(const QString& text, bool warning);

    AppContext& m_context;
    AppController& m_app;
    PosController& m_pos;
    SettingsController& m_settings;
    std::unique_ptr<PosKeyHandler> m_keys;
    Guard m_guard;
    std::unique_ptr<SaleActions> m_actions;
    // Shared with the dialogs it opened: a session closing outlives the screen it replaces.
    std::shared_ptr<BackofficeContext> m_office;
    SaleActions::External m_external;
    MainMenu* m_menu = nullptr;
    ActionRunner m_runner;

    PosHeader* m_header = nullptr;
    QLineEdit* m_search = nullptr;
    // Longest first (ProductColumnPlan::searchHint).
    QStringList m_searchHints;
    CategoryBar* m_categories = nullptr;
    ProductGrid* m_grid = nullptr;
    SaleCartPanel* m_cart = nullptr;
    LoyaltyStrip* m_loyalty = nullptr;
    NoticePlace* m_notices = nullptr;
    // Above the search, beside it and under the grid: what a short cart column lends the products.
    QBoxLayout* m_products = nullptr;  // the start side's column: search, categories, grid
    QBoxLayout* m_asideAbove = nullptr;
    QBoxLayout* m_asideBeside = nullptr;
    QBoxLayout* m_asideBelow = nullptr;
    QBoxLayout* m_cartSide = nullptr;  // the cart's panel, and the notices' place under it where it lies there

    struct CategoryKey {
        const void* boot;
        std::optional<int64_t> categoryId;
        bool pictures;
        bool operator==(const CategoryKey&) const = default;
    };
    std::optional<CategoryKey> m_shownCategories;
    // Whether a line of picture tiles fits the room the categories have (fitCategories).
    bool m_picturesFit = true;
    bool m_shortPage = false;  // the products column tightened, the header without its synchronisation line

    QTimer m_queryTimer;
    QTimer m_refocusTimer;
    QTimer m_clockTimer;
    QPointer<QWindow> m_window;
    bool m_started = false;
    bool m_setAsideTelling = false;
    // The password prompt after the server refused the saved credentials is open.
    bool m_askingSecret = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace corvel
