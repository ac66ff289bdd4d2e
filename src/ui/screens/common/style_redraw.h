#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace corvel {

// Draws a screen again, once, after its theme or language changed (a burst of style changes reaches every
// widget of the screen; the redraw runs on the next turn of the event loop).
class StyleRedraw : public QObject {
    Q_OBJECT
public:
    static void install(QWidget* screen, std::function<void()> redraw);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StyleRedraw(QWidget* screen, std::function<void()> redraw);

    std::function<void()> m_redraw;
    bool m_queued = false;
};

}  // namespace corvel
