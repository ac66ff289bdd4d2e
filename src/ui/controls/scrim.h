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
    // Centres the card in area (the part of the scrim not covered by a bottom panel).
    void placeCard(const QRect& area);
    // The height the card needs of the area, its wrapped texts whole at its width, with the margins around it: a
    // band at the foot may take only what is left.
    int roomNeeded() const;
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
    // Kept between the card and the area's edges, in design pixels.
    static constexpr int kMargin = 24;

    QWidget* m_card;
    QRect m_area;
    bool m_pressed = false;
};

}  // namespace corvel
