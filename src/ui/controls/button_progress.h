#pragma once

#include <QIcon>
#include <QObject>
#include <QSize>
#include <QString>

class QPushButton;

namespace corvel {

class ProgressRing;

// A button at work: disabled, a turning ring in place of its label and icon, and an accessible description that
// says it is working. When the work ends (done, failed or cancelled) the ring stops and the label comes back; the
// screen decides whether the button is enabled again. The button keeps its width meanwhile, so nothing beside it
// moves.
class ButtonProgress : public QObject {
    Q_OBJECT
public:
    explicit ButtonProgress(QPushButton* button);

    // Safe to call at every redraw: a label the screen set meanwhile is taken over, not shown.
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    ProgressRing* ring() const { return m_ring; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QPushButton* m_button;
    ProgressRing* m_ring;
    QString m_text;
    QIcon m_icon;
    QSize m_minimum;
    bool m_busy = false;
};

}  // namespace corvel
