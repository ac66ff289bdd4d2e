#pragma once

#include <QFrame>

namespace corvel {

// The result of the appearance choices on Latin and Arabic text: a raised panel with a title, a body line and a
// filled button (which does nothing).
class AppearanceSample : public QFrame {
    Q_OBJECT
public:
    explicit AppearanceSample(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();
};

}  // namespace corvel
