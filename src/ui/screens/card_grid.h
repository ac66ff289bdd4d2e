#pragma once

#include <QWidget>
#include <vector>

class QGridLayout;

namespace corvel {

// Cards in rows whose number of columns follows the width: as many as fit at the given maximum tile width.
class CardGrid : public QWidget {
    Q_OBJECT
public:
    CardGrid(int maxTileDesignWidth, QWidget* parent = nullptr);

    void setCards(std::vector<QWidget*> cards);
    const std::vector<QWidget*>& cards() const { return m_cards; }
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    int m_maxTile;
    int m_columns = 0;
    QGridLayout* m_grid;
    std::vector<QWidget*> m_cards;
};

}  // namespace corvel
