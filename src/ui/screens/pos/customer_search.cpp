#include "ui/screens/pos/customer_search.h"

#include <QStringList>

#include "core/fmt.h"
#include "l10n/tr_context.h"

namespace corvel {

uint64_t CustomerSearch::begin() {
    m_busy = true;
    m_error = nullptr;
    return ++m_latest;
}

bool CustomerSearch::finish(uint64_t ticket, QList<Partner> partners) {
    if (ticket != m_latest) {
        return false;
    }
    m_list = std::move(partners);
    m_busy = false;
    return true;
}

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
