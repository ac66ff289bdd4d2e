#pragma once

#include <QByteArray>
#include <vector>

#include "printing/documents/document_parts.h"

namespace corvel {

// A receipt, invoice, pro-forma note, quotation or sale order on A4 or A5 sheets: a body that flows over as
// many pages as it needs, a small header from page 2 and a footer with "k/N" on every page.
class PageLayout {
public:
    PageLayout(const PdfDocumentBuilder& builder, const ReceiptData& receipt, const PrintTemplate& tpl,
               const DocumentCompany& company, const ProductImages& images)
        : m_parts(builder, tpl), m_b(builder), m_receipt(receipt), m_tpl(tpl), m_company(company), m_images(images) {}

    std::vector<ElementPtr> pageContent() const;
    ElementPtr smallHeader() const;
    ElementPtr pageFooter(int page, int pageCount) const;
    ElementPtr totalRow(const QString& label, const QString& value, bool bold = false, double scale = 1) const;
    QByteArray pdf() const;

private:
    ElementPtr headerBlock() const;
    ElementPtr customerBox() const;
    ElementPtr lineTable() const;
    ElementPtr totalsBlock() const;
    ElementPtr taxTable() const;
    ElementPtr codesRow() const;
    ElementPtr closingLine() const;
    ElementPtr thinRule() const;

    DocumentParts m_parts;
    const PdfDocumentBuilder& m_b;
    const ReceiptData& m_receipt;
    const PrintTemplate& m_tpl;
    const DocumentCompany& m_company;
    const ProductImages& m_images;
};

}  // namespace corvel
