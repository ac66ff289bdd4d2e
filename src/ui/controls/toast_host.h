#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <deque>

class QLabel;

namespace corvel {

enum class ToastKind { Info, Warning, Error };

// The floating message bar at the bottom of the navigator. One message at a time, each readable: a new one waits
// until the one showing has been up for its reading time (3 s for an error, 2 s otherwise), then replaces it; the
// last one gets its full time (6 s for an error, 3 s otherwise). A message already showing or waiting is not
// repeated. Clicks pass through it.
class ToastHost : public QObject {
    Q_OBJECT
public:
    explicit ToastHost(QWidget* area);

    void show(const QString& text, ToastKind kind);
    // Hides the message showing and drops those waiting.
    void hide();
    bool isShowing() const;
    // For drawings of screens: a message stays until hidden, however long the drawing takes, so what is drawn never
    // depends on the machine's speed.
    void holdMessages() { m_held = true; }
    // The time of the message showing is up: the next one waiting comes on, or the bar goes (what its timer does).
    void timeUp() { next(); }
    QString text() const;
    ToastKind kind() const { return m_kind; }
    int remainingMs() const { return m_timer.isActive() ? m_timer.remainingTime() : 0; }
    // The time the message showing is given in all, from when it came on the bar, as last planned: its reading time
    // while another waits, else its full time (the timer runs for what is left of it).
    int plannedMs() const { return m_timer.isActive() ? m_plannedTotal : 0; }
    QWidget* bar() const { return m_bar; }

    // Places the bar above the bottom inset of the area. Over a page that keeps a place for it (NoticePlace), in that
    // place, its text set smaller where it is long, as long as no dialog's card lies over the place. Elsewhere
    // (ToastPlacement): never over a control of the top route the cashier may press or type in, a text or figure
    // that must stay readable ("alwaysWhole": a total, the header's names), the line selected in a list, the tiles of
    // a grid of keys or a widget the page names; clear of the avoided rectangle (an open dialog's card) and the
    // page's other texts too where the area leaves room. Nothing is laid out again for the bar: where nothing leaves
    // it room, it lies over the cart's lines other than the one worked on, fitted to them, and only where there are
    // none over what it hides least.
    void relayout(int bottomInset);
    void setAvoided(const QRect& rect);
    // Widgets of the page to keep clear (a figure the page paints itself), measured each time the bar is placed and
    // again whenever one of them moves or changes size (the page lays out after it opens, a scrolling page later).
    void setAvoidedWidgets(const QList<QPointer<QWidget>>& widgets);
    // The top route's page or dialog card (or the lock screen over them), whose controls and figures the bar keeps
    // clear, found again each time the bar is placed and whenever the route lays out.
    void setRoute(QWidget* content);
    // The topmost page (the top route, or the page under the dialogs on top), whose NoticePlace the bar takes; null
    // when none is in view (under the lock screen).
    void setPage(QWidget* page);
    // The place the page keeps for the bar, in the area's coordinates; empty when it keeps none or a dialog's card
    // lies over it.
    QRect noticePlace() const;

    // The property a page sets on what the bar must never cover, whether the cashier may press it now or not: a
    // key disabled for a moment (the sale keys after a sale, which the next scan enables under the bar), the names
    // in the header, the balance read to the customer, or a part that holds such things. On a list: every item it
    // shows, not its empty end; on one that marks the item worked on (kChosenRoleProperty), the other items bear the
    // bar where the page keeps no place for it and nothing else leaves room.
    static constexpr const char* kKeptClearProperty = "toastKeptClear";
    // Whether widget, or a part holding it, carries kKeptClearProperty.
    static bool keptClear(const QWidget* widget);
    // The property of a list that draws its chosen item itself (no selection): the item role that marks the item
    // the cashier works on, which the bar never covers.
    static constexpr const char* kChosenRoleProperty = "toastChosenRole";
    // The property of a list whose every item is a key the cashier presses (the product tiles): the bar covers none.
    static constexpr const char* kItemsAreKeysProperty = "toastItemsAreKeys";

    // The messages waiting for the one showing, oldest first.
    QStringList waiting() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Each message as it comes on the bar.
    void shown(const QString& text);

public:
    static int durationMs(ToastKind kind) { return kind == ToastKind::Error ? 6000 : 3000; }
    static int readingMs(ToastKind kind) { return kind == ToastKind::Error ? 3000 : 2000; }
    // The time a cashier needs to read the text through, whatever its kind: a long message cut short by the one
    // after it (the receipts a stopped program never printed, told among the start's other messages) was gone
    // before its end was read.
    static int lengthMs(const QString& text);
    // The time the message stays: its kind's, or as long as its text needs; with another waiting, its kind's
    // reading time, or as long as its text needs.
    static int shownMs(ToastKind kind, const QString& text) { return std::max(durationMs(kind), lengthMs(text)); }
    static int readMs(ToastKind kind, const QString& text) { return std::max(readingMs(kind), lengthMs(text)); }
    // More waiting than this and the oldest of them goes: a burst of messages is not replayed for minutes.
    static constexpr int kMaxWaiting = 3;

private:
    struct Message {
        QString text;
        ToastKind kind;
    };

    void display(const Message& message);
    void next();
    // The time left for the message showing: its reading time when another waits, else its full time.
    void plan();

    QWidget* m_area;
    QFrame* m_bar;
    QLabel* m_label;
    QTimer m_timer;
    QElapsedTimer m_shownFor;
    std::deque<Message> m_waiting;
    ToastKind m_kind = ToastKind::Info;
    int m_bottomInset = 0;
    int m_plannedTotal = 0;
    bool m_held = false;
    // What the bar lies over in the route, in the area's coordinates: what it must keep clear (the keys, the
    // selected line), then the items a view paints as keys (the tiles), then the texts it would rather leave
    // readable. The lines of a kept list other than the one worked on (the cart's), which bear the bar only where
    // nothing else leaves it room on a page that keeps no place for it, go to otherLines as well; what such a list
    // shows nothing in under its last line, to emptyEnds.
    void collect(std::vector<QRect>& must, std::vector<QRect>& tiles, std::vector<QRect>& items,
                 std::vector<QRect>& rather, std::vector<QRect>& otherLines, std::vector<QRect>& emptyEnds) const;
    void relayoutSoon();
    // Lays the bar in the page's place, its text no smaller than the least size; false when it does not fit.
    bool layInPlace(const QRect& place, int leastTextPixels);
    // The text's pixel size set on the label for the place; 0: the theme's.
    void setTextPixels(int pixels);
    void watch(QWidget* widget, bool on);

    QRect m_avoided;
    QList<QPointer<QWidget>> m_avoidedWidgets;
    QPointer<QWidget> m_route;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_place;  // the page's NoticePlace, watched while it is the one
    int m_textPixels = 0;
    bool m_relayoutPosted = false;
};

}  // namespace corvel
