#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <exception>
#include <map>

#include "core/json.h"
#include "data/models/partner.h"

class QObject;

namespace corvel {

// The customer dialog's list and search, without widgets. Searches may overlap (typing, then Enter): only the
// answer to the latest one is applied, so a slow older answer never replaces a newer list.
class CustomerSearch {
public:
    static constexpr int kOpeningRows = 25;
    static constexpr int kDebounceMs = 350;

    explicit CustomerSearch(const QList<Partner>& partners) : m_list(partners.mid(0, kOpeningRows)) {}

    const QList<Partner>& list() const { return m_list; }
    bool busy() const { return m_busy; }
    const std::exception_ptr& error() const { return m_error; }

    // A search starts: busy, no error; returns its ticket.
    uint64_t begin();
    // The answer of a search; false when a later search was started meanwhile (nothing changes then).
    bool finish(uint64_t ticket, QList<Partner> partners);
    bool fail(uint64_t ticket, std::exception_ptr error);

    // The second line of a row: phone, e-mail, city and tax ID that are not empty, joined by " · ".
    static QString detailLine(const QObject* context, const Partner& partner);
    // The new customer's values: each field trimmed and left out when empty, then the company type.
    static Json newCustomerValues(const std::map<QString, QString>& fields, const QString& companyType);
    // The form's fields, in the order sent.
    static const QStringList& fieldKeys();

private:
    QList<Partner> m_list;
    bool m_busy = false;
    std::exception_ptr m_error;
    uint64_t m_latest = 0;
};

}  // namespace corvel
