// The last-sale card in the room the cart column leaves it: the total and the change are read aloud, never cut.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QScrollArea>

#include "ui/screens/pos/last_sale_card.h"
#include "ui/theme/theme.h"

namespace corvel {
namespace {

TEST(LastSaleCardTest, ShortCardKeepsTheTotalAndTheChangeWholeAndATallOneShowsEverything) {
    // Held as the cart panel holds it.
    QScrollArea holder;
    holder.setFrameShape(QFrame::NoFrame);
    holder.setWidgetResizable(true);
    auto* card = new LastSaleCard(&holder);
    holder.setWidget(card);
    LastSale sale;
    sale.state = SaleState::pendingOffline;
    sale.reference = QStringLiteral("Order 00007-002-0001");
    sale.figures = SaleFigures::of(CurrencyInfo{}, 7.56, 50, 42.44);
    card->show(
        sale, [](double amount) { return QString::number(amount, 'f', 2) + QStringLiteral(" DH"); }, true);
    holder.show();
    const auto shown = [card](const char* name) {
        auto* label = card->findChild<QLabel*>(QString::fromLatin1(name));
        return label != nullptr && label->isVisible() ? label : nullptr;
    };
    const auto whole = [&holder](QLabel* label) {
        const QRect inView(label->mapTo(holder.viewport(), QPoint(0, 0)), label->size());
        const bool wide = label->wordWrap() ? label->height() >= label->heightForWidth(label->width())
                                            : label->width() >= label->fontMetrics().horizontalAdvance(label->text());
        return holder.viewport()->rect().contains(inView) && label->height() >= label->fontMetrics().height() && wide;
    };
    const Theme& theme = Theme::of(card);

    // Tall: the status, the figures and the change, each whole.
    holder.resize(theme.px(420), theme.px(420));
    QApplication::processEvents();
    for (const char* name : {"lastSaleStatus", "lastSaleFigures", "lastSaleChange"}) {
        QLabel* label = shown(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_TRUE(whole(label)) << name;
    }

    // As short as the card lets itself be (a large zoom in a short window): the change stays, whole.
    holder.resize(theme.px(420), theme.px(100));
    QApplication::processEvents();
    QLabel* change = shown("lastSaleChange");
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(whole(change)) << change->geometry().y() << "+" << change->height() << " in "
                               << holder.viewport()->height();
    EXPECT_EQ(card->changeText(), change->text());
    int wholeLabels = 0;
    for (QLabel* label : card->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
            EXPECT_TRUE(whole(label)) << label->text().toStdString();
            ++wholeLabels;
        }
    }
    EXPECT_GE(wholeLabels, 2) << "the total and the change";

    // Narrow and tall (the cart column at a large zoom): the offline status and its reference go on two lines at a
    // readable size (it shrank alone to fit one line, 7 px high).
    holder.resize(theme.px(260), theme.px(460));
    QApplication::processEvents();
    QLabel* status = shown("lastSaleStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(whole(status));
    EXPECT_GE(QFontInfo(status->font()).pixelSize(), QFontInfo(theme.fontAt(16 * 0.6)).pixelSize())
        << "no smaller than the figures may go";
}

}  // namespace
}  // namespace corvel
