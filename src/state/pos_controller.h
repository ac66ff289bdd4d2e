#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

#include "core/json.h"
#include "data/models/partner.h"
#include "data/models/payment_method_info.h"
#include "data/models/product.h"
#include "data/orders/sale_outcome.h"
#include "domain/loyalty/loyalty_program_def.h"
#include "domain/loyalty/loyalty_reward_def.h"
#include "domain/pos/barcode_nomenclature.h"
#include "domain/pos/cart.h"
#include "domain/pos/cart_calculator.h"
#include "domain/pos/code_match.h"
#include "domain/pos/held_order.h"
#include "domain/pos/parsed_barcode.h"
#include "domain/pos/payment_check.h"
#include "domain/pos/payment_line.h"
#include "domain/pos/perm.h"
#include "state/app_state.h"
#include "state/deleted_line_log.h"
#include "state/pos_state.h"

namespace corvel {

class AppContext;
class AppServices;
class AppSettings;

// The one owner of the sale in progress: the cart with its customer, pricelist and fiscal position, the held
// sales, the notices for the sale screen and the deleted-line log. It follows the application state (a new
// bootstrap rebuilds the engines, a new point of sale brings its own held sales and saved cart), prices the cart
// after every change and publishes a new PosState. Everything runs on the interface thread; the timers' work is
// public (cartSaveTick, deletedLinesTick) so tests drive it without waiting.
class PosController : public QObject {
    Q_OBJECT

public:
    static constexpr int kCartSaveDelayMs = 200;

    // previous is null for the immediate first call of a listener.
    using Listener = std::function<void(const PosState* previous, const PosState& next)>;

    // Queues and sends deleted-line entries for the current point of sale.
    using DeletedLinesSink = std::function<QCoro::Task<void>(std::vector<Json> entries)>;

    PosController(AppServices& services, AppContext& context, DeletedLinesSink sink);
    ~PosController() override;

    const PosState& state() const { return m_state; }
    QMetaObject::Connection listen(QObject* context, Listener listener, bool callNow = false);
    // The messages published since the last call, oldest first (at most kUntoldMessages). A message published
    // before the sale screen exists (while the point of sale loads) is told once the screen takes it; a screen
    // built again does not tell it twice.
    std::vector<std::shared_ptr<const PosMessage>> takeUntoldMessages();
    static constexpr size_t kUntoldMessages = 4;

    // Built from the current bootstrap: unit prices for the product tiles and labels, the loyalty programs and
    // the barcode rules.
    const CartCalculator* calculator() const { return m_calculator.get(); }
    const std::vector<LoyaltyProgramDef>& programs() const { return m_programs; }
    const std::optional<BarcodeNomenclature>& nomenclature() const { return m_nomenclature; }
    // The first program while the setting loyalty_enabled is on.
    std::optional<LoyaltyProgramDef> loyaltyProgram() const;

    // The selected line was chosen by the cashier; the sale screen reads and clears it.
    bool userSelectedLine() const { return m_userSelectedLine; }
    void clearUserSelectedLine() { m_userSelectedLine = false; }
    const std::optional<QString>& lastUnknownCode() const { return m_lastUnknownCode; }
    void clearLastUnknownCode() { m_lastUnknownCode.reset(); }
    // The last sale's receipt was printed again (or handed to the print queue): its card no longer says it is owed.
    void lastReceiptReprinted(const QString& uuid);

    // ---- state, notices and persistence
    void _recompute(std::optional<PosMessage> message = std::nullopt);
    // A fiscal position that could not be read is replaced by the default one; true when it was.
    bool _dropUnreadableFiscalPosition(Cart& cart) const;
    void _say(const QString& key, TextParams params = {}, bool warning = false);
    // A code that sells nothing: unknown, or the code of a product withheld for a tax that could not be read,
    // which is said with its reason (productCode: the part of the code that names the product, when not all).
    void _sayUnknownCode(const QString& code, const QString& productCode = {});
    // A card payment sent to a terminal (approved or not yet answered) belongs to the sale on screen: parking,
    // clearing or paying that sale another way would lose its reference, and the customer could be charged again.
    // Every way out of the sale but the payment screen asks here first; says so when it refuses. Every change of the
    // cart passes the same rule when it is priced (_recompute): one that would lose such a payment, leave its sale
    // without a line or take the total below what the payment holds is undone, with the same reason.
    bool _refusedForKeptCardPayment();
    // Says why, when the cart on screen is a journaled sale the server has not confirmed yet.
    bool _refusedForJournaledSale();
    // Whether the sale on screen may be parked (held, or parked by a recall), saying why when it may not: not a
    // journaled sale, and a card payment the terminal holds only when it can be set aside with the sale.
    bool _refusedToPark();
    // A sale whose card payment the terminal holds without an answer is set aside with that payment (the server down,
    // or the terminal silent while it answers), so the next customer is served; an approved payment is finished on
    // the payment screen, and one the terminal is being asked about waits for the answer.
    bool cardPaymentSetAside() const;
    // A warning without parameters.
    void say(const QString& key);
    void _resetCommercial();
    // The store keys of a point of sale's saved cart and held sales.
    static QString _cartKey(int64_t configId);
    static QString _heldKey(int64_t configId);
    // The cart save's timer work: writes the cart now when a save is waiting.
    void cartSaveTick();
    bool cartSaveWaiting() const { return m_cartSaveTimer.isActive(); }
    // The deleted-line timer's work: reports the waiting reductions now.
    void deletedLinesTick();
    bool deletedLinesWaiting() const { return m_deleted.reportWaiting(); }
    // Work started without waiting (store reads and writes) that has not ended yet.
    int runningTasks() const { return *m_running; }
    // Stops the timers; a waiting cart save is written first.
    void dispose();

    // ---- cart editing
    bool addProduct(const Product& product, double qty = 1);
    bool addOpenPrice(const Product& product, const QString& name, double price, double qty);
    void setQty(const QString& uuid, double qty);
    void increment(const QString& uuid, double delta);
    void removeLine(const QString& uuid);
    void toggleReturn(const QString& uuid);
    void setPrice(const QString& uuid, std::optional<double> price);
    void setDiscount(const QString& uuid, double percent);
    void setNote(const QString& uuid, const QString& text);
    void selectLine(const QString& uuid);
    void selectRelative(int delta);
    void setPartner(const std::optional<Partner>& partner);
    void setPricelist(std::optional<int64_t> pricelistId);
    void setFiscalPosition(std::optional<int64_t> fiscalPositionId);
    void setToInvoice(bool toInvoice);
    void clearCart();
    void clearCartByUser();
    void removeLabelLines(const std::vector<QString>& uuids);
    bool canChangePrice() const;
    bool canDiscount() const;
    bool canCreateProduct() const;
    std::vector<Product> openPriceProducts() const;
    double cartQty(int64_t productId) const;

    // The guarded action an edit needs, so that buttons, keys and typed forms all ask the same; none when the
    // edit needs none. Setting a quantity of 0 removes the line; a negative quantity on a sold line makes a return.
    std::optional<Perm> permissionForQty(const QString& uuid, double qty) const;
    std::optional<Perm> permissionForIncrement(const QString& uuid, double delta) const;
    // Adding a negative quantity is a return.
    static std::optional<Perm> permissionForAdd(double qty);
    // Deleting a held sale empties a sale, like clearing the cart.
    static Perm permissionForDeleteHeld() { return Perm::clearCart; }

    // ---- held and reopened sales
    bool holdCurrent();
    // The cart as a held sale under that label, without its rewards.
    HeldOrder parkedCart(const QString& label) const;
    void recall(const QString& heldId);
    void deleteHeld(const QString& heldId);
    // Throws AppException "REOPEN_FAILED", changing nothing, when a line of the sale is unreadable. `checkout`, when
    // given, comes back with the sale (see approvedCardsOf).
    void reopenRefusedSale(const Json& order, const QString& label, std::optional<QString> editName = std::nullopt,
                           std::optional<QString> editUuid = std::nullopt,
                           std::optional<Json> partnerRaw = std::nullopt, std::optional<Json> checkout = std::nullopt);
    // A server order put back in the cart to be corrected (reset to draft, or its correction resumed): validating
    // the cart updates that order, known by its uuid, so the till keeps one copy of it. The copy on screen stays as
    // it is (nothing is parked); a held copy is recalled; otherwise a copy is reopened from `order` (a reopen
    // payload) as reopenRefusedSale does, named `name`.
    enum class CorrectionCopy {
        opened,    // a new copy, in the cart (or held, when the sale on screen keeps a card payment)
        onScreen,  // the copy was already the cart on screen
        recalled,  // the held copy is back in the cart
        held,      // the held copy stays held: the sale on screen cannot be parked (said why)
    };
    // `checkout` comes back with a new copy as reopenRefusedSale's does.
    CorrectionCopy reopenCorrection(const Json& order, const QString& name, const QString& uuid,
                                    std::optional<Json> partnerRaw = std::nullopt,
                                    std::optional<Json> checkout = std::nullopt);
    // Whether a copy of this server order's correction is the cart on screen or a held sale.
    bool correctionOpen(const QString& uuid) const;
    // Whether the journal holds a payment of this server order's correction that the server has not confirmed: a
    // copy opened again would be paid a second time. A row that cannot be read counts as held.
    QCoro::Task<bool> correctionWaitingHere(QString uuid);
    // What a journaled sale taken back into the cart (withdrawn once the server said it does not hold it) brings back
    // of its checkout: the card payments the terminal approved for it, which no recorded sale uses, with the receipt
    // number they were taken under, as the saved cart keeps them. None when its payload records no such payment.
    std::optional<Json> approvedCardsOf(const Json& payload) const;
    // Publishes the list at once, then stores it; a failed write is logged and shown as a warning. cart: the cart in
    // progress saved in the same write (a sale just held: a kill never leaves it both held and on screen).
    void _saveHeld(std::vector<HeldOrder> held, std::optional<QString> cart = std::nullopt);

    // ---- search, scanning and the product list
    // Runs the action once the permission is granted, at once when none is needed. The sale screen gives its
    // permission guard, so that a typed form or a scanned quantity that removes a line or makes a return asks
    // what the equivalent button asks.
    using Guarded = std::function<void(std::optional<Perm> perm, std::function<void()> action)>;
    // Without a guard, an action that needs a permission is refused (logged): nobody can grant it.
    void setGuard(Guarded guarded) { m_guarded = std::move(guarded); }
    const PosState& setQuery(const QString& text);
    const PosState& setCategory(std::optional<int64_t> categoryId);
    std::vector<Product> visibleProducts() const;
    std::optional<std::unordered_set<int64_t>> categoryWithChildren(std::optional<int64_t> categoryId) const;
    // Enter in the search field: true when the text was consumed (the field is then emptied).
    bool submitSearch(const QString& text);
    // The end of a scanner burst: the code, factor times.
    bool scan(const QString& code, double factor = 1);
    std::optional<CodeMatch> matchCode(const QString& code) const;
    void beep(bool ok);

    // ---- loyalty
    // The customer's points balance from the server; only the answer to the latest request is applied, and only
    // while the cart still has that customer.
    QCoro::Task<void> refreshLoyalty();
    bool applyReward(const LoyaltyRewardDef& reward);
    void removeReward(int index);

    // ---- checkout, quick payment, sale orders, pro-forma and terminal reference
    PaymentCheck checkPayments(const std::vector<PaymentLine>& payments) const;
    QCoro::Task<SaleOutcome> checkout(std::vector<PaymentLine> payments, double change);
    QCoro::Task<std::optional<SaleOutcome>> quickPay(PaymentMethodInfo method, std::optional<double> tendered);
    // confirm: a sale order; otherwise a quotation.
    QCoro::Task<std::optional<SaleOutcome>> createSaleOrder(bool confirm);
    std::optional<ReceiptData> proformaReceipt() const;
    // The receipt reference of the cart's sale, reserved before the sale exists (a card terminal needs it).
    QCoro::Task<QString> terminalReference();
    // "PF-" with the local date and time of t.
    static QString proformaReference(const QDateTime& localTime);

    // ---- card payments at the terminal and the sale's documents
    // A card payment as the terminal left it: kept with the cart and saved at once while it was sent or approved,
    // let go once it ended without money.
    void keepTerminalPayment(const PaymentLine& line);
    // The card payments a held sale was set aside with that the terminal holds or approved.
    static std::vector<PaymentLine> heldCardPayments(const HeldOrder& held);
    // Asks the terminal what became of the card payments of held sales, once the server answers (when one is set
    // aside, and after a restart): one that ended without money or never reached the terminal leaves its sale an
    // ordinary held sale; one approved
    // brings its sale back on screen to be validated, at once when the cart is empty, else with a notice.
    void settleHeldCardPayments();
    // Takes back the card payments the terminal approved that the server holds unused for this point of sale
    // (terminal_payments_unused), after a damaged page may have taken the cart or held sale that kept them: each one
    // the till does not keep already (on screen, held, or in a journaled sale, the caller's check) becomes a held sale
    // of its own holding it, as a sale set aside with its payment, and the cashier is told their count and amounts,
    // or that the server holds none. While the saved sales are still being read, it waits for them.
    void takeBackCardPayments(std::vector<Json> unused);
    // Held while a card payment waits for the terminal's answer (sent, being cancelled, or unanswered on screen).
    std::shared_ptr<const void> holdTerminalPayment();
    bool terminalPaymentInFlight() const { return m_terminalRuns > 0; }
    // A start asked of the terminal under this reference and not answered yet: until it ends, the terminal may still
    // receive it, so an answer that it knows no such payment settles nothing.
    std::shared_ptr<const void> holdTerminalStart(const QString& reference);
    bool terminalStartPending(const QString& reference) const { return m_startsInFlight.contains(reference); }
    // Before the session closes: the terminal is asked what became of each payment kept unanswered. One that ended
    // without money is let go; one approved, still open or not answered throws "CARD_PAYMENT_UNSETTLED" (the sale
    // must be finished on the payment screen first, in this session), or "HELD_CARD_PAYMENT_UNSETTLED" with the
    // labels of the held sales whose payment it is (to be recalled and finished).
    QCoro::Task<void> settleKeptCardPayments();
    // Asks every card payment waiting for the terminal to be cancelled there (the window wants to close).
    void cancelTerminalPayments() { emit terminalCancelRequested(); }
    // Held from a sale's checkout until its documents are handed to the print queue (or shown): the sale is under
    // way until then, even with the cart already empty.
    std::shared_ptr<const void> holdSaleFinish();
    bool finishingSale() const { return m_finishing > 0; }

    // The cart for the operations that edit it in place (loyalty, checkout); each ends with _recompute.
    Cart& _cart() { return *m_cart; }

    // ---- the journal's word on the sale the cart names
    // A cart kept on screen for its journaled sale (the server has not confirmed it yet) follows that sale's journal
    // row, whoever changed it (the receipt screen's buttons, the queue, a check at the server): once the server
    // holds the sale, the cart ends and its card payments are that sale's, used; once the sale is cancelled after
    // the server said it does not hold it, the cart is the cashier's again, with its card payments. A sale still
    // waiting keeps its cart. The row of any other sale changes nothing.
    void followSaleRow(const PendingOrder& row);
    // The cashier went on from an unconfirmed sale while the server was away: the journal keeps the sale and the
    // queue sends it once the server is back (the server knows it by its uuid, so never twice). Its cart, kept
    // on screen for it, ends as after a sale stored offline, card payments included: they are the row's.
    void leaveSaleToQueue(const PendingOrder& row);

signals:
    void stateChanged(const corvel::PosState& previous, const corvel::PosState& next);
    void terminalCancelRequested();

private:
    const AppState& _app() const;
    const AppSettings& _settings() const;
    std::optional<int64_t> currentConfigId() const;

    void onAppState(const AppState* previous, const AppState& next);
    void publish(PosState::Changes changes);
    void startTask(QCoro::Task<void> task, const QString& label);

    // The one rule of a card payment the terminal holds or approved: the cart as a change leaves it (`next`, priced
    // at nextTotal when it could be priced) still holds every such payment of the cart last accepted, a line, and a
    // total not taken below what the payments hold.
    bool keepsCardPayments(const Cart& next, std::optional<double> nextTotal) const;
    // The cart as last accepted becomes the rule's reference while it holds such a payment.
    void acceptKeptCart();
    CartTotals computeTotals(std::optional<PosMessage>& message);

    void _scheduleCartSave();
    // Counts itself in the counter while held; each change is published.
    std::shared_ptr<const void> countedHold(int& counter);
    // The cart as stored under its key: the empty text for an empty cart.
    QString cartText() const;
    QCoro::Task<void> _saveCurrentCart(int64_t configId);
    QCoro::Task<void> writeCart(int64_t configId, QString text);
    // Writes a waiting save of the cart now, before the cart changes hands.
    void writeWaitingCartSave();
    QCoro::Task<void> _loadHeld(int64_t configId, uint64_t generation);
    QCoro::Task<void> _restoreCurrentCart(int64_t configId, uint64_t generation);
    QCoro::Task<void> _restoreCartWithCatalogue(int64_t configId, uint64_t generation);
    QCoro::Task<bool> _productsBeingPulled(int64_t configId);
    QCoro::Task<void> writeHeld(int64_t configId, QString text, std::optional<QString> cart);
    // The saved cart names a journaled sale that is not cancelled: the sale is told on the last-sale card, and its
    // cart is not restored.
    void tellJournaledSale(const PendingOrder& row);
    QCoro::Task<void> _settleHeldCardPayments();
    // Writes what the terminal said of one payment onto its held sale; gives the sale's label, none when the sale or
    // the payment is no longer there.
    std::optional<QString> settleHeldPayment(const QString& heldId, const PaymentLine& line);
    // Receipts a crash kept from the printer, told once per point of sale and run, unless receipts do not
    // print here by choice.
    QCoro::Task<void> tellOwedReceipts(int64_t configId, uint64_t generation);
    QCoro::Task<bool> receiptsPrintHere(int64_t configId);

    HeldOrder::ProductLookup productLookup() const;
    QString holdLabel(int heldBefore, bool withCustomer) const;
    // recall, telling `told` in place of the plain recall's notice when given.
    void recallHeld(const QString& heldId, std::optional<PosMessage> told);
    void _logHeldDeleted(const HeldOrder& held);
    DeletedLineTill till() const;
    CartLine* line(const QString& uuid);
    const CartLine* line(const QString& uuid) const;
    bool sellingRefused();
    void customerChanged();

    // Scanning.
    bool _scan(const QString& code, double factor);
    // None when the barcode rules leave the code to the catalogue's code index.
    std::optional<bool> _scanNomenclature(const QString& code, double factor);
    QCoro::Task<void> _scanCustomer(QString code);
    bool _addEncodedLine(const Product& product, const ParsedBarcode& parsed, double factor);
    // addProduct through the guard when the quantity makes a return.
    bool addGuarded(const Product& product, double qty);
    void runGuarded(std::optional<Perm> perm, std::function<void()> action);
    // Checkout.
    bool onlineForSale() const;
    void afterSale(const SaleOutcome& outcome, const SaleFigures& figures);
    // Whether a failure to number a sale is the end of the login number's receipt numbers, with a server to ask
    // for a new login number, under which the sale is numbered again.
    bool numbersUsedUp(const std::exception_ptr& failure) const;
    QCoro::Task<bool> renewLoginNumber();
    // Runs call, which numbers a sale, and once more under a renewed login number when its numbers are used up;
    // what fails in the end is logged while the controller lives, and raised.
    template <typename T, typename Call>
    QCoro::Task<T> numbered(Call call);
    void logSaleFailure(const std::exception_ptr& failure);
    // The journal changed: a last sale that the server has not settled yet reads its row again, and so does the
    // sale the cart names.
    void followJournal();
    void followLastSale();
    QCoro::Task<void> _followLastSale(QString uuid);
    // The last sale's card, of a sale left unconfirmed to the queue, says its receipt is owed where receipts print.
    QCoro::Task<void> _tellLeftReceiptOwed(QString uuid, int64_t configId);
    QCoro::Task<void> _followCartSale(QString uuid);
    // The cart's sale turned out to be a copy of the recorded sale `recorded` (its card payment is that sale's): the
    // cart ends as sold, and the last sale's card shows that sale.
    QCoro::Task<void> _followRecordedSale(QString cartSale, QString recorded);
    // The cart on screen was sold as the journal row `sold`, which the server holds.
    void endCartAsSold(const PendingOrder& sold);
    // The journaled sale a cart is, when the journal holds it (not cancelled): the sale the cart names (or the
    // recorded sale that one turned out to be a copy of), else the one journaled under the receipt number reserved
    // for it. None for a cart never sold.
    // An unreadable row raises: the sale may exist.
    QCoro::Task<std::optional<PendingOrder>> soldSaleOf(Cart cart);
    // Ends the cart of a journaled sale: its card payments are the sale's from now on. Gives the products sold.
    std::vector<int64_t> endSoldCart();

    AppServices& m_services;
    AppContext& m_context;
    std::shared_ptr<Cart> m_cart = std::make_shared<Cart>();
    PosState m_state{m_cart};

    std::shared_ptr<CartCalculator> m_calculator;
    AppState::BootPtr m_boot;  // the bootstrap the engines were built from
    std::vector<LoyaltyProgramDef> m_programs;
    std::optional<BarcodeNomenclature> m_nomenclature;
    bool m_userSelectedLine = false;
    std::optional<QString> m_lastUnknownCode;
    Guarded m_guarded;
    // Moves with every balance request: only the latest answer is applied.
    uint64_t m_loyaltyRequest = 0;

    // Held-sale entries of a point of sale that could not be read: kept as they were and written back with every
    // save of its list, so a damaged entry never costs the readable ones, nor is lost itself.
    struct HeldAside {
        int64_t configId = 0;
        std::vector<Json> entries;
    };
    HeldAside m_heldAside;
    // Lost card payments the server listed while the saved sales were still being read (see takeBackCardPayments).
    std::optional<HeldAside> m_lostCardsWaiting;

    DeletedLineLog m_deleted;
    QTimer m_cartSaveTimer;
    std::optional<int64_t> m_cartSaveConfigId;
    // Set while a change of point of sale reads the saved cart: the empty cart is not saved over it meanwhile.
    bool m_restoring = false;
    // The point of sale whose saved cart waits for its products: the damaged products table is pulled again, and
    // restored before that the cart would lose every line (see _restoreCurrentCart).
    std::optional<int64_t> m_cartAwaitsCatalogue;
    // Moves with every change of point of sale, so only the latest load ends the restoring.
    uint64_t m_loadGeneration = 0;
    bool m_disposed = false;
    // Counts the checkouts waiting for the journal: no cart save is written meanwhile, since the journal ends the
    // saved cart in the step that records the sale, and a save after it would bring the sold cart back.
    int m_checkingOut = 0;
    std::set<int64_t> m_receiptsAsked;
    // Shared with the work in flight, which may end after the controller is gone.
    std::shared_ptr<int> m_running = std::make_shared<int>(0);
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int m_terminalRuns = 0;
    std::multiset<QString> m_startsInFlight;
    bool m_settlingHeld = false;
    int m_finishing = 0;
    std::deque<std::shared_ptr<const PosMessage>> m_untold;
    // The cart as last accepted, while it holds a card payment the terminal holds or approved.
    std::optional<Cart> m_keptCart;
};

}  // namespace corvel
