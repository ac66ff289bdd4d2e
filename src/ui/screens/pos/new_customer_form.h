#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <map>
#include <memory>
#include <optional>

#include "data/models/partner.h"
#include "ui/controls/dialog_card.h"

class QLineEdit;
class QPushButton;

namespace corvel {

class AppContext;
class ErrorBanner;

// The new-customer form: person or company, seven fields, created on the server by the application controller.
class NewCustomerForm : public DialogCard {
    Q_OBJECT
public:
    explicit NewCustomerForm(AppContext& app, QWidget* parent = nullptr);

    // Opens the form over context; the customer created, or none when cancelled.
    static QCoro::Task<std::optional<Partner>> show(QWidget* context, AppContext& app);

    QLineEdit* field(const QString& key) const { return m_fields.at(key); }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* companyButton() const { return m_company; }
    ErrorBanner* banner() const { return m_banner; }
    void save();

private:
    void setBusy(bool busy);

    AppContext& m_app;
    QString m_companyType = QStringLiteral("person");
    std::map<QString, QLineEdit*> m_fields;
    QPushButton* m_person;
    QPushButton* m_company;
    ErrorBanner* m_banner;
    QPushButton* m_save;
    bool m_busy = false;
    // The customer's own key, given once: every try of this form sends it, so that a try whose answer was lost and the
    // next one make one customer.
    QString m_uuid;

public:
    std::shared_ptr<std::optional<Partner>> result = std::make_shared<std::optional<Partner>>();
};

}  // namespace corvel
