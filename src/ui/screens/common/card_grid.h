#pragma once

#include <QWidget>
#include <vector>

class QGridLayout;

namespace corvel {

// Cards in rows of equal columns whose number follows the width: the fewest columns that keep tiles within a
// maximum width, or the most that keep them above a minimum width.
class CardGrid : public QWidget {
    Q_OBJECT
public:
    enum class Rule { maxWidth, minWidth };

    CardGrid(Rule rule, int tileDesignWidth, QWidget* parent = nullptr);

    void setCards(std::vector<QWidget*> cards);
    const std::vector<QWidget*>& cards() const { return m_cards; }
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    Rule m_rule;
    int m_tile;
    int m_columns = 0;
    QGridLayout* m_grid;
    std::vector<QWidget*> m_cards;
};

}  // namespace corvel
