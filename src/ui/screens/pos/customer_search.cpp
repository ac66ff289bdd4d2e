/*
 * Keeps the customer list, its highlight and the state of the latest search, apart from the
 * dialog's widgets. Each begin hands out a higher ticket, and finish or fail changes anything only
 * with the newest one. The text asked for becomes the text answered only on success, which is how
 * enter knows whether the list fits what is typed.
 */
#include "ui/screens/pos/customer_search.h"

#include <QStringList>
#include <algorithm>

#include "core/fmt.h"
#include "l10n/tr_context.h"

namespace corvel {

// Takes at most the first 25 partners. A current customer further down is not highlighted. rowOf
// reads m_list and m_current, so both must stay declared before m_highlighted.
CustomerSearch::CustomerSearch(const QList<Partner>& partners, std::optional<int64_t> current)
    : m_list(partners.mid(0, kOpeningRows)), m_current(current), m_highlighted(rowOf(current)) {}

// Raising the counter makes all earlier tickets stale: after tickets 1 and 2, an answer to 1 is
// dropped even if it arrives last.
uint64_t CustomerSearch::begin(const QString& query) {
    m_busy = true;
    m_error = nullptr;
    m_asked = query.trimmed();
    return ++m_latest;
}

bool CustomerSearch::finish(uint64_t ticket, QList<Partner> partners) {
    if (ticket != m_latest) {
        return false;
    }
    m_list = std::move(partners);
    m_answered = m_asked;
    // Looked up after the list is replaced, since row numbers of the old list mean nothing in the
    // new one.
    m_highlighted = rowOf(m_current);
    m_busy = false;
    return true;
}

std::optional<int> CustomerSearch::rowOf(std::optional<int64_t> id) const {
    if (!id) {
        return std::nullopt;
    }
    for (int row = 0; row < m_list.size(); ++row) {
        if (m_list[row].id() == *id) {
            return row;
        }
    }
    return std::nullopt;
}

void CustomerSearch::highlight(std::optional<int> row) {
    m_highlighted = row && *row >= 0 && *row < m_list.size() ? row : std::nullopt;
}

// In a list of 5, Down from row 4 stays at 4 and Up from row 0 gives none, meaning the field.
std::optional<int> CustomerSearch::moved(std::optional<int> from, int step) const {
    const int count = static_cast<int>(m_list.size());
    if (count == 0) {
        return std::nullopt;
    }
    if (!from) {
        return step > 0 ? std::optional<int>(m_highlighted.value_or(0)) : std::nullopt;
    }
    const int to = *from + step;
    if (to < 0) {
        return std::nullopt;
    }
    return std::min(to, count - 1);
}

CustomerSearch::Enter CustomerSearch::enter(const QString& text) const {
    // A list that answers another text (typed since, or still being searched) would pick someone the cashier has
    // not seen for that text.
    return m_highlighted && !m_busy && text.trimmed() == m_answered ? Enter::pick : Enter::search;
}

// The old list, its highlight and m_answered stay, so Enter still compares with the text that list
// answers.
bool CustomerSearch::fail(uint64_t ticket, std::exception_ptr error) {
    if (ticket != m_latest) {
        return false;
    }
    m_error = std::move(error);
    m_busy = false;
    return true;
}

QString CustomerSearch::detailLine(const QObject* context, const Partner& partner) {
    QString line = Fmt::joined({partner.phone(), partner.email(), partner.city()}, QStringLiteral(" · "));
    if (!partner.vat().isEmpty()) {
        // The separator is added only after other details, so a partner with just a tax ID gets no
        // leading dot.
        if (!line.isEmpty()) {
            line += QStringLiteral(" · ");
        }
        line += TrContext::tr(context, QStringLiteral("doc.vat")) + QStringLiteral(": ") + Fmt::isolated(partner.vat());
    }
    return line;
}

const QStringList& CustomerSearch::fieldKeys() {
    static const QStringList keys{QStringLiteral("name"),   QStringLiteral("phone"), QStringLiteral("email"),
                                  QStringLiteral("street"), QStringLiteral("city"),  QStringLiteral("zip"),
                                  QStringLiteral("vat")};
    return keys;
}

// Only keys listed in fieldKeys are sent; other entries are ignored. A field of spaces counts as
// empty, while company_type is set even when empty.
Json CustomerSearch::newCustomerValues(const std::map<QString, QString>& fields, const QString& companyType) {
    Json values = Json::object();
    for (const QString& key : fieldKeys()) {
        const auto found = fields.find(key);
        const QString text = found == fields.end() ? QString() : found->second.trimmed();
        if (!text.isEmpty()) {
            values[key.toStdString()] = text.toStdString();
        }
    }
    values["company_type"] = companyType.toStdString();
    return values;
}

}  // namespace corvel
