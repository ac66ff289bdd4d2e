#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

class QAbstractScrollArea;

namespace corvel {

// Brings a scrolled list of rows to rest on whole rows only (PaymentLayout::linesWindow): after a change of its rows
// or of its room, and once the cashier's scroll comes to rest. A row cut at the bottom edge can be cut just under its
// figures, and an amount that loses the tail of its comma reads as another amount.
class WholeRowsRest : public QObject {
public:
    struct Rows {
        std::vector<int> heights;  // top to bottom, as they stand
        int spacing = 0;
        int selected = -1;  // the row to keep whole in view, -1: none
    };

    // rows: the rows now. clip: the view gives up that many pixels at its bottom. byHand: the cashier started a
    // scroll of their own (a drag, the scroll bar; the view's wheel handler tells it too), so following stops.
    WholeRowsRest(QAbstractScrollArea* view, std::function<Rows()> rows, std::function<void(int)> clip,
                  std::function<void()> byHand);

    // After a change of the rows or of the room.
    void schedule() { m_layoutSettle.start(); }
    // What the view gives up at its bottom now.
    int clip() const { return m_clip; }

private:
    void settle();

    QAbstractScrollArea* m_view;
    std::function<Rows()> m_rows;
    std::function<void(int)> m_setClip;
    std::function<void()> m_byHand;
    int m_clip = 0;
    int m_retries = 0;      // a value the scroll bar's range does not reach yet
    QTimer m_layoutSettle;  // after a change of the rows or of the room
    QTimer m_scrollSettle;  // after the cashier's scroll comes to rest
};

}  // namespace corvel
