/*
 * Lays out a session's report for the roll from a JSON object and writes it as a PDF through
 * DocumentParts. The constructor checks the two entries the report cannot do without and reads the
 * currency, which the amount helpers then use. content() walks the report from the heading to the
 * signature line, reading through small helpers that turn absent or mistyped scalars into zero,
 * empty text or false, while list() raises on malformed lists. The report, template, company and
 * builder are held by reference and must outlive the layout.
 */
#include "printing/documents/session_report_layout.h"

#include <algorithm>
#include <stdexcept>

#include "core/float_round.h"
#include "core/fmt.h"
#include "printing/layout/column_box.h"
#include "printing/layout/frame_box.h"
#include "printing/layout/page_plan.h"
#include "printing/layout/table_block.h"
#include "printing/print_template.h"
#include "printing/records/product_code_text.h"

namespace corvel {

namespace {

// Returned by reference when an entry is absent, so it must outlive the call; read as an amount it
// gives 0, read as a map it has no entries.
const Json kEmpty = Json::object();

// Only a JSON boolean counts: the number 1 or the text "true" gives false, as does an absent key.
bool isTrue(const Json& map, const char* key) {
    auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

// Whole numbers are printed from their integer form; others use up to 15 significant digits
// without trailing zeros, so 3 and 3.0 both give "3" and 2.5 gives "2.5". Absent or non-numeric
// entries read as "0".
QString countText(const Json& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end() || !it->is_number()) {
        return QStringLiteral("0");
    }
    if (it->is_number_integer()) {
        return QString::number(it->get<int64_t>());
    }
    return QString::number(it->get<double>(), 'g', 15);
}

}  // namespace

// Throws std::runtime_error when the session name or currency is absent or of the wrong type,
// before any layout is built. The currency is converted last, once it is known to be an object.
SessionReportLayout::SessionReportLayout(const PdfDocumentBuilder& builder, const Json& report,
                                         const PrintTemplate& tpl, const DocumentCompany& company)
    : m_parts(builder, tpl), m_b(builder), m_report(report), m_tpl(tpl), m_company(company) {
    if (!report.is_object()) {
        throw std::runtime_error("session report is not an object");
    }
    auto name = report.find("session_name");
    if (name == report.end() || !name->is_string()) {
        throw std::runtime_error("session report without session_name");
    }
    auto currency = report.find("currency");
    if (currency == report.end() || !currency->is_object()) {
        throw std::runtime_error("session report without currency");
    }
    m_currency = CurrencyInfo::fromJson(*currency);
}

double SessionReportLayout::number(const Json& map, const char* key) const {
    auto it = map.find(key);
    return it != map.end() && it->is_number() ? it->get<double>() : 0.0;
}

QString SessionReportLayout::amount(const Json& value) const {
    return Fmt::money(value.is_number() ? value.get<double>() : 0.0, m_currency, m_b.lang());
}

QString SessionReportLayout::text(const char* key) const {
    auto it = m_report.find(key);
    return it != m_report.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// An absent, non-text or unparsable time gives an empty string, so the row is still printed with
// its label alone.
QString SessionReportLayout::date(const char* key) const {
    auto it = m_report.find(key);
    if (it == m_report.end() || !it->is_string()) {
        return {};
    }
    const auto parsed = Fmt::parseOdoo(*it);
    return parsed ? Fmt::dateTime(*parsed) : QString();
}

// Returns null for an absent or null entry, and a pointer into the given map otherwise, valid as
// long as that map is. Checking the entries here lets the loops look up keys without testing each
// entry's type.
const Json* SessionReportLayout::list(const Json& map, const char* key) const {
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) {
        return nullptr;
    }
    if (!it->is_array()) {
        throw std::runtime_error(std::string("session report: ") + key + " is not a list");
    }
    for (const Json& entry : *it) {
        if (!entry.is_object()) {
            throw std::runtime_error(std::string("session report: an entry of ") + key + " is not an object");
        }
    }
    return &*it;
}

ElementPtr SessionReportLayout::heading(const QString& key) const {
    return m_b.pdfText(m_b.t(key), m_b.s(m_tpl, true, 1.05));
}

ElementPtr SessionReportLayout::productTable(const Json& entries) const {
    const bool rtl = m_b.rtl();
    const Qt::Alignment numbers = rtl ? Qt::AlignLeft : Qt::AlignRight;
    const TextStyle cell = m_b.s(m_tpl, false, 0.92);
    const TextStyle head = m_b.s(m_tpl, true, 0.92);
    auto ordered = [rtl](std::vector<ElementPtr> cells) {
        if (rtl) {
            std::reverse(cells.begin(), cells.end());
        }
        return cells;
    };
    std::vector<TableRow> rows;
    rows.push_back({ordered({m_b.pdfText(m_b.t(QStringLiteral("doc.col_product")), head),
                             m_b.pdfText(m_b.t(QStringLiteral("doc.col_qty")), head, numbers),
                             m_b.pdfText(m_b.t(QStringLiteral("doc.col_total")), head, numbers)})});
    for (const Json& e : entries) {
        QString code;
        // A code may be absent or null and is then empty, but any other type than text raises. A
        // name of the wrong type merely becomes empty.
        if (auto it = e.find("code"); it != e.end() && !it->is_null()) {
            if (!it->is_string()) {
                throw std::runtime_error("session report: a product code is not text");
            }
            code = QString::fromStdString(it->get<std::string>());
        }
        auto nameIt = e.find("name");
        const QString name =
            nameIt != e.end() && nameIt->is_string() ? QString::fromStdString(nameIt->get<std::string>()) : QString();
        const QString product = ProductCodeText::withCode(code, name);
        rows.push_back({ordered(
            {m_b.pdfText(product, cell), m_b.pdfText(Fmt::qty(number(e, "qty"), m_b.lang()), cell, numbers),
             m_b.pdfText(Fmt::number(m_b.lang(), number(e, "amount"), m_currency.decimalPlaces), cell, numbers)})});
    }
    std::vector<TableColumn> columns{{false, 4}, {false, 1.3}, {false, 2.2}};
    if (rtl) {
        std::reverse(columns.begin(), columns.end());
    }
    TableStyle style;
    style.padLeft = style.padRight = 1.5;
    style.padTop = style.padBottom = 1.5;
    style.between = {0.3, QColor(0x9E, 0x9E, 0x9E)};
    return std::make_shared<TableBlock>(std::move(columns), std::move(rows), style);
}

std::vector<ElementPtr> SessionReportLayout::content() const {
    const Json& r = m_report;
    std::vector<ElementPtr> out;
    auto row = [this](const QString& label, const QString& value, bool bold = false, double scale = 1) {
        return m_parts.rollRow(label, value, bold, scale);
    };
    auto tr = [this](const char* key) { return m_b.t(QString::fromLatin1(key)); };
    // The state picks the title, the closing time and whether the counted cash is shown; anything
    // other than the exact text "closed" is treated as a session in progress.
    const bool closed = text("state") == QLatin1String("closed");
    const bool details = isTrue(r, "details");

    if (ElementPtr logo = m_parts.logo(m_company)) {
        out.push_back(logo);
    }
    out.push_back(m_parts.centred(m_company.name, true, 1.15));
    out.push_back(DocumentParts::separator());
    out.push_back(m_b.pdfText(tr(closed ? "report.title_z" : "report.title_x"), m_b.style(m_tpl.titleFontSize, true),
                              Qt::AlignHCenter));
    out.push_back(m_parts.centred(tr(details ? "report.detailed" : "report.summary"), false, 0.9));
    if (isTrue(r, "offline")) {
        std::vector<ElementPtr> box{m_parts.centred(tr("report.offline_title"), true),
                                    m_parts.centred(tr("report.offline_note"), false, 0.85)};
        // With provisional_count at 3, the {n} in the translated sentence becomes "3"; at 0 or
        // absent the line is dropped.
        if (number(r, "provisional_count") > 0) {
            QString pending = tr("report.offline_pending");
            pending.replace(QStringLiteral("{n}"), countText(r, "provisional_count"));
            box.push_back(m_parts.centred(pending, false, 0.85));
        }
        out.push_back(DocumentParts::space(3));
        out.push_back(std::make_shared<FrameBox>(std::make_shared<ColumnBox>(std::move(box)), 4, 1));
    }
    out.push_back(DocumentParts::separator());
    out.push_back(row(tr("report.pos"), text("config_name")));
    out.push_back(row(tr("report.session"), text("session_name")));
    if (!text("user_name").isEmpty()) {
        out.push_back(row(tr("report.responsible"), text("user_name")));
    }
    out.push_back(row(tr("report.opened"), date("start_at")));
    out.push_back(row(tr("report.closed"), closed ? date("stop_at") : tr("report.in_progress")));
    out.push_back(row(tr("report.printed"), date("printed_at")));

    out.push_back(DocumentParts::separator());
    out.push_back(heading(QStringLiteral("report.sales")));
    out.push_back(row(tr("report.order_count"), countText(r, "order_count")));
    out.push_back(row(tr("report.sale_count"), countText(r, "sale_count")));
    // Zero counts get no row, unlike the order and sale counts above, which are printed even at 0.
    if (number(r, "refund_count") > 0) {
        out.push_back(row(tr("report.refund_count"), countText(r, "refund_count")));
    }
    if (number(r, "invoice_count") > 0) {
        out.push_back(row(tr("report.invoice_count"), countText(r, "invoice_count")));
    }
    // The explicit return type passes back a reference into the report; a deduced one would copy
    // the entry at each call.
    auto value = [&r](const char* key) -> const Json& {
        auto it = r.find(key);
        return it != r.end() ? *it : kEmpty;
    };
    out.push_back(row(tr("report.sales_total"), amount(value("sales_total"))));
    // Compared with zero rather than tested for being positive, so a total stored as a negative
    // amount is shown as well.
    if (number(r, "refunds_total") != 0) {
        out.push_back(row(tr("report.refunds_total"), amount(value("refunds_total"))));
    }
    if (number(r, "discount_total") != 0) {
        out.push_back(row(tr("report.discount_total"), amount(value("discount_total"))));
    }
    if (m_b.showTaxes()) {
        out.push_back(row(tr("doc.untaxed"), amount(value("untaxed_total"))));
        out.push_back(row(tr("doc.taxes"), amount(value("tax_total"))));
    }
    out.push_back(row(tr("report.net_total"), amount(value("net_total")), true, 1.25));
    // Cash rounding is booked apart from the sales: the net and it make what was collected.
    if (!floatIsZero(number(r, "rounding_total"), m_currency.rounding)) {
        // The condition measures against the currency's rounding step, where the refund and
        // discount rows compare with exact zero.
        out.push_back(row(tr("report.rounding_total"), amount(value("rounding_total"))));
    }

    out.push_back(DocumentParts::separator());
    out.push_back(heading(QStringLiteral("report.payments")));
    // Summed from the rows being printed, not read from the report, so the total follows them: 50,
    // 30 and -10 give 70.
    double collected = 0;
    if (const Json* payments = list(r, "payments")) {
        for (const Json& p : *payments) {
            auto nameIt = p.find("name");
            const QString name = nameIt != p.end() && nameIt->is_string()
                                     ? QString::fromStdString(nameIt->get<std::string>())
                                     : QString();
            collected += number(p, "amount");
            out.push_back(row(name + QStringLiteral(" (") + countText(p, "count") + QLatin1Char(')'),
                              Fmt::money(number(p, "amount"), m_currency, m_b.lang())));
        }
    }
    out.push_back(row(tr("report.payments_total"), Fmt::money(collected, m_currency, m_b.lang()), true));

    // A cash entry that is absent or not an object is read as empty, which leaves the whole
    // section out.
    const Json& cash = value("cash").is_object() ? value("cash") : kEmpty;
    // Read before the section is known to be printed, so a malformed moves list raises even when
    // cash control is off.
    const Json* moves = list(cash, "moves");
    if (!cash.empty() && isTrue(cash, "control")) {
        out.push_back(DocumentParts::separator());
        out.push_back(heading(QStringLiteral("report.cash")));
        out.push_back(row(tr("close.opening"), Fmt::money(number(cash, "opening"), m_currency, m_b.lang())));
        if (moves) {
            for (const Json& m : *moves) {
                QString name;
                // A move name that is not text is printed as its JSON form, so the number 5 gives
                // "5"; null or absent gives an empty label.
                if (auto it = m.find("name"); it != m.end() && !it->is_null()) {
                    name = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                           : QString::fromStdString(it->dump());
                }
                out.push_back(row(name, Fmt::money(number(m, "amount"), m_currency, m_b.lang())));
            }
        }
        if (isTrue(cash, "moves_unknown")) {
            out.push_back(m_b.pdfText(tr("report.offline_moves"), m_b.s(m_tpl, false, 0.85)));
        }
        out.push_back(
            row(tr("report.cash_expected"), Fmt::money(number(cash, "expected"), m_currency, m_b.lang()), true));
        if (closed) {
            // Both rows need a number: an absent count is left out instead of being shown as 0,
            // which would read as a real count.
            if (auto it = cash.find("counted"); it != cash.end() && it->is_number()) {
                out.push_back(row(tr("report.cash_counted"), amount(*it)));
            }
            if (auto it = cash.find("difference"); it != cash.end() && it->is_number()) {
                out.push_back(row(tr("report.cash_difference"), amount(*it), true));
            }
        }
    }

    // Both lists are fetched, and so checked, for a summary report as well, although their tables
    // appear in the detailed one.
    const Json* sold = list(r, "products_sold");
    const Json* returned = list(r, "products_returned");
    if (details) {
        out.push_back(DocumentParts::separator());
        out.push_back(heading(QStringLiteral("report.products_sold")));
        // With nothing sold the table still shows its header row, whereas the returned products
        // are left out entirely when there are none. The temporary array lives until the call
        // returns.
        out.push_back(productTable(sold ? *sold : Json::array()));
        if (returned && !returned->empty()) {
            out.push_back(DocumentParts::space(6));
            out.push_back(heading(QStringLiteral("report.products_returned")));
            out.push_back(productTable(*returned));
        }
    }
    out.push_back(DocumentParts::separator());
    out.push_back(DocumentParts::space(14));
    out.push_back(row(tr("report.signature"), QStringLiteral("______________")));
    return out;
}

QByteArray SessionReportLayout::pdf() const {
    return m_parts.rollPdf(content(), text("session_name") + QStringLiteral(" report"), m_company.name);
}

}  // namespace corvel
