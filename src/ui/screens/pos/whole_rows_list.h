#pragma once

#include <QListWidget>
#include <QTimer>

namespace corvel {

// The cart's list of lines. At rest it shows whole rows only: a row cut at the view's edge can be cut just under
// its figures, and an amount that loses the tail of its comma reads "-7.25" among amounts that read "165,41". The
// room under the last whole row is left blank. The row being worked on, while the list follows it, is always one
// of the rows shown; a scroll by hand stops the following until the next followRow.
class WholeRowsList : public QListWidget {
public:
    explicit WholeRowsList(QWidget* parent);

    // Keeps that row whole in view (-1: none) until the cashier scrolls by hand.
    void followRow(int row);
    // What the view gives up at its bottom now.
    int bottomClip() const { return m_clip; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void updateGeometries() override;

private:
    void byHand();
    void settle();

    int m_follow = -1;
    int m_clip = 0;
    int m_retries = 0;      // a value the scroll bar's range does not reach yet
    QTimer m_layoutSettle;  // after a change of the rows or of the room
    QTimer m_scrollSettle;  // after the cashier's scroll comes to rest
};

}  // namespace corvel
