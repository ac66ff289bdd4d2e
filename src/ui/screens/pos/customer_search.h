#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>

#include "core/json.h"
#include "data/models/partner.h"

class QObject;

namespace corvel {

// The customer dialog's list and search, without widgets. Searches may overlap (typing, then Enter): only the
// answer to the latest one is applied, so a slow older answer never replaces a newer list.
// The dialog is worked from the keyboard as well: Down leaves the search field for the list, the arrows move the
// highlight (Up from the first row goes back to the field), and Enter picks the highlighted customer, in the field
// too as long as the list answers the text typed there; a text changed since is searched instead.
class CustomerSearch {
public:
    static constexpr int kOpeningRows = 25;
    static constexpr int kDebounceMs = 350;

    // The opening list; the current customer's row, when it is among them, is highlighted.
    explicit CustomerSearch(const QList<Partner>& partners, std::optional<int64_t> current = std::nullopt);

    const QList<Partner>& list() const { return m_list; }
    bool busy() const { return m_busy; }
    const std::exception_ptr& error() const { return m_error; }

    // A search for the text starts: busy, no error; returns its ticket.
    uint64_t begin(const QString& query);
    // The answer of a search; false when a later search was started meanwhile (nothing changes then). A new list
    // highlights the current customer's row, or none.
    bool finish(uint64_t ticket, QList<Partner> partners);
    bool fail(uint64_t ticket, std::exception_ptr error);

    // The highlighted row, none while the keys are in the search field with no row chosen.
    std::optional<int> highlighted() const { return m_highlighted; }
    // A row highlighted by the arrows or the pointer; none, or a row out of the list, highlights none.
    void highlight(std::optional<int> row);
    // Where Down (step 1) or Up (step -1) leads from the field (none) or a row: the row to highlight, or none for
    // the field. From the field, Down enters the list at its highlighted row, else its first.
    std::optional<int> moved(std::optional<int> from, int step) const;
    enum class Enter { search, pick };
    // What Enter in the search field does with the text it holds.
    Enter enter(const QString& text) const;

    // The second line of a row: phone, e-mail, city and tax ID that are not empty, joined by " · ".
    static QString detailLine(const QObject* context, const Partner& partner);
    // The new customer's values: each field trimmed and left out when empty, then the company type.
    static Json newCustomerValues(const std::map<QString, QString>& fields, const QString& companyType);
    // The form's fields, in the order sent.
    static const QStringList& fieldKeys();

private:
    std::optional<int> rowOf(std::optional<int64_t> id) const;

    QList<Partner> m_list;
    std::optional<int64_t> m_current;
    std::optional<int> m_highlighted;
    QString m_answered;  // the text the list answers (the opening list: none typed)
    QString m_asked;     // the text of the latest search
    bool m_busy = false;
    std::exception_ptr m_error;
    uint64_t m_latest = 0;
};

}  // namespace corvel
