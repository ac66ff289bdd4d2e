#pragma once

#include <QSlider>

namespace corvel {

// A horizontal slider in the theme's colours: a thin track filled up to a round thumb.
class SettingsSlider : public QSlider {
    Q_OBJECT
public:
    explicit SettingsSlider(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The ends of the track, where the thumb's centre stops.
    double trackStart() const;
    double trackEnd() const;
    int valueAt(double x) const;
};

}  // namespace corvel
