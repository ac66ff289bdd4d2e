#pragma once

#include <QObject>

class QWidget;

namespace corvel {

// Keeps the mouse wheel for scrolling: over a slider, spin box or drop-down inside a scrolling page, a turn of the
// wheel scrolls the page unless the control has the keyboard focus (the user clicked or tabbed into it). Without
// it, scrolling down a page of settings moves every value that passes under the pointer. Controls outside a
// scrolling page keep the wheel, and a wheel never gives a control the focus.
class WheelGuard final : public QObject {
    Q_OBJECT
public:
    // Installs itself on the application object and serves every control from now on.
    explicit WheelGuard(QObject* parent = nullptr);
    ~WheelGuard() override;

    // The control a wheel over widget would change (widget itself, or the spin box whose field it is), or null.
    static QWidget* guardedControl(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace corvel
