/*
 * Paints the customer display after a sale: a check mark, the thanks text and the figures, stacked
 * as blocks of one centred content. rows() picks the figures and their sizes without painting
 * anything; paintEvent() turns each into a block through row(). A block carries its width, height,
 * gap and a draw callback, so texts are measured while the content is built and drawn when it is
 * painted into the panel's rectangle.
 */
#include "customer_display/thanks_panel.h"

#include <QFontMetricsF>
#include <QPainter>

#include "customer_display/centred_content.h"
#include "customer_display/display_text.h"
#include "ui/controls/icon_set.h"

namespace corvel {

namespace {

// "label  amount": the label lighter and at 0.7 of the row's size, the amount bold.
CentredContent::Block row(const DisplayLook& look, const QString& label, const QString& amount, int size,
                          const QColor& color, double gapBefore) {
    // The cast cuts the label size down: 36 gives 25 and 72 gives 50. The two trailing spaces are
    // the gap before the amount, since the block's width is just the sum of both texts.
    const DisplayText labelText(label + QStringLiteral("  "), look.font(static_cast<int>(size * 0.7), QFont::Light),
                                look.direction());
    const DisplayText amountText(amount, look.font(size, QFont::Bold), look.direction());
    // The 2 extra units are slack over the measured width, because the same width later bounds the
    // drawing box.
    const double labelWidth = labelText.naturalWidth() + 2;
    const double amountWidth = amountText.naturalWidth() + 2;
    const double height = amountText.height(amountWidth);
    const bool rtl = look.rightToLeft();
    CentredContent::Block block;
    block.width = labelWidth + amountWidth;
    block.height = height;
    block.gapBefore = gapBefore;
    // Captured by value: the callback runs after this function has returned, when references to
    // its locals would dangle.
    block.draw = [=](QPainter& painter, const QRectF& box) {
        const double labelHeight = labelText.height(labelWidth);
        // Both texts share the amount's baseline.
        const double labelTop = box.top() + amountText.ascent() - labelText.ascent();
        const QRectF labelBox = rtl ? QRectF(box.right() - labelWidth, labelTop, labelWidth, labelHeight)
                                    : QRectF(box.left(), labelTop, labelWidth, labelHeight);
        const QRectF amountBox = rtl ? QRectF(box.left(), box.top(), amountWidth, height)
                                     : QRectF(box.right() - amountWidth, box.top(), amountWidth, height);
        QColor light = color;
        light.setAlphaF(0.85f);
        labelText.draw(painter, labelBox, light, DisplayText::Place::start);
        amountText.draw(painter, amountBox, color, DisplayText::Place::start);
    };
    return block;
}

}  // namespace

std::vector<ThanksPanel::Row> ThanksPanel::rows(const DisplaySale& sale) {
    std::vector<Row> rows;
    if (sale.rounding != 0) {
        rows.push_back({QStringLiteral("pos.total"), sale.total, 28});
        rows.push_back({QStringLiteral("pos.rounding"), sale.rounding, 28});
    }
    rows.push_back({QStringLiteral("cd.total"), sale.due(), 36});
    rows.push_back({QStringLiteral("cd.paid"), sale.paid(), 36});
    // The threshold keeps a floating-point residue such as 0.000001 from showing as change; a
    // negative change adds no row either.
    if (sale.change > 0.00001) {
        rows.push_back({QStringLiteral("cd.change"), sale.change, 72});
    }
    return rows;
}

void ThanksPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), look().primary());
    // Without a sale a default one is summed up, so the due and paid rows are still listed.
    const DisplaySale sale = inputs().state.sale.value_or(DisplaySale{});

    CentredContent content;
    content.add(
        {180, 180, 0, [](QPainter& p, const QRectF& box) { IconSet::paint(p, Icon::CheckCircle, box, Qt::white); }});
    const DisplayText title(look().text(QStringLiteral("cd.thanks")), look().font(64, QFont::Bold), look().direction());
    const double titleWidth = title.naturalWidth() + 2;
    content.add({titleWidth, title.height(titleWidth), 32, [title](QPainter& p, const QRectF& box) {
                     title.draw(p, box, Qt::white, DisplayText::Place::centre);
                 }});
    bool first = true;
    for (const Row& figure : rows(sale)) {
        const bool change = figure.key == QLatin1String("cd.change");
        // A rounded sale with change has five rows, with gaps of 40, 12, 12, 12 and 20.
        const double gap = first ? 40 : (change ? 20 : 12);
        content.add(row(look(), look().text(figure.key), look().money(figure.amount), figure.size,
                        change ? DisplayLook::amber() : QColor(Qt::white), gap));
        first = false;
    }
    content.paint(painter, rect());
}

}  // namespace corvel
