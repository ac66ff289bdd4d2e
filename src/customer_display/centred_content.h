#pragma once

#include <QRectF>
#include <functional>
#include <vector>

class QPainter;

namespace corvel {

// A column of blocks centred on a panel and reduced as a whole when it does not fit.
class CentredContent {
public:
    struct Block {
        double width = 0;
        double height = 0;
        double gapBefore = 0;
        std::function<void(QPainter&, const QRectF&)> draw;  // given the block's box
    };

    void add(Block block) { m_blocks.push_back(std::move(block)); }
    void paint(QPainter& painter, const QRectF& area) const;

private:
    std::vector<Block> m_blocks;
};

}  // namespace corvel
