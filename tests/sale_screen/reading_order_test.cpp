// Amounts, quantities, points and percentages as the till's formatters write them, placed in Arabic lines: each is
// drawn as written, its sign on the left of its digits and its unit where the till puts it ("-1,37 DH"), never
// "1,37- DH" or "DH 1,37". A sign left outside an isolate, or an amount inserted without one, fails here.

#include <gtest/gtest.h>

#include <QObject>

#include "core/fmt.h"
#include "domain/pos/loyalty_summary.h"
#include "l10n/s.h"
#include "support/app/sale_till.h"
#include "support/reading_order.h"
#include "ui/screens/pos/cart_line_view.h"
#include "ui/screens/pos/loyalty_view.h"
#include "ui/screens/settings/label_job.h"

namespace corvel {
namespace {

using test::drawnAsWritten;

CurrencyInfo currency(const QString& symbol, const QString& position) {
    CurrencyInfo c;
    c.symbol = symbol;
    c.position = position;
    return c;
}

// An inserted part in the middle of an Arabic sentence, as every composed text places it.
QString inArabic(const QString& part) {
    return QStringLiteral("المبلغ ") + part + QStringLiteral(" نقدًا");
}

TEST(ReadingOrder, AmountsKeepTheirSignAndUnitInArabicLines) {
    const CurrencyInfo dirham = currency(QStringLiteral("DH"), QStringLiteral("after"));
    const CurrencyInfo before = currency(QStringLiteral("DH"), QStringLiteral("before"));
    const CurrencyInfo arabic = currency(QStringLiteral("د.م."), QStringLiteral("after"));
    struct Case {
        const char* what;
        QString text;
        Qt::LayoutDirection paragraph;
        QString figure;
    };
    const QString ar = QStringLiteral("ar");
    const std::vector<Case> cases{
        {"amount inserted", inArabic(Fmt::isolated(Fmt::money(-1.37, dirham, ar))), Qt::RightToLeft,
         QStringLiteral("-1,37 DH")},
        {"symbol before", inArabic(Fmt::isolated(Fmt::money(-337.3, before, ar))), Qt::RightToLeft,
         QStringLiteral("DH -337,30")},
        // The symbol's own letters run right to left; its first one stands right of the digits.
        {"Arabic symbol, inserted", inArabic(Fmt::isolated(Fmt::money(-0.2, arabic, ar))), Qt::RightToLeft,
         QStringLiteral("-0,20 د")},
        {"Arabic symbol, alone on its line", Fmt::money(-0.2, arabic, ar), Qt::RightToLeft, QStringLiteral("-0,20 د")},
        {"amount alone in a French line", Fmt::money(-1.37, dirham, QStringLiteral("fr")), Qt::LeftToRight,
         QStringLiteral("-1,37 DH")},
        // A label size reads width first in every language.
        {"label size on a chip", LabelJob::presetCaption({38, 25}), Qt::RightToLeft, QStringLiteral("38×25")},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(drawnAsWritten(c.text, c.figure, c.paragraph)) << c.what << ": " << c.text.toStdString();
    }
}

TEST(ReadingOrder, CartDetailAndLoyaltyStripInArabic) {
    // A returned line of one unit at 0,20 DH: "-1 Unités × 0,20 DH".
    const Product product(test::SaleShop::product(3, "Pommes", 0.2));
    CartLine line(product, -1);
    line.discount = 10;
    const CartLineView::Texts texts{QStringLiteral("مرتجع"), QStringLiteral("خصم"), QStringLiteral("سعر يدوي")};
    const CurrencyInfo dirham = currency(QStringLiteral("DH"), QStringLiteral("after"));
    const QString detail = CartLineView::detail(line, -0.2, texts, QStringLiteral("ar"), [&](double amount) {
        return Fmt::money(amount, dirham, QStringLiteral("ar"));
    });
    for (const QString& figure : {QStringLiteral("-1"), QStringLiteral("-0,20 DH"), QStringLiteral("10,00%")}) {
        EXPECT_TRUE(drawnAsWritten(detail, figure, Qt::RightToLeft))
            << figure.toStdString() << " in " << detail.toStdString();
    }

    // Points earned and spent on this sale, signed, beside the balance: "(+13,68 / -100)".
    QObject context;
    context.setProperty(S::languageProperty, QStringLiteral("ar"));
    LoyaltySummary summary;
    summary.balance = 500;
    summary.earned = 13.68;
    summary.spent = 100;
    const QString strip = LoyaltyView::stripText(&context, summary);
    for (const QString& figure : {QStringLiteral("+13,68"), QStringLiteral("-100")}) {
        EXPECT_TRUE(drawnAsWritten(strip, figure, Qt::RightToLeft))
            << figure.toStdString() << " in " << strip.toStdString();
    }
    summary.balance.reset();
    const QString unknown = LoyaltyView::stripText(&context, summary);
    EXPECT_TRUE(drawnAsWritten(unknown, QStringLiteral("+13,68"), Qt::RightToLeft)) << unknown.toStdString();
}

}  // namespace
}  // namespace corvel
