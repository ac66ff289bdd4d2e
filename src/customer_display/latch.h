#pragma once

#include <QObject>

namespace corvel {

// A signal that fires at most once, safe to await with qCoro: QCoro resumes a coroutine through a queued call
// per emission, so awaiting a signal that may fire twice before the first call runs would resume a finished wait.
class Latch final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isReleased() const { return m_released; }
    void release() {
        if (!m_released) {
            m_released = true;
            emit released();
        }
    }

signals:
    void released();

private:
    bool m_released = false;
};

}  // namespace corvel
