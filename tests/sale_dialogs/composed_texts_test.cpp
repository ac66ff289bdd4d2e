/*
 * Composes interface lines that mix Latin and Arabic through the program's own formatters and view
 * helpers, then checks where their pieces land on screen. A table drives the first test: each row
 * composes its text for a label carrying a language, may compare the exact string with its
 * isolation marks, and has the pieces measured in a Qt text layout running in that language's
 * direction. The second test draws real labels and compares which pixel columns hold ink. The
 * language must be set on the label before composing, because the texts that take it from their
 * context read it then.
 */
#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QImage>
#include <QLabel>
#include <QTextLayout>
#include <algorithm>
#include <functional>

#include "core/fmt.h"
#include "data/models/partner.h"
#include "domain/pos/cart_line.h"
#include "l10n/s.h"
#include "printing/print_job_info.h"
#include "ui/controls/print_queue_chip.h"
#include "ui/screens/pos/cart_line_view.h"
#include "ui/screens/pos/customer_search.h"
#include "ui/screens/pos/loyalty_view.h"
#include "ui/screens/settings/printing_tab_model.h"

namespace corvel::test {
namespace {

// FSI opens a run that takes its direction from its own first strong letter and does not affect
// the text around it; PDI closes it.
constexpr char16_t FSI = u'\u2068';
constexpr char16_t LRI = u'\u2066';
constexpr char16_t PDI = u'\u2069';

// Wraps expected text by hand instead of through Fmt, so a change in the marks Fmt writes shows up
// as a mismatch.
QString iso(const QString& text) {
    return QChar(FSI) + text + QChar(PDI);
}

// Where a part of a line lands when the line is laid out as a label of the interface lays it out: in the
// interface's direction, whatever its first letter.
double centreOf(const QString& text, Qt::LayoutDirection direction, const QString& part) {
    // The first occurrence is the one measured, so a part has to be distinct. The product cases
    // look for " 16" with its space, since "16" alone would be found inside "P000016".
    const qsizetype start = text.indexOf(part);
    // ASSERT_GE returns without a value and would not compile in a function returning double, so a
    // missing part is recorded as a failure and the run goes on.
    EXPECT_GE(start, 0) << part.toStdString() << " not in " << text.toStdString();
    QTextLayout layout(text, QFont(QStringLiteral("Noto Sans")));
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Only one line is created, so it has to be wide enough that nothing wraps; a part on a second
    // line would have no glyphs here.
    line.setLineWidth(1e5);
    layout.endLayout();
    QRectF box;
    // One part can come back as several runs, for instance where the font or direction changes, so
    // their boxes are united.
    for (const QGlyphRun& run : line.glyphRuns(static_cast<int>(start), static_cast<int>(part.size()))) {
        box |= run.boundingRect();
    }
    return box.center().x();
}

// One row of the table. The language serves twice: it is put on the context label, and "ar"
// selects right-to-left layout while other values select left to right.
struct Composed {
    const char* name;
    QString lang;
    std::function<QString(const QObject*)> compose;
    QString expected;         // with its isolation marks; empty: not compared
    QStringList leftToRight;  // pieces of the line as the eye meets them from the left edge
};

TEST(ComposedTexts, DataIsIsolatedAndReadsInOrderInBothDirections) {
    // The phone number has no letters, so its isolate falls back to left to right. Without one,
    // its space-separated groups would run backwards in an Arabic line, with 54 at the left and
    // +212 at the right.
    const auto partner = [] {
        return Partner(Json{{"id", 7}, {"name", "سعاد العلوي"}, {"phone", "+212 662 98 76 54"}, {"city", "فاس"}});
    };
    LoyaltySummary loyalty;
    loyalty.program.pointName = "Points";
    loyalty.earned = 38.54;
    // Copied before the balance is set, so `loyalty` keeps an unknown balance while `known` goes
    // on to 385. The expected new balance is 385 + 38.54 = 423.54.
    LoyaltySummary known = loyalty;
    known.balance = 385;
    const auto printJob = [] {
        return PrintJobInfo{QStringLiteral("1"),
                            QStringLiteral("0007"),
                            QStringLiteral("Ticket"),
                            2,
                            QDateTime(QDate(2026, 3, 5), QTime(9, 7)),
                            false};
    };
    const auto cartDetail = [](const QObject* context) {
        const QString lang = S::of(context).languageCode();
        CartLine line(Product(Json{{"id", 1}, {"product_tmpl_id", 1}, {"uom_name", "Unités"}}), 2);
        // The amount is formatted in French whatever the interface language, and number and
        // currency share one isolate, so "7,49" stays left of "DH" in the Arabic line.
        return CartLineView::detail(line, 7.49, {}, lang, [](double amount) {
            return Fmt::isolated(Fmt::number(QStringLiteral("fr"), amount) + QStringLiteral(" DH"));
        });
    };
    // Pieces are listed by screen position, not reading order. In Arabic the part composed first
    // lies furthest right, yet a phone number or Latin phrase still runs left to right inside its
    // isolate.
    const Composed cases[] = {
        {"customer detail, French",
         "fr",
         [&](const QObject* c) { return CustomerSearch::detailLine(c, partner()); },
         iso("+212 662 98 76 54") + " · " + iso("فاس"),
         {"+212", "54", "فاس"}},
        {"customer detail, Arabic",
         "ar",
         [&](const QObject* c) { return CustomerSearch::detailLine(c, partner()); },
         {},
         {"فاس", "+212", "54"}},
        {"product code and Arabic name, French",
         "fr",
         [](const QObject*) { return Fmt::displayName("[P000016] سكر طبيعي 16"); },
         "[" + iso("P000016") + "] " + iso("سكر طبيعي 16"),
         {"P000016", " 16", "سكر"}},
        {"product code and Arabic name, Arabic",
         "ar",
         [](const QObject*) { return Fmt::displayName("[P000016] سكر طبيعي 16"); },
         {},
         {" 16", "سكر", "P000016"}},
        {"mixed category name, Arabic",
         "ar",
         [](const QObject*) { return Fmt::isolated("Boissons - مشروبات"); },
         {},
         {"Boissons", "-", "مشروبات"}},
        {"reward name, Arabic",
         "ar",
         [](const QObject*) { return Fmt::displayName("5 % sur la commande"); },
         {},
         {"5", "%", "sur", "commande"}},
        {"roll width, Arabic",
         "ar",
         [](const QObject*) { return PrintingTabModel::rollWidths().back().label; },
         iso("80 mm"),
         {"80", "mm"}},
        {"title, Arabic",
         "ar",
         [](const QObject*) {
             return Fmt::joined({"Caisse principale", "أمين الصندوق"}, " — ");
         },
         {},
         {"أمين", "—", "Caisse"}},
        {"print queue row, Arabic",
         "ar",
         [&](const QObject*) { return PrintQueueView::subtitle(printJob(), S("ar")); },
         {},
         {"09:07", "Ticket"}},
        {"cart line detail, Arabic", "ar", cartDetail, {}, {"7,49", "DH", "×", "2", "Unités"}},
        {"loyalty balance unknown, Arabic",
         "ar",
         [&](const QObject* c) { return LoyaltyView::stripText(c, loyalty); },
         {},
         {"Points", "+", "38,54"}},
        {"loyalty balance unknown, French",
         "fr",
         [&](const QObject* c) { return LoyaltyView::stripText(c, loyalty); },
         {},
         {"+", "38,54", "Points", "sur"}},
        {"loyalty balance, Arabic",
         "ar",
         [&](const QObject* c) { return LoyaltyView::stripText(c, known); },
         // Each signed figure is one left-to-right isolate; the pair reads in the line's order, earned first.
         QStringLiteral("الرصيد ") + iso("385") + " ← " + iso("423,54") + " " + iso("Points") + " (\u2066+" +
             iso("38,54") + "\u2069\u00A0/\u00A0\u2066-" + iso("0") + "\u2069)",
         {"-", "/", "+", "38,54", "Points", "423,54", "←", "385", "الرصيد"}},
        {"loyalty balance, French",
         "fr",
         [&](const QObject* c) { return LoyaltyView::stripText(c, known); },
         {},
         {"Solde", "385", "→", "423,54", "Points", "+", "38,54"}},
    };
    for (const Composed& c : cases) {
        QLabel context;
        // The label is never shown; it only carries the language. A new one for each row keeps one
        // row's language from reaching the next.
        context.setProperty(S::languageProperty, c.lang);
        const QString text = c.compose(&context);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(text, c.expected) << c.name;
        }
        const Qt::LayoutDirection direction = c.lang == "ar" ? Qt::RightToLeft : Qt::LeftToRight;
        // Comparing neighbours is enough to prove the whole order: three pieces need two
        // comparisons, and the strict less-than also rejects two pieces with the same centre.
        for (qsizetype i = 1; i < c.leftToRight.size(); ++i) {
            EXPECT_LT(centreOf(text, direction, c.leftToRight[i - 1]), centreOf(text, direction, c.leftToRight[i]))
                << c.name << ": \"" << c.leftToRight[i - 1].toStdString() << "\" left of \""
                << c.leftToRight[i].toStdString() << "\" in " << text.toStdString();
        }
    }
}

// Which columns of a label, as the style draws it, hold ink: the Arabic font's taller line may move the Latin
// glyphs down a pixel, never sideways.
std::vector<bool> inkColumns(QLabel& label) {
    // Polishing applies the style and its font before the label is drawn.
    label.ensurePolished();
    const QImage image = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<bool> ink(static_cast<size_t>(image.width()), false);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            // The top-left pixel stands for the background, so that corner must be free of text.
            // One differing pixel anywhere in a column marks the whole column as ink.
            ink[static_cast<size_t>(x)] = ink[static_cast<size_t>(x)] || image.pixel(x, y) != image.pixel(0, 0);
        }
    }
    return ink;
}

TEST(ComposedTexts, LabelParagraphFollowsTheInterfaceNotTheFirstLetter) {
    // A title that starts with a Latin name in the Arabic interface: laid out right to left and on the right, so
    // its right end is the Latin name, exactly as the name alone would be drawn there.
    const auto label = [](const QString& text) {
        auto l = std::make_unique<QLabel>(text);
        l->setLayoutDirection(Qt::RightToLeft);
        // Both labels get the same size so that a column index means the same place in each image.
        l->setFixedSize(600, 40);
        return l;
    };
    const auto title = label(Fmt::joined({"Caisse principale", "أمين الصندوق"}, " — "));
    const auto name = label("Caisse principale");
    const std::vector<bool> composed = inkColumns(*title);
    const std::vector<bool> alone = inkColumns(*name);
    // First inked column of the name alone. From there to the right edge the title must match it;
    // further left the title also has the separator and the Arabic part.
    const auto inkLeft = static_cast<size_t>(std::find(alone.begin(), alone.end(), true) - alone.begin());
    // Guards the comparison below: had the name been drawn at the left, the match would say
    // nothing about right alignment.
    ASSERT_GT(inkLeft, alone.size() / 2) << "the name alone sits on the right";
    EXPECT_EQ(std::vector<bool>(composed.begin() + static_cast<std::ptrdiff_t>(inkLeft), composed.end()),
              std::vector<bool>(alone.begin() + static_cast<std::ptrdiff_t>(inkLeft), alone.end()));
}

}  // namespace
}  // namespace corvel::test
