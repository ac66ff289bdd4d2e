/*
 * Supplies the pieces that document layouts share: titles, company lines, logo, loyalty and
 * rounding rows, number texts, roll rows and barcodes. The template and the builder given to the
 * object steer wording, sizes and reading direction, and its methods change no state. Several
 * element methods answer null, and some row methods an empty result, when there is nothing to
 * show, so callers must check before adding. On rolls, barcodes are laid out again on the
 * printer's dot grid, which starts from rollDot.
 */
#include "printing/documents/document_parts.h"

#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

#include "core/float_round.h"
#include "core/fmt.h"
#include "printing/layout/column_box.h"
#include "printing/layout/image_block.h"
#include "printing/layout/row_box.h"
#include "printing/layout/rule_band.h"
#include "printing/layout/run_row.h"
#include "printing/layout/spacer.h"
#include "printing/pdf_page_renderer.h"
#include "printing/print_template.h"
#include "printing/records/receipt_data.h"
#include "printing/records/sale_figures.h"

namespace corvel {

namespace {

// Receipt printer heads lay 8 dots a millimetre (203 dpi), whatever raster the page is squeezed into.
constexpr double kHeadDotsPerMm = 8;

}  // namespace

// Matches word stems anywhere in the text, whatever the case, so "Facture", "facturation" and
// "INVOICE no. 3" all count.
bool DocumentParts::looksLikeInvoice(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("factur|invoice|فاتور"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

// Drops what stands before the first digit and keeps the rest: "Order 00001-001-0001" becomes
// "00001-001-0001". A reference without digits gives an empty text, and so no barcode.
QString DocumentParts::barcodeText(const QString& reference) {
    static const QRegularExpression leadingNonDigits(QStringLiteral("^\\D+"));
    QString code = reference;
    code.remove(leadingNonDigits);
    return code;
}

QString DocumentParts::documentTitle(const ReceiptData& receipt) const {
    const auto [kind, number] = titleParts(receipt);
    return number.isEmpty() ? kind : kind + QLatin1Char(' ') + number;
}

ElementPtr DocumentParts::titleBlock(const ReceiptData& receipt, const TextStyle& style, Qt::Alignment align) const {
    const auto [kind, number] = titleParts(receipt);
    if (number.isEmpty()) {
        return m_b.pdfText(kind, style, align);
    }
    // Title and number are separate runs so that the title may wrap between words while the number
    // stays in one piece. The gap follows the font: 3 points at size 10.
    std::vector<ElementPtr> runs{m_b.pdfText(kind, style.withWholeWords(), align),
                                 m_b.pdfText(number, style.unwrapped(), align)};
    return std::make_shared<RunRow>(std::move(runs), m_b.direction(), 0.3 * style.size, align);
}

// The order of the tests decides the title. Proforma, quotation and sale order go by kind alone; a
// provisional receipt comes next, ahead of the invoice test, so with the offline notice on it is
// not titled as an invoice. An official invoice on a roll passes on to the custom or receipt
// title.
std::pair<QString, QString> DocumentParts::titleParts(const ReceiptData& receipt) const {
    const QString kind = receipt.kind;
    if (kind == QLatin1String(ReceiptData::kProforma)) {
        return {m_b.t(QStringLiteral("doc.title_proforma")), QString()};
    }
    if (kind == QLatin1String(ReceiptData::kQuotation)) {
        return {m_b.t(QStringLiteral("doc.title_quotation")), receipt.reference};
    }
    if (kind == QLatin1String(ReceiptData::kSaleOrder)) {
        return {m_b.t(QStringLiteral("doc.title_sale_order")), receipt.reference};
    }
    if (receipt.provisional && m_tpl.showOfflineNotice) {
        return {m_b.t(QStringLiteral("doc.title_provisional")), QString()};
    }
    if (receipt.isOfficialInvoice() && !m_tpl.isRoll()) {
        return {m_b.t(QStringLiteral("doc.title_invoice")), receipt.invoiceName.value_or(QString())};
    }
    // A custom title that mentions an invoice is passed over for the standard one, since the
    // invoice title on a page has been dealt with above.
    const QString custom = m_tpl.title.trimmed();
    if (!custom.isEmpty() && !looksLikeInvoice(custom)) {
        return {custom, QString()};
    }
    return {m_b.t(m_tpl.isRoll() ? QStringLiteral("doc.title_receipt") : QStringLiteral("doc.title_sale_receipt")),
            QString()};
}

std::vector<QString> DocumentParts::companyLines(const DocumentCompany& company, bool legalNumbers) const {
    std::vector<QString> lines;
    if (!m_tpl.showCompanyDetails) {
        return lines;
    }
    for (const QString& line : company.addressLines) {
        lines.push_back(line);
    }
    if (!company.phone.isEmpty()) {
        lines.push_back(m_b.t(QStringLiteral("doc.phone")) + QStringLiteral(": ") + company.phone);
    }
    if (!company.email.isEmpty()) {
        lines.push_back(company.email);
    }
    // The VAT and registry numbers come last, so leaving here keeps the address, phone and email.
    if (!legalNumbers) {
        return lines;
    }
    if (!company.vat.isEmpty()) {
        lines.push_back(m_b.t(QStringLiteral("doc.vat")) + QStringLiteral(": ") + company.vat);
    }
    if (!company.registry.isEmpty()) {
        lines.push_back(m_b.t(QStringLiteral("doc.registry")) + QStringLiteral(": ") + company.registry);
    }
    return lines;
}

Qt::Alignment DocumentParts::align(const QString& logoAlign) const {
    // Left and right mean the start and end of the reading direction, so they swap in
    // right-to-left languages. Other values centre the logo.
    if (logoAlign == QLatin1String("left")) {
        return m_b.rtl() ? Qt::AlignRight : Qt::AlignLeft;
    }
    if (logoAlign == QLatin1String("right")) {
        return m_b.rtl() ? Qt::AlignLeft : Qt::AlignRight;
    }
    return Qt::AlignHCenter;
}

ElementPtr DocumentParts::logo(const DocumentCompany& company) const {
    if (!m_tpl.showLogo || !company.logo || company.logo->isEmpty()) {
        return nullptr;
    }
    QImage image = PdfDocumentBuilder::readImage(*company.logo);
    if (image.isNull()) {
        return nullptr;
    }
    return std::make_shared<ImageBlock>(std::move(image), m_tpl.logoWidthMm * 72.0 / 25.4, 0, align(m_tpl.logoAlign));
}

std::vector<std::pair<QString, QString>> DocumentParts::loyaltyRows(const ReceiptData& receipt) const {
    std::vector<std::pair<QString, QString>> rows;
    if (!receipt.loyalty || !receipt.loyalty->is_object()) {
        return rows;
    }
    const Json& loyalty = *receipt.loyalty;
    QString pointName;
    if (auto it = loyalty.find("point_name"); it != loyalty.end()) {
        if (!it->is_string()) {
            throw std::runtime_error("loyalty point_name is not text");
        }
        pointName = QString::fromStdString(it->get<std::string>());
    }
    // A missing key counts as zero, but one of the wrong type raises an error instead of printing
    // a false figure. With 5 won, nothing spent or returned and a balance of 20, two rows result:
    // movements need a positive value, while the balance is shown even at zero.
    auto number = [&](const char* key) {
        auto it = loyalty.find(key);
        if (it == loyalty.end()) {
            return 0.0;
        }
        if (!it->is_number()) {
            throw std::runtime_error(std::string("loyalty ") + key + " is not a number");
        }
        return it->get<double>();
    };
    auto shown = [&](double value) { return Fmt::qty(floatRound(value, 0.01), m_b.lang()); };
    const QString suffix = QStringLiteral(" (") + pointName + QLatin1Char(')');
    const double won = number("won");
    const double spent = number("spent");
    const double returned = number("returned");
    const double balance = number("balance");
    if (won > 0) {
        rows.emplace_back(m_b.t(QStringLiteral("doc.loyalty_won")) + suffix, QLatin1Char('+') + shown(won));
    }
    if (spent > 0) {
        rows.emplace_back(m_b.t(QStringLiteral("doc.loyalty_spent")) + suffix, QLatin1Char('-') + shown(spent));
    }
    if (returned > 0) {
        rows.emplace_back(m_b.t(QStringLiteral("doc.loyalty_returned")) + suffix, QLatin1Char('-') + shown(returned));
    }
    rows.emplace_back(m_b.t(QStringLiteral("doc.loyalty_balance")) + suffix, shown(balance));
    return rows;
}

std::optional<RoundingRows> DocumentParts::roundingRows(const ReceiptData& receipt,
                                                        const DocumentCompany& company) const {
    if (!receipt.isSale() || receipt.payments.empty()) {
        return std::nullopt;
    }
    // One payment by a rounded method is enough, even when the sale is split over several. An
    // empty list rules the rounding out, while an unset one skips this check and leaves the
    // decision to the figures.
    if (company.cashRoundedMethods &&
        std::none_of(receipt.payments.begin(), receipt.payments.end(), [&company](const ReceiptPayment& payment) {
            return company.cashRoundedMethods->contains(payment.name);
        })) {
        return std::nullopt;
    }
    const SaleFigures figures = SaleFigures::of(receipt);
    if (!figures.rounded()) {
        return std::nullopt;
    }
    return RoundingRows{m_b.t(QStringLiteral("pos.rounding")), m_b.money(receipt, figures.rounding),
                        m_b.t(QStringLiteral("pay.due")), m_b.money(receipt, figures.due())};
}

bool DocumentParts::showsChange(const ReceiptData& receipt) {
    return receipt.currency.compare(receipt.change, 0) > 0;
}

double DocumentParts::unitPrice(const ReceiptLine& line) const {
    if (m_b.showTaxes()) {
        return line.priceUnit;
    }
    // With taxes hidden, the tax-included price before discount is worked back from the line
    // total: 40.95 for 1 unit at 10 % off gives 40.95 / 1 / 0.9 = 45.5. A zero quantity or a full
    // discount would divide by zero, so those lines use the stored price.
    if (line.qty != 0 && line.discount < 100) {
        return line.subtotalIncl / line.qty / (1 - line.discount / 100);
    }
    return line.priceUnit;
}

QString DocumentParts::plain(const ReceiptData& receipt, double amount) const {
    return Fmt::number(m_b.lang(), amount, receipt.currency.decimalPlaces);
}

QString DocumentParts::percent(double discount) const {
    return Fmt::number(m_b.lang(), discount, 2);
}

QString DocumentParts::qty(double quantity) const {
    return Fmt::qty(quantity, m_b.lang());
}

PageMargins DocumentParts::margins() const {
    const double mm = PagePlan::pointsPerMm;
    return {m_tpl.marginTopMm * mm, m_tpl.marginRightMm * mm, m_tpl.marginBottomMm * mm, m_tpl.marginLeftMm * mm};
}

double DocumentParts::printableWidth() const {
    return (m_tpl.paperWidthMm - m_tpl.marginLeftMm - m_tpl.marginRightMm) * PagePlan::pointsPerMm;
}

QByteArray DocumentParts::rollPdf(std::vector<ElementPtr> elements, const QString& title, const QString& author) const {
    return PagePlan::roll(m_tpl.paperWidthMm * PagePlan::pointsPerMm, margins(),
                          std::make_shared<ColumnBox>(std::move(elements)))
        .write(title, author);
}

ElementPtr DocumentParts::separator() {
    return std::make_shared<RuleBand>(0.5, 1, Qt::black, 3, 3);
}

ElementPtr DocumentParts::space(double points) {
    return std::make_shared<Spacer>(points);
}

ElementPtr DocumentParts::rollRow(const QString& label, const QString& value, bool bold, double scale,
                                  bool centreVertically) const {
    const TextStyle st = m_b.s(m_tpl, bold, scale);
    // The value keeps its natural width at the end side and the label takes what is left, the
    // reverse of the rows on a card slip.
    return std::make_shared<RowBox>(std::vector<RowBox::Item>{RowBox::flex(m_b.pdfText(label, st)),
                                                              RowBox::natural(m_b.pdfText(value, st, endSide()))},
                                    m_b.direction(), 4,
                                    centreVertically ? RowBox::VAlign::centre : RowBox::VAlign::baseline);
}

ElementPtr DocumentParts::referenceBarcode(const QString& reference, double width, double height,
                                           Qt::Alignment align) const {
    const QString code = barcodeText(reference);
    if (code.isEmpty()) {
        return nullptr;
    }
    std::shared_ptr<BarcodeBlock> bars;
    try {
        bars = std::make_shared<BarcodeBlock>(Symbology::code128, code, width, height, align);
    } catch (const std::runtime_error&) {
        return nullptr;  // a reference Code 128 cannot carry: the document prints without the barcode
    }
    if (m_tpl.isRoll()) {
        bars = rollCode(*bars, width);
    }
    auto caption = m_b.pdfText(code, m_b.style(m_tpl.fontSize * 0.8), align);
    return std::make_shared<ColumnBox>(std::vector<ElementPtr>{bars, caption});
}

// Width of one raster dot in points. The paper width is brought to whole points first, as in
// rollCode, so that dividing one by the other counts the dots across the same page.
double DocumentParts::rollDot() const {
    return PdfPageRenderer::pixelWidth(PagePlan::wholePoints(m_tpl.paperWidthMm * PagePlan::pointsPerMm),
                                       m_tpl.rasterDotsPerInch());
}

// Redraws a symbol with modules a whole number of dots wide, as a fraction would make bars of
// uneven width on the raster. It starts from the size that suits the requested width, with QR
// codes held to 85 % of the printable width. Below two dots a module, it tries to reach two by
// using more of the paper.
std::shared_ptr<BarcodeBlock> DocumentParts::rollCode(const BarcodeBlock& symbol, double width) const {
    constexpr int least = 2;
    const double dot = rollDot();
    const bool qr = symbol.symbology() == Symbology::qr;
    int dots = symbol.moduleDotsFor(width, dot, qr, 1);
    if (qr) {
        dots = std::min(dots, symbol.moduleDotsFor(0.85 * printableWidth(), dot, false, 1));
    }
    if (dots < least) {
        const double paperDots = PagePlan::wholePoints(m_tpl.paperWidthMm * PagePlan::pointsPerMm) / dot;
        // The head is narrower than the roll (48 mm of dots on a 58 mm roll), and the paper beside it stays
        // blank: the quiet zones may reach past the raster's edges as long as the bars are on it.
        const double blank = std::max(0.0, m_tpl.paperWidthMm * kHeadDotsPerMm - m_tpl.printerDots) / 2;
        // Take a 58 mm roll with 384 printer dots: 58 * 8 = 464, which leaves 40 blank dots on
        // each side. If the raster is also 384 dots wide, bars of 180 modules need 360 and fit,
        // and 200 modules with quiet zones need 400, within 384 + 80. The tiny margin absorbs
        // floating-point error at an exact fit.
        if (symbol.barModules() * least <= paperDots + 1e-9 &&
            symbol.moduleCount() * least <= paperDots + 2 * blank + 1e-9) {
            dots = least;
        } else {
            const int paper =
                symbol.moduleDotsFor(PagePlan::wholePoints(m_tpl.paperWidthMm * PagePlan::pointsPerMm), dot, false, 1);
            // When two dots do not fit, the module takes what the full paper width allows, capped
            // at two.
            dots = std::min(least, paper);
        }
    }
    // The height comes from the requested width, so changing the module size here does not alter
    // it.
    return symbol.onDots(dot, dots, symbol.heightFor(width));
}

ElementPtr DocumentParts::centred(const QString& text, bool bold, double scale) const {
    return m_b.pdfText(text, m_b.s(m_tpl, bold, scale), Qt::AlignHCenter);
}

}  // namespace corvel
