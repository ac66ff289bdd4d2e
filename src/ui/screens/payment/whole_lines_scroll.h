#pragma once

#include <QPointer>
#include <QScrollArea>
#include <vector>

#include "ui/screens/payment/whole_rows_rest.h"

namespace corvel {

// The payment lines' list. It comes to rest on whole lines only (WholeRowsRest), and keeps a newly selected line in view until the cashier scrolls it by hand.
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
    std::vector<int> heights() const;
    WholeRowsRest::Rows rows();

    std::vector<QPointer<QWidget>> m_rows;
    QPointer<QWidget> m_selected;
    bool m_followSelected = false;
    WholeRowsRest* m_rest;
};

}  // namespace corvel
