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

protected:
    void inputsChanged() override;
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr double headerHeight = 88;
    static constexpr double minFooterHeight = 150;
    static constexpr int totalSize = 64;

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
