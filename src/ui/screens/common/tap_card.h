#pragma once

#include <QFrame>
#include <functional>

namespace corvel {

// A themed card that runs an action when tapped (pressed and released inside), or nothing when it has none.
class TapCard : public QFrame {
    Q_OBJECT
public:
    explicit TapCard(QWidget* parent = nullptr);

    void setAction(std::function<void()> action);
    bool hasAction() const { return static_cast<bool>(m_action); }
    // A tap as the finger gives it.
    void tap();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_action;
    bool m_pressed = false;
};

}  // namespace corvel
