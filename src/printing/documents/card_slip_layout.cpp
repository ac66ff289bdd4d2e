/*
 * Lays out one copy of a card payment slip as a column of elements and writes it as a roll PDF.
 * The content runs from logos and shop name through the card details to the amount and the closing
 * note, with separators between the groups. Details come from the card data kept with the payment,
 * and those without a value take up no line. The customer and merchant copies differ in two texts,
 * the copy's heading and the closing note.
 */
#include "printing/documents/card_slip_layout.h"

#include <cmath>

#include "core/fmt.h"
#include "printing/layout/column_box.h"
#include "printing/layout/image_block.h"
#include "printing/layout/page_plan.h"
#include "printing/layout/row_box.h"
#include "printing/layout/spacer.h"
#include "printing/print_template.h"
#include "printing/records/receipt_data.h"

namespace corvel {

// Trimming makes a value of blanks count as absent in the emptiness checks below.
QString CardSlipLayout::v(const QString& key) const {
    return m_payment.cardValue(key).trimmed();
}

// Gives null for an empty value, so the result must go through add in content, which drops nulls.
// The label keeps its natural width and the value gets the rest of the line, set against the end
// side.
ElementPtr CardSlipLayout::row(const QString& label, const QString& value) const {
    if (value.isEmpty()) {
        return nullptr;
    }
    const TextStyle st = m_b.s(m_tpl);
    return std::make_shared<RowBox>(std::vector<RowBox::Item>{RowBox::natural(m_b.pdfText(label, st)),
                                                              RowBox::flex(m_b.pdfText(value, st, m_parts.endSide()))},
                                    m_b.direction(), 4, RowBox::VAlign::baseline);
}

ElementPtr CardSlipLayout::image(const std::optional<QByteArray>& bytes) const {
    if (!bytes || bytes->isEmpty()) {
        return nullptr;
    }
    QImage img = PdfDocumentBuilder::readImage(*bytes);
    if (img.isNull()) {
        return nullptr;
    }
    // The width is 42 % of the printable width, so each of two logos fits in its half of the row:
    // with 72 mm printable, about 30 mm in a 36 mm half.
    return std::make_shared<ImageBlock>(std::move(img), 0.42 * m_parts.printableWidth(), 16 * PagePlan::pointsPerMm,
                                        Qt::AlignHCenter, true);
}

std::vector<ElementPtr> CardSlipLayout::content() const {
    std::vector<ElementPtr> out;
    // For elements that may be null; those certain to exist are pushed to out directly.
    auto add = [&out](ElementPtr e) {
        if (e) {
            out.push_back(std::move(e));
        }
    };
    std::vector<ElementPtr> logos;
    if (m_tpl.showLogo) {
        if (ElementPtr e = image(m_company.logo)) {
            logos.push_back(e);
        }
    }
    // The terminal's logo does not depend on showLogo, which governs the company's logo alone.
    if (ElementPtr e = image(m_terminalLogo)) {
        logos.push_back(e);
    }
    if (logos.size() == 1) {
        out.push_back(logos.front());
    } else if (logos.size() == 2) {
        // Equal space around the two images: each sits centred in half of the width.
        out.push_back(
            std::make_shared<RowBox>(std::vector<RowBox::Item>{RowBox::flex(logos[0]), RowBox::flex(logos[1])},
                                     m_b.direction(), 0, RowBox::VAlign::centre));
    }
    if (!logos.empty()) {
        out.push_back(DocumentParts::space(3));
    }
    out.push_back(m_parts.centred(m_company.name, true, 1.15));
    if (!v(QStringLiteral("pos_name")).isEmpty()) {
        out.push_back(m_parts.centred(v(QStringLiteral("pos_name"))));
    }
    out.push_back(DocumentParts::separator());
    out.push_back(
        m_b.pdfText(m_b.t(QStringLiteral("slip.title")), m_b.style(m_tpl.titleFontSize, true), Qt::AlignHCenter));
    out.push_back(m_parts.centred(
        m_b.t(m_merchant ? QStringLiteral("slip.merchant_copy") : QStringLiteral("slip.customer_copy")), true, 1.1));
    if (m_receipt.reprint) {
        out.push_back(m_parts.centred(m_b.t(QStringLiteral("doc.duplicate")), true));
    }
    out.push_back(DocumentParts::separator());
    add(row(m_b.t(QStringLiteral("slip.method")), m_payment.name));
    const QString date = v(QStringLiteral("transaction_date"));
    // The date in the card data wins; the receipt's own date stands in when there is none.
    add(row(m_b.t(QStringLiteral("slip.date")), date.isEmpty() ? Fmt::dateTime(m_receipt.date) : date));
    add(row(m_b.t(QStringLiteral("slip.merchant")), v(QStringLiteral("pos_code"))));
    add(row(m_b.t(QStringLiteral("slip.terminal")), v(QStringLiteral("terminal_id"))));
    const QString network = v(QStringLiteral("network"));
    const QString pan = v(QStringLiteral("masked_pan"));
    QStringList card;
    if (!network.isEmpty()) {
        card << network;
    }
    // Some card data may hold the same text in both fields, which is then printed once. With both
    // empty the joined text is empty and the row is dropped.
    if (!pan.isEmpty() && pan != network) {
        card << pan;
    }
    add(row(m_b.t(QStringLiteral("slip.card")), card.join(QStringLiteral("  "))));
    add(row(m_b.t(QStringLiteral("slip.auth")), v(QStringLiteral("authorisation_code"))));
    add(row(m_b.t(QStringLiteral("slip.stan")), v(QStringLiteral("stan"))));
    add(row(m_b.t(QStringLiteral("slip.transaction")), v(QStringLiteral("transaction_id"))));
    add(row(m_b.t(QStringLiteral("doc.reference")), m_receipt.reference));
    out.push_back(DocumentParts::separator());
    // The sign picks the wording and is then removed from the figure: -25 prints as a refund of
    // 25, and zero counts as a debit.
    const double amount = m_payment.amount;
    out.push_back(
        m_parts.centred(m_b.t(amount >= 0 ? QStringLiteral("slip.debit") : QStringLiteral("slip.refund")), true));
    out.push_back(m_b.pdfText(m_b.money(m_receipt, std::abs(amount)), m_b.style(m_tpl.titleFontSize * 1.4, true),
                              Qt::AlignHCenter));
    out.push_back(m_parts.centred(m_b.t(QStringLiteral("slip.approved")), true));
    out.push_back(DocumentParts::separator());
    out.push_back(m_parts.centred(
        m_b.t(m_merchant ? QStringLiteral("slip.keep_merchant") : QStringLiteral("slip.keep_customer")), false, 0.9));
    return out;
}

QByteArray CardSlipLayout::pdf() const {
    return m_parts.rollPdf(content(), m_receipt.reference + QStringLiteral(" card"), m_company.name);
}

}  // namespace corvel
