#pragma once

#include <QObject>

namespace corvel {

// Lets a mouse drag scroll every list, grid and scrolled page like a finger does (a till's touch screen often
// reports itself as a mouse). Text editors keep the mouse for selecting text.
class DragScrolling final : public QObject {
    Q_OBJECT
public:
    // Installs itself on the application object and serves every scroll area shown from now on.
    explicit DragScrolling(QObject* parent = nullptr);
    ~DragScrolling() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace corvel
