/*
 * Turns receipts and session reports into PDFs and hands them to the print queue. Each printing
 * method takes a queue watch before its first wait, reads a template from the store, lays the
 * document out with the shared fonts and the company block, and submits the PDF while the watch
 * still shows the queue open. Fonts and their folder are process-wide and share one mutex.
 * Coroutine parameters are taken by value so they outlive the caller's variables across the waits.
 */
#include "printing/document_service.h"

#include <qcoro/qcorofuture.h>
#include <QMutex>
#include <optional>

#include "core/app_exception.h"
#include "data/models/pos_bootstrap.h"
#include "data/store/sqlite_store.h"
#include "printing/documents/pdf_document_builder.h"
#include "printing/printer_service.h"

namespace corvel {

namespace {

// Guards both the fonts and the folder below; hold it while using either reference. It is not
// recursive, so code under it must not call loadFonts or setFontFolder.
QMutex& fontMutex() {
    static QMutex mutex;
    return mutex;
}

std::optional<PdfFontData>& loadedFonts() {
    static std::optional<PdfFontData> fonts;
    return fonts;
}

QString& fontFolder() {
    static QString folder;
    return folder;
}

}  // namespace

QCoro::Task<PrintTemplate> DocumentService::templateFor(int64_t configId, QString docType) {
    std::optional<Json> stored = co_await m_store.getTemplate(configId, docType);
    if (!stored || !stored->is_object()) {
        co_return PrintTemplate::defaults(docType);
    }
    Json copy = *stored;
    // The stored JSON may carry another type or none. Writing the requested one keeps the template
    // in step with the key it was read by, which is also the key saveTemplate uses.
    copy["doc_type"] = docType.toStdString();
    co_return PrintTemplate::fromJson(copy);
}

QCoro::Task<void> DocumentService::saveTemplate(int64_t configId, PrintTemplate tpl) {
    co_await m_store.saveTemplate(configId, tpl.docType, tpl.toJson());
}

void DocumentService::setFontFolder(const QString& folder) {
    QMutexLocker lock(&fontMutex());
    if (fontFolder() != folder) {
        fontFolder() = folder;
        loadedFonts().reset();
    }
}

// The lock stays held while the files are read, so two threads asking at once cause one load. The
// result is a copy, which stays valid even if setFontFolder then drops the shared fonts.
PdfFontData DocumentService::loadFonts() {
    QMutexLocker lock(&fontMutex());
    if (!loadedFonts()) {
        const QString folder = fontFolder().isEmpty() ? PdfFontData::assetsFolder() : fontFolder();
        // A font file missing or unreadable is a document that cannot be laid out, told as such rather than as an
        // unknown error; the next document tries the files again.
        try {
            loadedFonts() = PdfFontData::fromFolder(folder);
        } catch (const std::exception& error) {
            throw AppException(QString::fromLatin1(ErrorCode::pdfFailed), QString::fromUtf8(error.what()), false);
        }
    }
    return *loadedFonts();
}

DocumentCompany DocumentService::company(const PosBootstrap& bootstrap) {
    const CompanyInfo& c = bootstrap.company();
    DocumentCompany block;
    // A logo that is absent, empty or broken base64 leaves block.logo unset. The abort option
    // makes one bad character fail the decoding, where skipping it would yield damaged image
    // bytes.
    if (const auto logo = c.logoBase64(); logo && !logo->isEmpty()) {
        const auto decoded = QByteArray::fromBase64Encoding(logo->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && !decoded.decoded.isEmpty()) {
            block.logo = decoded.decoded;
        }
    }
    block.name = c.name();
    block.addressLines = c.addressLines();
    block.phone = c.phone();
    block.email = c.email();
    block.vat = c.vat();
    block.registry = c.registry();
    block.website = c.website();
    block.posName = bootstrap.config().name();
    block.receiptHeader = bootstrap.config().receiptHeader();
    block.receiptFooter = bootstrap.config().receiptFooter();
    // The list is set even when empty: DocumentParts::roundingRows reads an empty list as no
    // method rounding, but an unset one as no restriction. With methods Cash and Card,
    // onlyRoundCashMethod lets in just Cash; without it both go in; with rounding off neither
    // does.
    QStringList rounded;
    if (bootstrap.config().cashRoundingEnabled() && bootstrap.cashRoundingDef()) {
        for (const PaymentMethodInfo& method : bootstrap.paymentMethods()) {
            if (!bootstrap.config().onlyRoundCashMethod() || method.isCash()) {
                rounded.push_back(method.name());
            }
        }
    }
    block.cashRoundedMethods = rounded;
    return block;
}

QCoro::Task<QByteArray> DocumentService::render(ReceiptData receipt, PrintTemplate tpl, PosBootstrap bootstrap,
                                                QString language, bool showTaxes, Translate translate) {
    ProductImages images;
    // On a roll the map stays empty and the store is not asked. Lines for products 7, 7 and 9
    // fetch 7 once if it has an image.
    if (tpl.showProductImages && !tpl.isRoll()) {
        const int64_t configId = bootstrap.config().id();
        for (const ReceiptLine& line : receipt.lines) {
            if (images.count(line.productId)) {
                continue;
            }
            if (auto image = co_await m_store.getImage(configId, line.productId)) {
                images.emplace(line.productId, *image);
            }
        }
    }
    const PdfFontData fonts = loadFonts();
    PdfDocumentBuilder builder(showTaxes, fonts, std::move(translate), std::move(language));
    // The temporary company block lives until the whole co_await expression ends, so the builder
    // may refer to it for as long as the build runs.
    co_return co_await builder.build(receipt, tpl, company(bootstrap), images);
}

QCoro::Task<QByteArray> DocumentService::renderSessionReport(Json report, PosBootstrap bootstrap, QString language,
                                                             bool showTaxes, Translate translate) {
    const PrintTemplate tpl = co_await templateFor(bootstrap.config().id(), PrintTemplate::thermal);
    const PdfFontData fonts = loadFonts();
    PdfDocumentBuilder builder(showTaxes, fonts, std::move(translate), std::move(language));
    co_return co_await builder.buildSessionReport(report, tpl, company(bootstrap));
}

QCoro::Task<PrintOutcome> DocumentService::printDocument(ReceiptData receipt, QString docType, PosBootstrap bootstrap,
                                                         QString language, bool showTaxes, Translate translate,
                                                         PrintJobSale sale) {
    // Taken before the first co_await, because the queue may close while this coroutine is
    // suspended, and the watch is what tells it so on resuming.
    const PrinterService::OpenWatch open = queueWatch();
    // Taken before the first wait, kept until the job is in the queue, which holds the sale from then on.
    const std::shared_ptr<const void> preparing = m_printer.preparingSale(sale.uuid);
    const PrintTemplate tpl = co_await templateFor(bootstrap.config().id(), docType);
    const QByteArray pdf =
        co_await render(receipt, tpl, std::move(bootstrap), std::move(language), showTaxes, std::move(translate));
    if (!open) {
        co_return PrintOutcome::queued;
    }
    const QString label = receipt.reference + QStringLiteral(" (") + docType + QLatin1Char(')');
    // No copy count is passed here, so the template's own applies; slips and session reports ask
    // for exactly one.
    co_return co_await m_printer.submitPdf(pdf, tpl, label, std::nullopt, PrintJobKind::receipt, std::move(sale));
}

QCoro::Task<PrintOutcome> DocumentService::printCardSlips(ReceiptData receipt, PosBootstrap bootstrap, QString language,
                                                          Translate translate) {
    const std::vector<ReceiptPayment> cards = receipt.cardPayments();
    if (cards.empty()) {
        co_return PrintOutcome::printed;
    }
    const PrinterService::OpenWatch open = queueWatch();
    const PrintTemplate tpl = co_await templateFor(bootstrap.config().id(), PrintTemplate::thermal);
    PdfDocumentBuilder builder(true, loadFonts(), std::move(translate), std::move(language));
    const DocumentCompany block = company(bootstrap);
    bool queued = false;
    for (const ReceiptPayment& payment : cards) {
        const PaymentMethodInfo* method = nullptr;
        bool ok = false;
        // The method is needed for its terminal logo. The id saved with the card data is tried
        // first: "12" parses, while empty or non-numeric text clears ok. Then the payment's name
        // is matched among terminal methods, so a cash method of the same name is not taken. No
        // match means no terminal logo.
        const qlonglong id = payment.cardValue(QStringLiteral("payment_method_id")).toLongLong(&ok);
        for (const PaymentMethodInfo& m : bootstrap.paymentMethods()) {
            if (ok && m.id() == id) {
                method = &m;
                break;
            }
        }
        if (!method) {
            for (const PaymentMethodInfo& m : bootstrap.paymentMethods()) {
                if (m.name() == payment.name && m.isTerminal()) {
                    method = &m;
                    break;
                }
            }
        }
        const std::optional<QByteArray> logo = method ? method->terminalLogo() : std::nullopt;
        // Customer copy first, then merchant copy: two card payments give four submissions.
        for (const bool merchant : {false, true}) {
            const QByteArray pdf = co_await builder.buildCardSlip(receipt, payment, tpl, block, merchant, logo);
            if (!open) {
                co_return PrintOutcome::queued;
            }
            const QString label = receipt.reference + QStringLiteral(" (") +
                                  (merchant ? QStringLiteral("card merchant") : QStringLiteral("card customer")) +
                                  QLatin1Char(')');
            const PrintOutcome outcome = co_await m_printer.submitPdf(pdf, tpl, label, 1, PrintJobKind::cardSlip);
            // Submitting is a wait too, during which the queue may close, so the watch is read
            // again before the next slip is built.
            if (!open) {
                co_return PrintOutcome::queued;
            }
            // One queued slip makes the whole result queued: printed, queued, printed ends as
            // queued.
            queued = outcome == PrintOutcome::queued || queued;
        }
    }
    co_return queued ? PrintOutcome::queued : PrintOutcome::printed;
}

QCoro::Task<PrintOutcome> DocumentService::printSessionReport(Json report, PosBootstrap bootstrap, QString language,
                                                              bool showTaxes, Translate translate) {
    const PrinterService::OpenWatch open = queueWatch();
    const PrintTemplate tpl = co_await templateFor(bootstrap.config().id(), PrintTemplate::thermal);
    // The report is copied because its session name is still needed for the label. The bootstrap
    // can be moved, as its id has already been read.
    const QByteArray pdf = co_await renderSessionReport(report, std::move(bootstrap), std::move(language), showTaxes,
                                                        std::move(translate));
    if (!open) {
        co_return PrintOutcome::queued;
    }
    QString name;
    if (auto it = report.find("session_name"); it != report.end() && it->is_string()) {
        name = QString::fromStdString(it->get<std::string>());
    }
    co_return co_await m_printer.submitPdf(pdf, tpl, name + QStringLiteral(" (report)"), 1,
                                           PrintJobKind::sessionReport);
}

ReceiptData DocumentService::sample(const PosBootstrap& bootstrap) {
    ReceiptData r;
    r.kind = QString::fromLatin1(ReceiptData::kSale);
    r.reference = QStringLiteral("Order 00001-001-0001");
    const QString pos = bootstrap.config().name();
    r.orderName = pos + QStringLiteral("/0001");
    r.sessionName = pos + QStringLiteral("/00001");
    r.cashier = bootstrap.user().name();
    r.uuid = QStringLiteral("00000000-0000-4000-8000-000000000000");
    r.date = QDateTime::currentDateTimeUtc();
    r.currency = bootstrap.currency();
    // These amounts are fixed by hand and must stay in step with the two lines below: 10 + 34.13 =
    // 44.13 untaxed, 12 + 40.95 = 52.95 in total, the difference of 8.82 is the tax, and 60 paid
    // leaves 7.05 change.
    r.untaxed = 44.13;
    r.tax = 8.82;
    r.total = 52.95;
    r.paid = 60;
    r.change = 7.05;
    r.taxGroups = {ReceiptTaxGroup{QStringLiteral("TVA 20%"), 44.13, 8.82}};
    r.payments = {ReceiptPayment{QStringLiteral("Espèces"), 60, std::nullopt}};
    auto line = [](QString name, QString code, QString barcode, double qty, double price, double discount,
                   double subtotal, double incl) {
        ReceiptLine l;
        l.productId = 0;
        l.name = std::move(name);
        l.code = std::move(code);
        l.barcode = std::move(barcode);
        l.qty = qty;
        l.uom = QStringLiteral("Unités");
        l.priceUnit = price;
        l.discount = discount;
        l.subtotal = subtotal;
        l.subtotalIncl = incl;
        l.taxLabels = QStringList{QStringLiteral("TVA 20%")};
        l.note = QString();
        return l;
    };
    r.lines.push_back(line(QStringLiteral("Eau minérale 1,5 L"), QStringLiteral("EAU15"),
                           QStringLiteral("6111234567890"), 2, 6, 0, 10, 12));
    // Unit prices include tax: 45.5 less 10 % is 40.95, and 40.95 / 1.2 rounds to 34.13. The
    // Arabic name brings right-to-left text into the sample.
    r.lines.push_back(line(QStringLiteral("قهوة مطحونة 250 غ"), QStringLiteral("CAF250"),
                           QStringLiteral("6111111111116"), 1, 45.5, 10, 34.13, 40.95));
    return r;
}

}  // namespace corvel
