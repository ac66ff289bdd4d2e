#pragma once

#include <QAbstractButton>

namespace corvel {

// An on/off switch drawn in the theme's colours; the thumb sits on the end side of the reading direction when on.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};

}  // namespace corvel
