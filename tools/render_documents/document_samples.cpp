/*
 * Builds fixed sample data for rendering documents: pictures, a shop's settings, receipts, session
 * reports and labels. One product table feeds both sale() and labelItems(), which walk it in order
 * and start again at its end. sale() computes a whole receipt, and the other receipt builders
 * start from it and overwrite what differs, so a change there reaches them and
 * localSessionReport() too. The shop's JSON is the source of the settings object and of the
 * receipts' currency. Dates, amounts and colours come from constants or arguments, not from a
 * clock or a random source.
 */
#include "document_samples.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "data/orders/local_session_report.h"
#include "data/store/pending_order.h"

namespace corvel {

namespace {

// The buffer writes straight into the local array, so it must be open before the image is saved. A
// null image writes nothing and gives back an empty array.
QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Text is held as UTF-8 and must be read with QString::fromUtf8, as the names mix accented Latin
// and Arabic. The price includes tax: sale() derives the untaxed base from it.
struct ProductSample {
    const char* name;
    const char* code;
    const char* barcode;
    double price;
};

// Order matters: the position decides a product's id in sale(), 100 for the first and 108 for the
// ninth, and with it the quantity, unit, discount and tax of its line. Inserting an entry shifts
// all of these for those after it.
const ProductSample kProducts[] = {
    {"Eau minérale 1,5 L", "EAU15", "6111234567895", 6},
    {"زيت الزيتون Atlas 1 L", "HUI1", "6111111111116", 79.9},
    {"Café moulu 250 g", "CAF250", "40123455", 45.5},
    {"Thé vert à la menthe", "THE100", "036000291452", 18},
    {"حليب كامل الدسم 1 ل", "LAI1", "6111000000015", 7.5},
    {"Sucre en morceaux 1 kg", "SUC1", "", 12.25},
    {"Biscuits Henry's 2x", "BIS2", "6110000000017", 9.9},
    {"سكر 2 كغ", "SUC2", "", 23},
    {"Lessive liquide 3 L - édition familiale grand format", "LES3", "6112222222228", 89},
};

}  // namespace

QByteArray DocumentSamples::logoPng() {
    QImage image(240, 120, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it is filled first; the corners outside the
    // rounded rectangle stay transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1E, 0x5A, 0xA8));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 232, 112), 24, 24);
    p.setBrush(QColor(0xF2, 0xA9, 0x00));
    p.drawEllipse(QRectF(150, 20, 80, 80));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(30, 96), QPointF(75, 24), QPointF(120, 96)}));
    // Ends the painting before the image is encoded; the painter's destructor would only run after
    // the return value was built.
    p.end();
    return png(image);
}

// The seed alone decides the colours, so the same product gets the same picture each time. Seed
// 100 gives a background hue of 4700 % 360 = 20 and a disc on the opposite side of the wheel, 4880
// % 360 = 200. A seed below zero would give a negative hue.
QByteArray DocumentSamples::productPng(int seed) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 47) % 360, 120, 230));
    QPainter p(&image);
    p.setBrush(QColor::fromHsv((seed * 47 + 180) % 360, 200, 160));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(16, 8, 32, 32));
    p.end();
    return png(image);
}

Json DocumentSamples::bootstrapJson() {
    // Base64 has no quotes or backslashes, so the text can be put between JSON quotes below
    // without escaping. The patch's "replace" needs its path to exist already, which is why the
    // company carries a "logo" of false: without that key the patch would throw.
    const std::string logo = logoPng().toBase64().toStdString();
    return Json::parse(R"({
  "company": {"id": 1, "name": "Atlas Market", "street": "12 boulevard Zerktouni", "street2": false,
              "zip": "20000", "city": "Casablanca", "country_name": "Maroc",
              "email": "contact@atlas-market.example", "phone": "+212 522 00 00 00", "vat": "MA00112233",
              "website": "atlas-market.example", "company_registry": "RC 424242", "logo": false,
              "tax_calculation_rounding_method": "round_globally"},
  "currency": {"id": 110, "name": "MAD", "symbol": "DH", "position": "after", "rounding": 0.01,
               "decimal_places": 2},
  "config": {"id": 3, "name": "Caisse 1", "receipt_header": "Bienvenue chez Atlas Market",
             "receipt_footer": "Merci de votre visite - شكرا لزيارتكم", "cash_rounding": true,
             "only_round_cash_method": true},
  "cash_rounding": {"rounding": 0.05, "rounding_method": "HALF-UP", "strategy": "add_invoice_line"},
  "user": {"id": 2, "name": "Salma Benali"},
  "payment_methods": [
    {"id": 1, "name": "Espèces", "type": "cash", "is_cash_count": true, "terminal": false, "terminal_logo": false},
    {"id": 2, "name": "Carte bancaire", "type": "bank", "is_cash_count": false, "terminal": "cmi",
     "terminal_logo": false}
  ],
  "pricelists": [], "pricelist_items": [], "fiscal_positions": [], "taxes": [], "pos_categories": [],
  "employees": [], "session": false
})")
        .patch(Json::parse(R"([{"op": "replace", "path": "/company/logo", "value": ")" + logo + R"("}])"));
}

// Each call draws the logo, parses the JSON and builds a new object; nothing is cached.
PosBootstrap DocumentSamples::bootstrap() {
    return PosBootstrap(bootstrapJson());
}

// Traits of a line depend on its index, so the number of lines decides what the receipt shows:
// from three lines there is a discount, from four a line in kg, from five a note. Zero lines give
// a receipt with its header filled, zero totals and a zero cash payment, which other samples use
// as their start.
ReceiptData DocumentSamples::sale(int lines, bool invoiced) {
    ReceiptData r;
    r.reference = QStringLiteral("Order 00042-001-0107");
    r.orderName = QStringLiteral("Caisse 1/0107");
    r.uuid = QStringLiteral("6f1c2a9e-3b4d-4e5f-8a7b-0c1d2e3f4a5b");
    r.date = QDateTime(QDate(2026, 12, 14), QTime(10, 42), Qt::UTC);
    r.cashier = QStringLiteral("Salma Benali");
    r.sessionName = QStringLiteral("Caisse 1/00042");
    r.currency = CurrencyInfo::fromJson(bootstrapJson()["currency"]);
    double untaxed20 = 0, untaxed10 = 0, tax20 = 0, tax10 = 0;
    for (int i = 0; i < lines; ++i) {
        const ProductSample& p = kProducts[i % std::size(kProducts)];
        ReceiptLine l;
        l.productId = 100 + i % static_cast<int>(std::size(kProducts));
        l.name = QString::fromUtf8(p.name);
        l.code = QString::fromUtf8(p.code);
        l.barcode = QString::fromUtf8(p.barcode);
        l.qty = 1 + i % 3;
        l.uom = i % 4 == 3 ? QStringLiteral("kg") : QStringLiteral("Unités");
        l.discount = i % 5 == 2 ? 10 : 0;
        const double rate = i % 2 == 0 ? 0.2 : 0.1;
        l.priceUnit = p.price;
        // Both amounts are rounded to the cent on the line, the base from the already rounded
        // price. The second line: 2 x 79.9 = 159.80 with tax, and 159.80 / 1.1 = 145.27 without.
        l.subtotalIncl = std::round(l.qty * p.price * (1 - l.discount / 100) * 100) / 100;
        l.subtotal = std::round(l.subtotalIncl / (1 + rate) * 100) / 100;
        l.taxLabels = QStringList{rate == 0.2 ? QStringLiteral("TVA 20%") : QStringLiteral("TVA 10%")};
        if (i % 7 == 4) {
            l.note = QStringLiteral("Sans sac");
        }
        (rate == 0.2 ? untaxed20 : untaxed10) += l.subtotal;
        // Prices include their tax: each line's tax is what its price holds beyond its base.
        (rate == 0.2 ? tax20 : tax10) += l.subtotalIncl - l.subtotal;
        r.total += l.subtotalIncl;
        r.lines.push_back(l);
    }
    r.total = std::round(r.total * 100) / 100;
    const auto cents = [](double amount) { return std::round(amount * 100) / 100; };
    // Sums of doubles drift from whole cents, so each group is rounded first and the receipt's
    // untaxed and tax amounts are then added up from the rounded groups. This keeps the totals
    // equal to the groups listed under them.
    untaxed20 = cents(untaxed20);
    untaxed10 = cents(untaxed10);
    tax20 = cents(tax20);
    tax10 = cents(tax10);
    r.untaxed = cents(untaxed20 + untaxed10);
    r.tax = cents(tax20 + tax10);
    r.taxGroups = {ReceiptTaxGroup{QStringLiteral("TVA 20%"), untaxed20, tax20},
                   ReceiptTaxGroup{QStringLiteral("TVA 10%"), untaxed10, tax10}};
    // Cash is handed over in the next multiple of 50. Two lines come to 165.80, so 200 is paid and
    // 34.20 given back; a total that is already a multiple gives no change.
    const double cash = std::ceil(r.total / 50) * 50;
    r.payments = {ReceiptPayment{QStringLiteral("Espèces"), cash, std::nullopt}};
    r.paid = cash;
    r.change = std::round((cash - r.total) * 100) / 100;
    r.loyalty = Json{{"point_name", "Points Atlas"}, {"won", 12.345}, {"spent", 0}, {"balance", 230.5}};
    if (invoiced) {
        r.partner = Partner(Json::parse(R"({"id": 7, "name": "Société Al Amal SARL", "street": "45 rue de Fès",
            "zip": "10000", "city": "Rabat", "country_name": "Maroc", "vat": "MA99887766",
            "phone": "+212 537 11 22 33"})"));
        r.invoiceName = QStringLiteral("FAC/2026/00042");
        r.invoicePosted = true;
    }
    return r;
}

ReceiptData DocumentSamples::cardSale() {
    ReceiptData r = sale(3, false);
    CardData card{{QStringLiteral("pos_name"), QStringLiteral("ATLAS MARKET CASA")},
                  {QStringLiteral("transaction_date"), QStringLiteral("14/12/2026 10:43")},
                  {QStringLiteral("pos_code"), QStringLiteral("0123456")},
                  {QStringLiteral("terminal_id"), QStringLiteral("T-9981")},
                  {QStringLiteral("network"), QStringLiteral("VISA")},
                  {QStringLiteral("masked_pan"), QStringLiteral("**** **** **** 4242")},
                  {QStringLiteral("authorisation_code"), QStringLiteral("A1B2C3")},
                  {QStringLiteral("stan"), QStringLiteral("000123")},
                  {QStringLiteral("transaction_id"), QStringLiteral("TX-2026-000981")},
                  {QStringLiteral("payment_method_id"), QStringLiteral("2")}};
    // sale() left a cash payment and its change, so payment, paid amount and change are replaced
    // together: the card pays the exact total.
    r.payments = {ReceiptPayment{QStringLiteral("Carte bancaire"), r.total, card}};
    r.paid = r.total;
    r.change = 0;
    return r;
}

ReceiptData DocumentSamples::cashRoundedSale() {
    // Only the header is wanted from sale(): date, cashier, session and currency. The lines, tax
    // groups, payment and totals are all set below.
    ReceiptData r = sale(0, false);
    r.reference = QStringLiteral("Order 00042-001-0108");
    r.orderName = QStringLiteral("Caisse 1/0108");
    r.uuid = QStringLiteral("0b7d4e21-9c3a-4f6b-8e2d-5a1c7f9e3b60");
    auto add = [&r](const char* name, const char* code, double qty, const char* uom, double price, double rate) {
        ReceiptLine l;
        // Taken before the line is added, so ids run 200, 201, 202, apart from the ids from 100
        // that sale() gives.
        l.productId = 200 + static_cast<int64_t>(r.lines.size());
        l.name = QString::fromUtf8(name);
        l.code = QString::fromUtf8(code);
        l.qty = qty;
        l.uom = QString::fromUtf8(uom);
        l.priceUnit = price;
        l.subtotalIncl = std::round(qty * price * 100) / 100;
        l.subtotal = std::round(l.subtotalIncl / (1 + rate) * 100) / 100;
        l.taxLabels = QStringList{rate == 0.2 ? QStringLiteral("TVA 20%") : QStringLiteral("TVA 10%")};
        r.lines.push_back(l);
    };
    add("Café moulu 250 g", "CAF250", 2, "Unités", 45.5, 0.2);    // 91,00
    add("Thé vert à la menthe", "THE100", 1, "Unités", 18, 0.1);  // 18,00
    add("زيتون أخضر", "OLV", 0.812, "kg", 49.7, 0.1);             // 40,36
    // Written by hand from the three lines above, not computed, so a changed line means changing
    // these too. At 20%: 91.00 is 75.83 + 15.17. At 10%: 18.00 + 40.36 = 58.36 is 53.05 + 5.31.
    // Together 128.88 + 20.48 = 149.36.
    r.total = 149.36;
    r.untaxed = 128.88;
    r.tax = 20.48;
    r.taxGroups = {ReceiptTaxGroup{QStringLiteral("TVA 20%"), 75.83, 15.17},
                   ReceiptTaxGroup{QStringLiteral("TVA 10%"), 53.05, 5.31}};
    r.payments = {ReceiptPayment{QStringLiteral("Espèces"), 500, std::nullopt}};
    r.paid = 500;
    // Not 500 - 149.36 = 350.64: the sample shop rounds cash to 0.05, so 149.35 is due and the
    // change is 350.65.
    r.change = 350.65;
    r.loyalty.reset();
    return r;
}

// Amounts run from one cent to eight digits before the decimal point, to try column widths. Lines,
// codes and ids are its own; sale() gives the header and a total of zero, which the loop adds to.
ReceiptData DocumentSamples::wideAmountsSale() {
    ReceiptData r = sale(0, false);
    r.reference = QStringLiteral("Order 00042-001-0109");
    r.orderName = QStringLiteral("Caisse 1/0109");
    struct Wide {
        const char* name;
        double qty;
        double price;
        double discount;
    };
    // Prices include 20% tax. The smallest line is 0.01 with tax and still 0.01 without, as 0.0083
    // rounds up; the largest is 12 x 1598000 = 19176000. The discounted one is 3 x 9100 less 10%,
    // or 24570.
    const Wide lines[] = {
        {"Sachet", 1, 0.01, 0},
        {"Eau minérale 1,5 L", 3, 9.99, 0},
        {"زيت الزيتون Atlas 1 L", 12, 123.45, 0},
        {"Réfrigérateur", 1, 1200, 0},
        {"ثلاجة كبيرة", 3, 9100, 10},
        {"Climatiseur", 6, 6000, 0},
        {"Groupe électrogène", 12, 1598000, 0},
        {"شاحنة", 12, 833333.33, 0},
        {"Entrepôt", 1, 9999999.99, 0},
    };
    double untaxed = 0;
    for (const Wide& w : lines) {
        ReceiptLine l;
        l.productId = 300 + static_cast<int64_t>(r.lines.size());
        l.name = QString::fromUtf8(w.name);
        // The number is padded with zeros to three digits and counted from one: W001, W002 and so
        // on.
        l.code = QStringLiteral("W%1").arg(r.lines.size() + 1, 3, 10, QLatin1Char('0'));
        l.qty = w.qty;
        l.uom = QStringLiteral("Unités");
        l.discount = w.discount;
        l.priceUnit = w.price;
        l.subtotalIncl = std::round(w.qty * w.price * (1 - w.discount / 100) * 100) / 100;
        l.subtotal = std::round(l.subtotalIncl / 1.2 * 100) / 100;
        l.taxLabels = QStringList{QStringLiteral("TVA 20%")};
        untaxed += l.subtotal;
        r.total += l.subtotalIncl;
        r.lines.push_back(l);
    }
    r.total = std::round(r.total * 100) / 100;
    r.untaxed = std::round(untaxed * 100) / 100;
    // Taken as the difference, so that untaxed and tax add up to the total to the cent. With a
    // single rate, the one tax group carries the same two figures.
    r.tax = std::round((r.total - r.untaxed) * 100) / 100;
    r.taxGroups = {ReceiptTaxGroup{QStringLiteral("TVA 20%"), r.untaxed, r.tax}};
    r.payments = {ReceiptPayment{QStringLiteral("Virement"), r.total, std::nullopt}};
    r.paid = r.total;
    r.change = 0;
    r.loyalty.reset();
    return r;
}

ProductImages DocumentSamples::productImages(const ReceiptData& receipt) {
    ProductImages images;
    for (const ReceiptLine& line : receipt.lines) {
        // Leaves out every third id, so that a receipt shows lines with and without a picture: of
        // 100 to 108, the ids 101, 104 and 107 have none. Callers must expect missing entries.
        if (line.productId % 3 != 2) {
            images.emplace(line.productId, productPng(static_cast<int>(line.productId)));
        }
    }
    return images;
}

// The figures agree with each other and should be changed together. Net is 4870.35 - 89.9 =
// 4780.45, also 4210.2 + 570.25. Payments add up to 4780.3, the net with the -0.15 rounding.
// Expected cash is 500 + 2980.3 + 200 - 300 = 3380.3, and the count of 3375 leaves -5.3.
Json DocumentSamples::sessionReport(bool closed) {
    Json r = Json::parse(R"({
  "session_name": "Caisse 1/00042", "config_name": "Caisse 1", "user_name": "Salma Benali",
  "start_at": "2026-12-14 07:30:00", "printed_at": "2026-12-14 18:05:00",
  "details": true, "offline": false, "order_count": 57, "sale_count": 55, "refund_count": 2, "invoice_count": 3,
  "sales_total": 4870.35, "refunds_total": -89.9, "discount_total": 112.4, "untaxed_total": 4210.2,
  "tax_total": 570.25, "net_total": 4780.45, "rounding_total": -0.15,
  "currency": {"id": 110, "name": "MAD", "symbol": "DH", "position": "after", "rounding": 0.01, "decimal_places": 2},
  "payments": [{"name": "Espèces", "count": 41, "amount": 2980.3}, {"name": "Carte bancaire", "count": 16,
                "amount": 1800}],
  "cash": {"control": true, "opening": 500, "expected": 3380.3, "counted": 3375, "difference": -5.3,
           "moves": [{"name": "Fond de caisse", "amount": 200}, {"name": "سحب نقدي", "amount": -300}]},
  "products_sold": [{"code": "EAU15", "name": "Eau minérale 1,5 L", "qty": 120, "amount": 720},
                    {"code": "", "name": "زيت الزيتون Atlas 1 L", "qty": 14, "amount": 1118.6},
                    {"code": "CAF250", "name": "Café moulu 250 g", "qty": 9.5, "amount": 432.25}],
  "products_returned": [{"code": "BIS2", "name": "Biscuits Henry's 2x", "qty": -2, "amount": -19.8}]
})");
    // An open session has no "stop_at" key at all, rather than a null one; the other figures, the
    // counted cash included, are the same in both states.
    if (closed) {
        r["state"] = "closed";
        r["stop_at"] = "2026-12-14 18:00:00";
    } else {
        r["state"] = "opened";
    }
    return r;
}

// Goes through the real report builder instead of fixed figures: two sales and a refund are
// wrapped as pending orders, each with its receipt as JSON. The session id 42 and register id 3
// set on the orders match the session built here and the shop's settings.
Json DocumentSamples::localSessionReport(bool details) {
    const PosBootstrap shop = bootstrap();
    const SessionInfo session(Json{{"id", 42},
                                   {"name", "Caisse 1/00042"},
                                   {"start_at", "2026-12-14 07:30:00"},
                                   {"cash_register_balance_start", 500},
                                   {"user_name", "Salma Benali"}});
    QList<PendingOrder> rows;
    auto add = [&](ReceiptData r, const char* status) {
        PendingOrder o;
        o.uuid = QStringLiteral("sample-%1").arg(rows.size() + 1);
        o.configId = 3;
        o.sessionId = 42;
        o.createdAt = r.date;
        o.status = QString::fromLatin1(status);
        o.total = r.total;
        o.reference = r.reference;
        o.receipt = r.toJson();
        rows.push_back(o);
    };
    add(sale(5, false), PendingOrder::kPending);
    add(cardSale(), PendingOrder::kPending);
    // The refund is a two-line sale with its signs turned. The payment is replaced, not negated:
    // sale() had 200 paid and 34.20 given back, while the refund hands out exactly 165.80, with no
    // change.
    ReceiptData refund = sale(2, false);
    for (ReceiptLine& l : refund.lines) {
        l.qty = -l.qty;
        l.subtotal = -l.subtotal;
        l.subtotalIncl = -l.subtotalIncl;
    }
    refund.total = -refund.total;
    refund.untaxed = -refund.untaxed;
    refund.tax = -refund.tax;
    refund.payments = {ReceiptPayment{QStringLiteral("Espèces"), refund.total, std::nullopt}};
    refund.paid = refund.total;
    refund.change = 0;
    add(refund, PendingOrder::kPending);
    // The report's moment is passed in as a constant, so it does not depend on when the sample is
    // made.
    return buildLocalSessionReport(shop, details, rows, session, QStringLiteral("Salma Benali"),
                                   QDateTime(QDate(2026, 12, 14), QTime(17, 0), Qt::UTC));
}

// Names go from a single word to well over a hundred characters, in both writing directions, to
// show how a label copes with long text.
std::vector<LabelItem> DocumentSamples::longNameLabelItems() {
    const auto make = [](const char* name, double price, const char* barcode, const char* code) {
        LabelItem item;
        item.name = QString::fromUtf8(name);
        item.price = price;
        item.barcode = QString::fromUtf8(barcode);
        item.defaultCode = QString::fromUtf8(code);
        item.uomName = QStringLiteral("Unités");
        return item;
    };
    return {make("Sel", 3, "6111000000014", "SEL1"),
            make("Lessive liquide 3 L - Édition familiale", 89.9, "6111000000021", "LES3"),
            make("Lessive liquide concentrée 3 L - Édition familiale au savon de Marseille, fleurs d'oranger et "
                 "lavande de Provence, flacon recyclable avec bouchon doseur",
                 129.5, "6111000000038", "LES4"),
            make("مسحوق غسيل أوتوماتيكي 5 كغ - عبوة عائلية اقتصادية بعطر الياسمين", 149, "6111234567895", "MSH5")};
}

std::vector<LabelItem> DocumentSamples::labelItems(int count) {
    std::vector<LabelItem> items;
    for (int i = 0; i < count; ++i) {
        const ProductSample& p = kProducts[i % std::size(kProducts)];
        LabelItem item;
        item.name = QString::fromUtf8(p.name);
        // Every fourth price is multiplied by 150 to get wider figures on some labels: the fourth
        // product goes from 18 to 2700.
        item.price = p.price * (i % 4 == 3 ? 150 : 1);
        item.barcode = QString::fromUtf8(p.barcode);
        item.defaultCode = QString::fromUtf8(p.code);
        item.uomName = i % 2 ? QStringLiteral("kg") : QStringLiteral("Unités");
        item.count = 1;
        items.push_back(item);
    }
    return items;
}

// Starts from the thermal defaults and turns on the table layout, product codes and QR code; the
// caller gives the roll's width in millimetres.
PrintTemplate DocumentSamples::tableTemplate(double rollMm) {
    PrintTemplate tpl = PrintTemplate::defaults(PrintTemplate::thermal);
    tpl.showQrCode = true;
    tpl.rollLayout = PrintTemplate::layoutTable;
    tpl.showProductCode = true;
    tpl.chooseRollWidth(rollMm);
    return tpl;
}

LabelSettings DocumentSamples::printedLabel(LabelPdfBuilder& builder, const LabelItem& item,
                                            const QString& barcodeType) {
    LabelSettings settings;
    settings.border = true;
    settings.barcodeType = barcodeType;
    // The first preset on which the item fits wins, so the order of the presets decides the size.
    // Each try changes the settings in place; if nothing fits, the last preset's size is what the
    // caller gets, without any sign of it.
    for (const LabelSettings::Size& size : LabelSettings::sizePresets) {
        settings.width = size.width;
        settings.height = size.height;
        if (builder.plan({item}, settings, QDateTime(QDate(2026, 12, 14), QTime(9, 30))).fits()) {
            break;
        }
    }
    return settings;
}

}  // namespace corvel
