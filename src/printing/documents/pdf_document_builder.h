#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <map>
#include <optional>

#include "core/json.h"
#include "l10n/s.h"
#include "printing/documents/document_company.h"
#include "printing/documents/pdf_font_data.h"
#include "printing/layout/layout_element.h"
#include "printing/layout/text_style.h"

namespace corvel {

struct PrintTemplate;
struct ReceiptData;
struct ReceiptPayment;

using ProductImages = std::map<int64_t, QByteArray>;

// Lays out every document of the workstation (receipts and invoices on a roll or on pages, card slips, session
// reports) as PDF, and gives the label layout its text routines. One builder serves one document, one
// receipt's card slips or one label job.
class PdfDocumentBuilder {
public:
    struct Theme {
        QStringList baseFamilies;  // base font first, then the fallbacks
        QString latin;
        QString arabic;
    };

    PdfDocumentBuilder(bool showTaxes, PdfFontData fonts, Translate translate, QString lang);

    bool showTaxes() const { return m_showTaxes; }
    const QString& lang() const { return m_lang; }
    bool rtl() const { return m_lang == QLatin1String("ar"); }
    Qt::LayoutDirection direction() const { return rtl() ? Qt::RightToLeft : Qt::LeftToRight; }
    QString t(const QString& key) const;

    // Registers the document fonts and sets the Arabic fonts; every build starts here.
    const Theme& fontTheme();
    bool hasTheme() const { return m_theme.has_value(); }

    TextStyle arabicStyle(const TextStyle& style) const;
    // The style of a text without Arabic letters: the Latin font first, so that in an Arabic document such a
    // line keeps the Latin font's line height instead of the much taller one of the Arabic font (the glyphs
    // are the Latin font's in either order).
    TextStyle latinStyle(const TextStyle& style) const;
    TextStyle style(double size, bool bold = false) const;
    TextStyle s(const PrintTemplate& tpl, bool bold = false, double scale = 1) const;
    QString money(const ReceiptData& receipt, double amount) const;

    // The one routine every document text goes through: Arabic in its own font and direction, a line mixing
    // Arabic and Latin words cut into runs of one direction each. align is absolute (left, right or centre).
    ElementPtr pdfText(const QString& text, const TextStyle& style, std::optional<Qt::Alignment> align = {},
                       int maxLines = 0) const;
    ElementPtr text(const QString& text, int maxLines, const TextStyle& style) const;

    static bool hasArabic(const QString& text);
    static bool hasLatinLetter(const QString& text);

    // by reference on purpose: never suspends, so its arguments are read before the caller's wait ends.
    QCoro::Task<QByteArray> build(const ReceiptData& receipt, const PrintTemplate& tpl, const DocumentCompany& company,
                                  const ProductImages& images);
    // by reference on purpose: never suspends, so its arguments are read before the caller's wait ends.
    QCoro::Task<QByteArray> buildCardSlip(const ReceiptData& receipt, const ReceiptPayment& payment,
                                          const PrintTemplate& tpl, const DocumentCompany& company, bool merchantCopy,
                                          std::optional<QByteArray> terminalLogo);
    // by reference on purpose: never suspends, so its arguments are read before the caller's wait ends.
    QCoro::Task<QByteArray> buildSessionReport(const Json& report, const PrintTemplate& tpl,
                                               const DocumentCompany& company);

    // Synchronous forms of the three builds (the PDF writer itself is synchronous); they raise PDF_FAILED.
    QByteArray buildNow(const ReceiptData& receipt, const PrintTemplate& tpl, const DocumentCompany& company,
                        const ProductImages& images);
    QByteArray buildCardSlipNow(const ReceiptData& receipt, const ReceiptPayment& payment, const PrintTemplate& tpl,
                                const DocumentCompany& company, bool merchantCopy,
                                const std::optional<QByteArray>& terminalLogo);
    QByteArray buildSessionReportNow(const Json& report, const PrintTemplate& tpl, const DocumentCompany& company);

    static QImage readImage(const QByteArray& bytes);

private:
    enum class RunClass { latin, arabic };

    bool m_showTaxes;
    PdfFontData m_fonts;
    Translate m_translate;
    QString m_lang;
    std::optional<Theme> m_theme;
    std::optional<QString> m_arabicFont;
    std::optional<QString> m_arabicBoldFont;
};

}  // namespace corvel
