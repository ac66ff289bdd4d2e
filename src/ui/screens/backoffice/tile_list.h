#pragma once

#include <QScrollArea>
#include <functional>

class QVBoxLayout;

namespace corvel {

// A scrolling column of tiles parted by dividers, made as they come near the visible part: a list of hundreds of
// sales opens and refreshes at the cost of a few screens, and the rest is made while it scrolls. Tiles are made in
// list order, so they are also the parent's children in that order (a search for the first tile finds the top one).
//
//     list->showTiles(rows.size(), [&rows](int i, QWidget* parent) { return tileOf(rows[i], parent); });
class TileList : public QScrollArea {
    Q_OBJECT
public:
    // Makes the tile at an index, as a child of parent.
    using Factory = std::function<QWidget*(int index, QWidget* parent)>;

    explicit TileList(QWidget* parent = nullptr);

    // Replaces the tiles with count new ones. The scroll position stays: at least as far as it reaches is made.
    void showTiles(int count, Factory make);
    // Scrolls so that the tile at an index is in view, made first if it was not yet.
    void bringIntoView(int index);
    // Replaces the tiles with a message (an empty list); the list takes it.
    void showMessage(QWidget* message);
    // The content every tile and divider is a child of.
    QWidget* content() const { return widget(); }
    int tileCount() const { return m_count; }
    int madeCount() const { return m_made; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void clear();
    // Makes tiles until they reach past the visible part (or the list ends).
    void extend();
    // Makes the next tile (and the divider before it).
    void makeNext();
    // How far down the made tiles should reach.
    int wantedHeight() const;

    QVBoxLayout* m_column = nullptr;
    Factory m_make;
    int m_count = 0;
    int m_made = 0;
    // The height the made tiles ask for, dividers aside.
    int m_madeHeight = 0;
    bool m_extending = false;
};

}  // namespace corvel
