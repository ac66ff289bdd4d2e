#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

class QAbstractButton;
class QWidget;

namespace corvel {

// One entry of the navigator's stack: a page that fills the area, or a dialog shown as a card over a scrim.
// The route finishes once, with a result; dismissal (Escape, a click on the scrim, closeAll) finishes it with
// its cancel result. The navigator deletes it once finished (after the awaiting code has its result).
class Route : public QObject {
    Q_OBJECT
public:
    enum class Kind { Page, Dialog };

    Route(Kind kind, QWidget* content, QVariant cancelResult = {});
    ~Route() override;

    Kind kind() const { return m_kind; }
    QWidget* content() const { return m_content; }

    // A dialog that must not be dismissed (a request in flight) sets this to false; finish still works.
    bool dismissible() const { return m_dismissible; }
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }

    // Marks key (a page's back key, a dialog's cancel key) as the one Escape presses in whichever route shows it:
    // Escape then leaves the way that key does, even from a dialog a tap outside must not close (typed counts),
    // whoever built the route and however late the key was made. Without one shown, Escape dismisses a
    // dismissible dialog.
    static void markEscapeKey(QAbstractButton* key);
    // The marked key of the route's content that the cashier could press now (shown and enabled), or null.
    QAbstractButton* escapeKey() const;

    // The widget that gets the focus when the route is shown (else the content's first focusable child).
    void setInitialFocus(QWidget* widget) { m_initialFocus = widget; }
    // What a message bar must never cover (a page's actions, the figures read aloud): the bar stands above them.
    void setToastClearOf(const QList<QWidget*>& widgets) {
        m_toastClearOf.clear();
        for (QWidget* widget : widgets) {
            m_toastClearOf.append(widget);
        }
        emit toastClearOfChanged();
    }
    const QList<QPointer<QWidget>>& toastClearOf() const { return m_toastClearOf; }
    QWidget* initialFocus() const { return m_initialFocus; }

    // The route that shows widget (a dialog card's button finds its dialog with it), or null.
    static Route* of(const QWidget* widget);

    const QVariant& cancelResult() const { return m_cancelResult; }
    // Ends the route with result; later calls do nothing.
    void finish(const QVariant& result);
    void cancel() { finish(m_cancelResult); }
    bool isFinished() const { return m_finished; }
    // Set by Navigator::push: the awaiting code deletes the route once it has its result.
    void setAwaited(bool awaited) { m_awaited = awaited; }
    bool isAwaited() const { return m_awaited; }

signals:
    // Emitted once; the navigator takes the route off its stack before the awaiting code resumes.
    void finished(const QVariant& result);
    // The list of what a message bar must not cover changed (a page that set it once it was shown).
    void toastClearOfChanged();

private:
    Kind m_kind;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_initialFocus;
    QList<QPointer<QWidget>> m_toastClearOf;
    QVariant m_cancelResult;
    bool m_dismissible = true;
    bool m_finished = false;
    bool m_awaited = false;
};

}  // namespace corvel
