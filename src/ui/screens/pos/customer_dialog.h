#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>

#include "data/models/partner.h"
#include "ui/controls/dialog_card.h"
#include "ui/screens/pos/customer_search.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace corvel {

class AppContext;
class AppState;
class ErrorBanner;
class ProgressRing;

// The cashier's choice: a customer, or none to take the customer off the sale.
struct CustomerChoice {
    std::optional<Partner> partner;
};

// The customer dialog: the point of sale's customers, a search (on the server, or among the stored customers
// offline), the removal of the current customer and the new-customer form.
class CustomerDialog : public DialogCard {
    Q_OBJECT
public:
    CustomerDialog(AppContext& app, std::optional<Partner> current, QWidget* parent = nullptr);

    // Opens the dialog over context; none when the cashier cancelled.
    static QCoro::Task<std::optional<CustomerChoice>> show(QWidget* context, AppContext& app,
                                                           std::optional<Partner> current);

    QLineEdit* searchField() const { return m_search; }
    QListWidget* list() const { return m_list; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* removeButton() const { return m_remove; }
    const CustomerSearch& model() const { return m_model; }
    // Draws what depends on the application state (online, the server user's right to create customers).
    void showAppState(const AppState& state);
    // Shows a list as a search answer would (the drawing tool's fixtures).
    void showPartners(QList<Partner> partners);
    // Searches at once.
    void search(const QString& text);
    // Runs the new-customer form (after the permission).
    void create();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onChanged(const QString& text);
    void redraw();
    void choose(CustomerChoice choice);
    // Enter in the search field: picks the highlighted customer, or searches the text.
    void enterInField();
    // The keys moved the highlight from the field or a row (CustomerSearch::moved).
    void moveTo(std::optional<int> row);

    AppContext& m_app;
    std::optional<Partner> m_current;
    CustomerSearch m_model;
    QTimer m_debounce;
    QString m_pendingText;
    QLineEdit* m_search;
    ProgressRing* m_busy;
    QLabel* m_offline;
    ErrorBanner* m_banner;
    QLabel* m_none;
    QListWidget* m_list;
    QPushButton* m_remove = nullptr;
    QPushButton* m_create;
    bool m_drawing = false;  // the list is being filled: its current row follows the model, not the reverse

public:
    // The choice made, shared with the opener: the dialog is gone when it resumes.
    std::shared_ptr<std::optional<CustomerChoice>> result = std::make_shared<std::optional<CustomerChoice>>();
};

inline QCoro::Task<std::optional<CustomerChoice>> showCustomerDialog(QWidget* context, AppContext& app,
                                                                     std::optional<Partner> current) {
    return CustomerDialog::show(context, app, std::move(current));
}

}  // namespace corvel
