/*
 * Lays out blocks of known size in a FlowLayout and compares their exact rectangles. Each case
 * takes the height from heightForWidth and hands that rectangle to setGeometry, so both have to
 * break the lines at the same places. The host is never shown and no events run; the geometry is
 * set by direct calls.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "ui/controls/flow_layout.h"

namespace corvel {
namespace {

class Block : public QWidget {
public:
    Block(int width, QWidget* parent, int height = 30) : QWidget(parent), m_width(width), m_height(height) {}
    QSize sizeHint() const override { return {m_width, m_height}; }
    // With both hints equal, the widest block also decides the layout's least width.
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int m_width;
    int m_height;
};

// The host comes first because the layout and the blocks are created as its children. It deletes
// them, so the plain pointers are good for as long as the Row lives.
struct Row {
    QWidget host;
    FlowLayout* flow = new FlowLayout(&host, 10);
    std::vector<Block*> blocks;

    explicit Row(std::initializer_list<int> widths) {
        for (const int width : widths) {
            blocks.push_back(new Block(width, &host));
            flow->addWidget(blocks.back());
        }
    }
    void layOut(int width, Qt::LayoutDirection direction) {
        // The direction decides which side a line starts from, so it is set before the items are
        // placed.
        host.setLayoutDirection(direction);
        flow->setGeometry(QRect(0, 0, width, flow->heightForWidth(width)));
    }
};

TEST(FlowLayoutTest, ItemsGoOnToANewLineFromTheStartSideWhereTheWidthRunsOut) {
    struct Case {
        int width;
        Qt::LayoutDirection direction;
        std::vector<QPoint> at;
        int height;
    };
    // Three blocks and two gaps take 100 * 3 + 10 * 2 = 320 of 330, and a fourth would need 430.
    // Right to left the first starts at 330 - 100 = 230 and the spare 10 ends up on the left. Two
    // lines are 30 + 10 + 30 = 70 high.
    const std::vector<Case> cases{
        {1000, Qt::LeftToRight, {{0, 0}, {110, 0}, {220, 0}, {330, 0}}, 30},
        {330, Qt::LeftToRight, {{0, 0}, {110, 0}, {220, 0}, {0, 40}}, 70},
        {330, Qt::RightToLeft, {{230, 0}, {120, 0}, {10, 0}, {230, 40}}, 70},
        {100, Qt::LeftToRight, {{0, 0}, {0, 40}, {0, 80}, {0, 120}}, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.direction == Qt::RightToLeft ? "right to left" : "left to right");
        Row row{100, 100, 100, 100};
        row.layOut(c.width, c.direction);
        EXPECT_EQ(row.flow->heightForWidth(c.width), c.height);
        for (size_t i = 0; i < c.at.size(); ++i) {
            EXPECT_EQ(row.blocks[i]->geometry(), QRect(c.at[i], QSize(100, 30))) << i;
        }
    }
}

TEST(FlowLayoutTest, AnItemWiderThanTheLineTakesTheLineAlone) {
    Row row{60, 300, 60};
    row.layOut(200, Qt::LeftToRight);
    EXPECT_EQ(row.blocks[0]->geometry(), QRect(0, 0, 60, 30));
    // 60 + 10 + 300 does not fit in 200, so the wide block starts a line and is narrowed to 200.
    // That leaves no room beside it, and the third goes to 80.
    EXPECT_EQ(row.blocks[1]->geometry(), QRect(0, 40, 200, 30));
    EXPECT_EQ(row.blocks[2]->geometry(), QRect(0, 80, 60, 30));
    EXPECT_EQ(row.flow->minimumSize().width(), 300) << "its least width is the widest item's";
}

// A slimmer key beside a taller one sits centred on their line, not along its top; the next line starts under the
// taller.
TEST(FlowLayoutTest, AShorterItemIsCentredInItsLine) {
    // Built by hand because Row gives its blocks a single height.
    QWidget host;
    auto* flow = new FlowLayout(&host, 10);
    auto* tall = new Block(100, &host, 50);
    auto* slim = new Block(100, &host, 30);
    auto* next = new Block(100, &host, 30);
    for (QWidget* block : {static_cast<QWidget*>(tall), static_cast<QWidget*>(slim), static_cast<QWidget*>(next)}) {
        flow->addWidget(block);
    }
    // Two blocks take 210 of 220, so the third wraps: 50 + 10 + 30 = 90.
    EXPECT_EQ(flow->heightForWidth(220), 90);
    flow->setGeometry(QRect(0, 0, 220, 90));
    EXPECT_EQ(tall->geometry(), QRect(0, 0, 100, 50));
    // The slim block is moved down by half the difference, (50 - 30) / 2 = 10.
    EXPECT_EQ(slim->geometry(), QRect(110, 10, 100, 30));
    EXPECT_EQ(next->geometry(), QRect(0, 60, 100, 30));
}

}  // namespace
}  // namespace corvel
