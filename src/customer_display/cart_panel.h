#pragma once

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

protected:
    void inputsChanged() override;
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr double headerHeight = 88;
    static constexpr double minFooterHeight = 150;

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
