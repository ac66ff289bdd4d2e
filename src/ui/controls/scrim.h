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
    QWidget* m_card;
    QRect m_area;
    bool m_pressed = false;
};

}  // namespace corvel
