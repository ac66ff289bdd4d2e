#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <vector>

namespace corvel {

// The payment lines' list. It comes to rest on whole lines only, never with a line cut at its bottom (a half
// amount can be misread), and keeps a newly selected line in view until the cashier scrolls it by hand.
class WholeLinesScroll : public QScrollArea {
public:
    explicit WholeLinesScroll(QWidget* parent);

    // The rows as they stand in the list, top to bottom, and the one selected (nullptr: none).
    void setLines(std::vector<QWidget*> rows, QWidget* selected);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void byHand();
    void settle();
    std::vector<int> heights() const;

    std::vector<QPointer<QWidget>> m_rows;
    QPointer<QWidget> m_selected;
    bool m_followSelected = false;
    int m_clip = 0;
    int m_retries = 0;  // a value the scroll bar's range does not reach yet
    QTimer m_layoutSettle;  // after a change of the list or of its room
    QTimer m_scrollSettle;  // after the cashier's scroll comes to rest
};

}  // namespace corvel
