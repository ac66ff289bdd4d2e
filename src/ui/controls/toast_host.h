#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QTimer>

class QLabel;

namespace corvel {

enum class ToastKind { Info, Warning, Error };

// The floating message bar at the bottom of the navigator. One message at a time: a new one replaces the one
// showing and gets its full time (6 s for an error, 3 s otherwise). Clicks pass through it.
class ToastHost : public QObject {
    Q_OBJECT
public:
    explicit ToastHost(QWidget* area);

    void show(const QString& text, ToastKind kind);
    void hide();
    bool isShowing() const;
    QString text() const;
    ToastKind kind() const { return m_kind; }
    int remainingMs() const { return m_timer.isActive() ? m_timer.remainingTime() : 0; }
    QWidget* bar() const { return m_bar; }

    // Places the bar above the bottom inset of the area, clear of the avoided rectangle (an open dialog's card)
    // where the area leaves room: above the card, else at the top of the area, where a card has its title.
    void relayout(int bottomInset);
    void setAvoided(const QRect& rect);
    // Widgets of the page to keep clear, measured each time the bar is placed (the page lays out after it opens).
    void setAvoidedWidgets(const QList<QPointer<QWidget>>& widgets);

    static int durationMs(ToastKind kind) { return kind == ToastKind::Error ? 6000 : 3000; }

private:
    QWidget* m_area;
    QFrame* m_bar;
    QLabel* m_label;
    QTimer m_timer;
    ToastKind m_kind = ToastKind::Info;
    int m_bottomInset = 0;
    QRect m_avoided;
    QList<QPointer<QWidget>> m_avoidedWidgets;
};

}  // namespace corvel
