/*
 * Draws the running sale as a header, a scrolling list and a footer, with sizes passed through px
 * so that they shrink together on a short monitor. New inputs only drop the cached row heights and
 * mark a scroll as pending; the next paint limits the old offset, draws, and queues scrollToEnd,
 * whose animation moves m_offset and repaints at each step. Measuring and painting are separate
 * passes that build the same texts with the same fonts, so a change to one must be made in the
 * other. Boxes are placed at the start or end of a row, which lets one layout serve both reading
 * directions.
 */
#include "customer_display/cart_panel.h"

#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "core/fmt.h"
#include "customer_display/cart_fit.h"
#include "customer_display/display_sides.h"
#include "customer_display/display_text.h"
#include "customer_display/logo_frame.h"
#include "ui/controls/icon_set.h"

namespace corvel {

CartPanel::CartPanel(QWidget* parent) : DisplayPanel(parent) {
    m_scroll.setDuration(200);
    m_scroll.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_offset = value.toDouble();
        update();
    });
}

double CartPanel::px(double design) const {
    // Rounded to whole pixels: on a panel 600 high the scale is 0.833, so px(88) gives 73.
    return std::round(design * CartFit::scale(height()));
}

void CartPanel::inputsChanged() {
    // Clearing is what forces a new measurement: rowHeight itself compares only the width and the
    // number of lines, so an edited quantity or name would otherwise keep its old height.
    m_rowHeights.clear();
    m_scrollPending = true;
}

double CartPanel::footerHeight() const {
    // Arabic type is taller than Latin at the same size: the footer grows to hold the total.
    const DisplayText label(look().text(QStringLiteral("cd.total")), look().font(px(24)), look().direction());
    // The width passed here equals the inner width of paintFooter, so both arrive at the same font
    // for the total.
    const DisplayText total(look().money(inputs().state.total), totalFont(width() - 2 * (rowPaddingX() + px(8))),
                            look().direction());
    // The width of 1e6 keeps the panel's width from affecting these heights. The px(28) stands for
    // the px(14) that paintFooter takes off above and below.
    return std::max(minFooterHeight(), label.height(1e6) + total.height(1e6) + px(28));
}

QFont CartPanel::totalFont(double width) const {
    const QString text = look().money(inputs().state.total);
    int size = px(totalSize);
    QFont font = look().font(size, QFont::Bold);
    // Goes down one step at a time until the text and 4 spare pixels fit. It stops at px(24) even
    // when the amount is still too wide, so a very narrow panel cannot bring the size to zero.
    while (size > px(24) && DisplayText(text, font, look().direction()).naturalWidth() + 4 > width) {
        font = look().font(--size, QFont::Bold);
    }
    return font;
}

int CartPanel::neededWidth() const {
    const DisplayText label(look().text(QStringLiteral("cd.total")), look().font(px(24)), look().direction());
    // Measured at full size and not through totalFont, whose result depends on the very width
    // being worked out here.
    const DisplayText total(look().money(inputs().state.total), look().font(px(totalSize), QFont::Bold),
                            look().direction());
    double start = startTexts().first.naturalWidth();
    // A discount of 0.0001 or less counts as none, here and in paintFooter, so no room is asked
    // for a text that is not drawn.
    if (inputs().state.discount > 0.0001) {
        start = std::max(start, startTexts().second.naturalWidth());
    }
    const double end = std::max(label.naturalWidth(), total.naturalWidth()) + 4;
    // Adds up the footer from side to side. At full scale, with 200 for the total and 150 for the
    // count, it is 64 + 204 + 20 + 150 + 2 = 440.
    return static_cast<int>(std::ceil(2 * (rowPaddingX() + px(8)) + end + gap() + start + 2));
}

std::pair<DisplayText, DisplayText> CartPanel::startTexts() const {
    // The count is shown without its sign, so -3 reads as 3. Both texts are built even when there
    // is no discount; the callers decide whether the second one is used.
    DisplayText items(look().text(QStringLiteral("cd.items"),
                                  {{QStringLiteral("n"), look().qty(std::abs(inputs().state.itemCount()))}}),
                      look().font(px(22)), look().direction(), 2);
    DisplayText saved(
        look().text(QStringLiteral("cd.savings"), {{QStringLiteral("amount"), look().money(inputs().state.discount)}}),
        look().font(px(24), QFont::DemiBold), look().direction(), 2);
    return {std::move(items), std::move(saved)};
}

QRectF CartPanel::listArea() const {
    // On a panel shorter than its header and footer together, the list gets a height of zero,
    // never a negative one.
    return QRectF(0, headerHeight(), width(), std::max(0.0, height() - headerHeight() - footerHeight()));
}

QString CartPanel::detailOf(const DisplayLine& line) const {
    // The multiplication sign has no direction of its own: a Latin "x" would join the amount's run and move the
    // quantity to the far end of a right-to-left line.
    QString detail = look().qty(line.qty) + QStringLiteral(" × ") + look().money(line.unit);
    // The discount is stored as a positive percentage and the minus sign is added here: 10 ends
    // the line with (-10%).
    if (line.discount > 0) {
        detail += QStringLiteral("   (") +
                  Fmt::isolated(QLatin1Char('-') + look().percent(line.discount) + QLatin1Char('%')) + QLatin1Char(')');
    }
    return detail;
}

double CartPanel::measureRow(int index, double width) const {
    const DisplayLine& line = inputs().state.lines[static_cast<size_t>(index)];
    // The last row has a bold name, which can wrap sooner than the medium one, so it is measured
    // in bold too.
    const bool last = index + 1 == static_cast<int>(inputs().state.lines.size());
    const double totalWidth =
        DisplayText(look().money(line.total), look().font(px(28), QFont::Bold), look().direction()).naturalWidth();
    // The name takes what the line's total leaves, but at least px(40), so a very long amount
    // cannot push the width to zero or below.
    const double nameWidth = std::max(px(40), width - 2 * rowPaddingX() - totalWidth - gap());
    const DisplayText name =
        DisplayText(line.name, look().font(px(26), last ? QFont::Bold : QFont::Medium), look().direction(), 2)
            .inOwnDirection();
    const DisplayText detail(detailOf(line), look().font(px(20)), look().direction());
    // At full scale, a name 31 high and a detail 24 high give 28 + 34 + 4 + 24 = 90: the name's
    // part is raised to its minimum of 34.
    return 2 * rowPaddingY() + std::max(name.height(nameWidth), px(34)) + px(4) + detail.height(nameWidth);
}

// Rows are measured once per state and width: painting and each step of the scroll animation reuse them.
double CartPanel::rowHeight(int index, double width) const {
    // One mismatch measures the whole list again. The initial width of -1 matches no real panel,
    // so the first call with lines always measures. The index is not checked and must lie within
    // the lines.
    if (m_measuredWidth != width || m_rowHeights.size() != inputs().state.lines.size()) {
        m_rowHeights.clear();
        m_rowHeights.reserve(inputs().state.lines.size());
        for (int i = 0; i < static_cast<int>(inputs().state.lines.size()); ++i) {
            m_rowHeights.push_back(measureRow(i, width));
        }
        m_measuredWidth = width;
    }
    return m_rowHeights[static_cast<size_t>(index)];
}

double CartPanel::contentHeight() const {
    double sum = 0;
    for (int i = 0; i < static_cast<int>(inputs().state.lines.size()); ++i) {
        sum += rowHeight(i, width());
    }
    return sum;
}

double CartPanel::maxScrollOffset() const {
    // Zero while the rows fit in the list, which then stays at the top.
    return std::max(0.0, contentHeight() - listArea().height());
}

void CartPanel::scrollToEnd() {
    const double target = maxScrollOffset();
    // Stopped first, so a change that comes in the middle of a slide starts a new one from
    // wherever the list is now.
    m_scroll.stop();
    // Less than half a pixel is not worth an animation; the offset just takes its final value.
    if (std::abs(target - m_offset) < 0.5) {
        m_offset = target;
        return;
    }
    // The slide starts at most one list height past its end: with an offset of 2000, a target of
    // 300 and a list 400 high, it starts at 700.
    m_scroll.setStartValue(std::min(m_offset, target + listArea().height()));
    m_scroll.setEndValue(target);
    m_scroll.start();
}

void CartPanel::paintEvent(QPaintEvent*) {
    if (m_scrollPending) {
        // Reset before the call is queued, so the repaints of the animation do not queue further
        // scrolls.
        m_scrollPending = false;
        // An offset left from a longer sale may lie far past the rows that remain, so it is pulled
        // back before this frame is drawn.
        m_offset = std::min(m_offset, maxScrollOffset() + listArea().height());
        // Once this frame is laid out, the newest line slides into view.
        QTimer::singleShot(0, this, [this] { scrollToEnd(); });
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    paintLines(painter, listArea());
    paintHeader(painter, QRectF(0, 0, width(), headerHeight()));
    const double footer = footerHeight();
    paintFooter(painter, QRectF(0, height() - footer, width(), footer));
}

void CartPanel::paintHeader(QPainter& painter, const QRectF& area) const {
    painter.fillRect(area, look().primary());
    const bool rtl = look().rightToLeft();
    // This row is narrowed from both ends: the logo takes its start, the customer its end, and the
    // company name gets whatever remains between them.
    QRectF row = area.adjusted(rowPaddingX(), 0, -rowPaddingX(), 0);
    const LogoFrame logo(inputs().logo, static_cast<int>(px(44)));
    if (!logo.isEmpty()) {
        const QRectF box = DisplaySides::atStart(row, logo.size().width(), rtl);
        logo.draw(painter, QPointF(box.left(), area.center().y() - logo.size().height() / 2));
        row = DisplaySides::afterStart(row, logo.size().width() + gap(), rtl);
    }
    if (!inputs().state.customer.isEmpty()) {
        const DisplayText customer =
            DisplayText(inputs().state.customer, look().font(px(22), QFont::Medium), look().direction())
                .inOwnDirection();
        // A long customer name gets at most 45% of the row left after the logo, 450 of 1000
        // pixels, so the company keeps its place.
        const double textWidth = std::min(customer.naturalWidth() + 2, row.width() * 0.45);
        const double iconSize = px(30);
        const QRectF box = DisplaySides::atEnd(row, textWidth + iconSize + px(10), rtl);
        const QRectF icon = DisplaySides::atStart(box, iconSize, rtl);
        IconSet::paint(painter, Icon::Person, QRectF(icon.left(), area.center().y() - iconSize / 2, iconSize, iconSize),
                       Qt::white);
        const QRectF text = DisplaySides::atEnd(box, textWidth, rtl);
        const double h = customer.height(textWidth);
        customer.draw(painter, QRectF(text.left(), area.center().y() - h / 2, textWidth, h), Qt::white,
                      DisplayText::Place::start);
        row = DisplaySides::atStart(row, row.width() - box.width() - gap(), rtl);
    }
    const DisplayText company =
        DisplayText(look().config().companyName, look().font(px(28), QFont::Bold), look().direction()).inOwnDirection();
    const double h = company.height(row.width());
    company.draw(painter, QRectF(row.left(), area.center().y() - h / 2, row.width(), h), Qt::white,
                 DisplayText::Place::start);
}

void CartPanel::paintLines(QPainter& painter, const QRectF& area) const {
    painter.save();
    painter.setClipRect(area);
    // Rows differ in height, so positions are summed from the first row, which starts above the
    // area by the scroll offset. Rows wholly outside are skipped, and the clip cuts those partly
    // inside.
    double y = area.top() - m_offset;
    const int count = static_cast<int>(inputs().state.lines.size());
    for (int i = 0; i < count; ++i) {
        const double h = rowHeight(i, area.width());
        if (y + h >= area.top() && y <= area.bottom()) {
            paintRow(painter, i, QRectF(area.left(), y, area.width(), h));
        }
        y += h;
    }
    painter.restore();
}

void CartPanel::paintRow(QPainter& painter, int index, const QRectF& row) const {
    const DisplayLine& line = inputs().state.lines[static_cast<size_t>(index)];
    const bool last = index + 1 == static_cast<int>(inputs().state.lines.size());
    const bool rtl = look().rightToLeft();
    if (last) {
        QColor highlight = look().primaryContainer();
        highlight.setAlphaF(0.5f);
        painter.fillRect(row, highlight);
    }
    // The separator lies inside the row's last pixel, so it adds nothing to the measured height.
    painter.fillRect(QRectF(row.left(), row.bottom() - 1, row.width(), 1), QColor(0xE3, 0xE3, 0xE3));

    const QRectF inner = row.adjusted(rowPaddingX(), rowPaddingY(), -rowPaddingX(), -rowPaddingY());
    const DisplayText total(look().money(line.total), look().font(px(28), QFont::Bold), look().direction());
    const double totalWidth = total.naturalWidth() + 2;
    total.draw(painter, DisplaySides::atEnd(inner, totalWidth, rtl), QColor(0x1A, 0x1A, 0x1A), DisplayText::Place::end);

    const QRectF text = DisplaySides::atStart(inner, std::max(px(40), inner.width() - totalWidth - gap()), rtl);
    const DisplayText name =
        DisplayText(line.name, look().font(px(26), last ? QFont::Bold : QFont::Medium), look().direction(), 2)
            .inOwnDirection();
    // The same minimum as in measureRow; the detail is placed below it, so a different value here
    // would push the detail out of its row.
    const double nameHeight = std::max(name.height(text.width()), px(34));
    name.draw(painter, QRectF(text.left(), text.top(), text.width(), nameHeight), QColor(0x1A, 0x1A, 0x1A),
              DisplayText::Place::start);

    const DisplayText detailText(detailOf(line), look().font(px(20)), look().direction());
    detailText.draw(painter,
                    QRectF(text.left(), text.top() + nameHeight + px(4), text.width(), detailText.height(text.width())),
                    QColor(0x75, 0x75, 0x75), DisplayText::Place::start);
}

void CartPanel::paintFooter(QPainter& painter, const QRectF& area) const {
    painter.fillRect(area, Qt::black);
    const bool rtl = look().rightToLeft();
    const QRectF inner = area.adjusted(rowPaddingX() + px(8), px(14), -rowPaddingX() - px(8), -px(14));

    // The total first, whole: the count and the savings take what it leaves, on two lines where they must.
    const DisplayText totalLabel(look().text(QStringLiteral("cd.total")), look().font(px(24)), look().direction());
    const DisplayText total(look().money(inputs().state.total), totalFont(inner.width()), look().direction());
    const double endWidth = std::min(inner.width(), std::max(totalLabel.naturalWidth(), total.naturalWidth()) + 4);
    const QRectF end = DisplaySides::atEnd(inner, endWidth, rtl);
    const double labelHeight = totalLabel.height(endWidth);
    const double totalHeight = total.height(endWidth);
    // Label and total are centred as one block: around a centre of 75, heights of 30 and 78 start
    // at 75 - 54 = 21.
    const double endTop = end.center().y() - (labelHeight + totalHeight) / 2;
    totalLabel.draw(painter, QRectF(end.left(), endTop, endWidth, labelHeight), QColor(0xCC, 0xCC, 0xCC),
                    DisplayText::Place::end);
    total.draw(painter, QRectF(end.left(), endTop + labelHeight, endWidth, totalHeight), Qt::white,
               DisplayText::Place::end);

    const double startWidth = inner.width() - endWidth - gap();
    // With less than px(40) left beside the total, the count and the savings are left out rather
    // than squeezed.
    if (startWidth < px(40)) {
        return;
    }
    const QRectF start = DisplaySides::atStart(inner, startWidth, rtl);
    const auto [items, saved] = startTexts();
    const bool savings = inputs().state.discount > 0.0001;
    const double itemsHeight = items.height(start.width());
    // Includes the px(6) gap above the savings, which is taken off again when they are drawn: a
    // text 30 high counts as 36 here.
    const double savedHeight = savings ? saved.height(start.width()) + px(6) : 0;
    const double startTop = start.center().y() - (itemsHeight + savedHeight) / 2;
    items.draw(painter, QRectF(start.left(), startTop, start.width(), itemsHeight), QColor(0xDD, 0xDD, 0xDD),
               DisplayText::Place::start);
    if (savings) {
        saved.draw(painter, QRectF(start.left(), startTop + itemsHeight + px(6), start.width(), savedHeight - px(6)),
                   DisplayLook::savings(), DisplayText::Place::start);
    }
}

}  // namespace corvel
