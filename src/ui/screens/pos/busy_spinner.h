#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace corvel {

// A small turning arc while something is being done.
class BusySpinner : public QWidget {
public:
    BusySpinner(const QColor& color, int size, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    QTimer m_timer;
    int m_angle = 0;
};

}  // namespace corvel
