#pragma once

#include <QListWidget>

#include "ui/screens/payment/whole_rows_rest.h"

namespace corvel {

// The cart's list of lines. At rest it shows whole rows only (WholeRowsRest); the room under the last whole row is
// left blank. The row being worked on, while the list follows it, is always one of the rows shown; a scroll by hand
// stops the following until the next followRow.
class WholeRowsList : public QListWidget {
public:
    explicit WholeRowsList(QWidget* parent);

    // Keeps that row whole in view (-1: none) until the cashier scrolls by hand.
    void followRow(int row);
    // What the view gives up at its bottom now.
    int bottomClip() const { return m_rest->clip(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void updateGeometries() override;

private:
    WholeRowsRest::Rows rows() const;

    int m_follow = -1;
    WholeRowsRest* m_rest;
};

}  // namespace corvel
