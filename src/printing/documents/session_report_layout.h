#pragma once

#include <QByteArray>
#include <vector>

#include "core/currency_info.h"
#include "core/json.h"
#include "printing/documents/document_parts.h"

namespace corvel {

// The X report (session in progress) or Z report (session closed) of a session, on the receipt roll, from the
// server's session report or the one the workstation computes from its own journal.
class SessionReportLayout {
public:
    // Throws std::runtime_error for a report it cannot read (no currency, a list that is not a list...).
    SessionReportLayout(const PdfDocumentBuilder& builder, const Json& report, const PrintTemplate& tpl,
                        const DocumentCompany& company);

    std::vector<ElementPtr> content() const;
    QByteArray pdf() const;

private:
    QString amount(const Json& value) const;
    QString date(const char* key) const;
    QString text(const char* key) const;
    double number(const Json& map, const char* key) const;
    const Json* list(const Json& map, const char* key) const;
    ElementPtr heading(const QString& key) const;
    ElementPtr productTable(const Json& entries) const;

    DocumentParts m_parts;
    const PdfDocumentBuilder& m_b;
    const Json& m_report;
    const PrintTemplate& m_tpl;
    const DocumentCompany& m_company;
    CurrencyInfo m_currency;
};

}  // namespace corvel
