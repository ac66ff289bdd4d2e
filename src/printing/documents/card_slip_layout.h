/*
 * Declares the layout of a card slip: content builds the elements, and pdf wraps that same content
 * into a roll document, so either can be called alone and in any order.
 */
#pragma once

#include <QByteArray>
#include <optional>
#include <vector>

#include "printing/documents/document_parts.h"

namespace corvel {

// One copy (customer or merchant) of the slip of one card payment, on the receipt roll.
class CardSlipLayout {
public:
    // The builder, receipt, payment, template and company are kept by reference and must outlive
    // this object; the terminal logo is the one argument it stores as its own copy.
    CardSlipLayout(const PdfDocumentBuilder& builder, const ReceiptData& receipt, const ReceiptPayment& payment,
                   const PrintTemplate& tpl, const DocumentCompany& company, bool merchantCopy,
                   std::optional<QByteArray> terminalLogo)
        : m_parts(builder, tpl),
          m_b(builder),
          m_receipt(receipt),
          m_payment(payment),
          m_tpl(tpl),
          m_company(company),
          m_merchant(merchantCopy),
          m_terminalLogo(std::move(terminalLogo)) {}

    std::vector<ElementPtr> content() const;
    QByteArray pdf() const;

private:
    QString v(const QString& key) const;
    ElementPtr row(const QString& label, const QString& value) const;
    ElementPtr image(const std::optional<QByteArray>& bytes) const;

    DocumentParts m_parts;
    const PdfDocumentBuilder& m_b;
    const ReceiptData& m_receipt;
    const ReceiptPayment& m_payment;
    const PrintTemplate& m_tpl;
    const DocumentCompany& m_company;
    bool m_merchant;
    std::optional<QByteArray> m_terminalLogo;
};

}  // namespace corvel
