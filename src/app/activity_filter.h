#pragma once

#include <QObject>
#include <functional>

namespace corvel {

// Records user activity for the inactivity lock, application-wide: every press of a mouse button, a touch, a
// stylus or a key, whatever widget or page it reaches and whether or not a control takes it. The event always goes
// on unchanged.
class ActivityFilter final : public QObject {
    Q_OBJECT
public:
    // Installs itself on the application object; onActivity runs once per input event.
    explicit ActivityFilter(std::function<void()> onActivity, QObject* parent = nullptr);
    ~ActivityFilter() override;

    static bool isActivity(const QEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_onActivity;
};

}  // namespace corvel
