#pragma once

#include <QByteArray>
#include <vector>

#include "printing/documents/document_parts.h"

namespace corvel {

// A receipt, pro-forma note, quotation or sale order on the receipt roll: one page that grows with its content.
class RollLayout {
public:
    RollLayout(const PdfDocumentBuilder& builder, const ReceiptData& receipt, const PrintTemplate& tpl,
               const DocumentCompany& company)
        : m_parts(builder, tpl), m_b(builder), m_receipt(receipt), m_tpl(tpl), m_company(company) {}

    std::vector<ElementPtr> content() const;
    ElementPtr table() const;
    QByteArray pdf() const;

private:
    QString productText(const ReceiptLine& line) const;
    void addLines(std::vector<ElementPtr>& out) const;

    DocumentParts m_parts;
    const PdfDocumentBuilder& m_b;
    const ReceiptData& m_receipt;
    const PrintTemplate& m_tpl;
    const DocumentCompany& m_company;
};

}  // namespace corvel
