#pragma once

#include <QObject>

class QWidget;

namespace corvel {

// The one control a screen or dialog exists for: the key that opens the session, the field of the counted cash.
// Declared, it is scrolled whole into view when its screen shows and whenever the layout moves it (a larger zoom,
// a message line appearing above it), and the window's checks report it when it is not whole in view. A control
// that is hidden (a block the screen does not show now) asks for nothing.
class PrimaryControl : public QObject {
    Q_OBJECT
public:
    static void declare(QWidget* control);
    static bool isPrimary(const QWidget* widget);
    static constexpr const char* property = "primaryControl";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PrimaryControl(QWidget* control);
    void reveal();
    void watchAncestors();

    QWidget* m_control;
    bool m_pending = false;
};

}  // namespace corvel
