#pragma once

#include <QWidget>

namespace corvel {

class Theme;

// The dimmed layer under a dialog card. It takes every press so nothing below sees it, and reports a click
// that started and ended on it (not on the card).
class Scrim : public QWidget {
    Q_OBJECT
public:
    Scrim(QWidget* card, QWidget* parent);

    QWidget* card() const { return m_card; }
    // A dialog floats at the level the design system gives dialogs.
    static constexpr int dialogElevation = 6;
    // Centres the card in area (the part of the scrim not covered by a bottom panel), above the foot of that height
    // (the place the page under it keeps for messages) where the card has the height it needs there.
    void placeCard(const QRect& area, int foot = 0);
    // The colour laid over the page under the card.
    static QColor dimming(const Theme& theme);

signals:
    void clicked();
    void cardPlaced();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Kept between the card and the area's edges, in design pixels; less around a card in its short form.
    static constexpr int kMargin = 24;
    static constexpr int kShortMargin = 8;

    // The card's size in area, its height no more than the area gives; whole: it has the height it needs; needed:
    // the height it needs.
    QSize cardSize(const QRect& area, bool* whole = nullptr, int* needed = nullptr) const;
    // A card that has a short form takes it where area is too short for the card, and leaves it where area has
    // the room again.
    void fitForm(const QRect& area);
    int margin() const;

    QWidget* m_card;
    QRect m_area;
    int m_foot = 0;
    // The height the card needed in its full form when it took its short one.
    int m_fullHeight = 0;
    bool m_pressed = false;
};

}  // namespace corvel
