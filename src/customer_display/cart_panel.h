#pragma once

#include <utility>

#include "customer_display/display_text.h"

#include <QVariantAnimation>
#include <vector>

#include "customer_display/display_look.h"
#include "customer_display/display_panel.h"

namespace corvel {

// The sale as it grows: a header with the company and the customer, the lines, and a footer with the count,
// the savings and the total. The newest line scrolls into view after each change.
class CartPanel final : public DisplayPanel {
    Q_OBJECT
public:
    explicit CartPanel(QWidget* parent = nullptr);

    double scrollOffset() const { return m_offset; }
    double maxScrollOffset() const;
    // The width the footer needs to show the count, the savings and the total whole.
    int neededWidth() const;
    // Where the lines scroll, between the header and the totals band; the height of the row at index.
    QRectF linesArea() const { return listArea(); }
    double rowExtent(int index) const { return rowHeight(index, width()); }

protected:
    void inputsChanged() override;
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int totalSize = 64;

    // A size of the design, drawn at the panel's scale (CartFit): smaller on a short monitor.
    double px(double design) const;
    double headerHeight() const { return px(88); }
    double minFooterHeight() const { return px(150); }
    double rowPaddingX() const { return px(24); }
    double rowPaddingY() const { return px(14); }
    double gap() const { return px(20); }

    // The total's font: its full size, smaller only where the panel cannot hold it whole.
    QFont totalFont(double width) const;
    // The item count and the savings, each on up to two lines.
    std::pair<DisplayText, DisplayText> startTexts() const;
    double footerHeight() const;
    QRectF listArea() const;
    QString detailOf(const DisplayLine& line) const;
    double measureRow(int index, double width) const;
    double rowHeight(int index, double width) const;
    double contentHeight() const;
    void scrollToEnd();
    void paintHeader(QPainter& painter, const QRectF& area) const;
    void paintLines(QPainter& painter, const QRectF& area) const;
    void paintRow(QPainter& painter, int index, const QRectF& row) const;
    void paintFooter(QPainter& painter, const QRectF& area) const;

    mutable std::vector<double> m_rowHeights;
    mutable double m_measuredWidth = -1;
    double m_offset = 0;
    bool m_scrollPending = false;
    QVariantAnimation m_scroll;
};

}  // namespace corvel
