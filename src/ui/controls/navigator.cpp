/*
 * Keeps a stack of routes, the last entry on top. push and show both go through attach, which
 * frames the route, connects its finished signal to onFinished, lays it out and gives it focus;
 * onFinished takes the entry off again and hands focus back. An application-wide event filter
 * drops input and turns back focus aimed below the top route or under a visible cover. The bottom
 * panel's height becomes the bottom inset, and routeArea derives from it the room for pages,
 * dialog cards and the cover.
 */
#include "ui/controls/navigator.h"

#include <qcoro/qcorosignal.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>

#include "ui/controls/notice_place.h"
#include "ui/controls/scrim.h"

namespace corvel {

namespace {

// The events withheld from blocked widgets. Enter and the hover events are among them, so a button
// below does not react to the pointer passing over it. FocusIn is not: eventFilter lets it through
// and then moves the focus back.
bool isInputEvent(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::ContextMenu:
        case QEvent::Enter:
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
            return true;
        default:
            return false;
    }
}

// Tries root itself, then its descendants in findChildren order, which is not the tab order.
// Visibility is asked relative to root, so a child counts even while root is not on screen yet.
QWidget* firstFocusable(QWidget* root) {
    if (root->focusPolicy() & Qt::TabFocus && root->isEnabled() && root->isVisibleTo(root->window())) {
        return root;
    }
    for (QWidget* child : root->findChildren<QWidget*>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && child->isVisibleTo(root)) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("navigator"));
    m_toasts = new ToastHost(this);
    // A filter on the application sees an event before the widget it is meant for, which lets
    // eventFilter block widgets at any depth without a filter on each.
    qApp->installEventFilter(this);
}

Navigator::~Navigator() {
    qApp->removeEventFilter(this);
    // Set before closeAll, so that attach refuses routes opened by code reacting to the
    // cancellations, and closeAll does not emit currentChanged from a navigator going away.
    m_destroying = true;
    closeAll();
}

QCoro::Task<QVariant> Navigator::push(Route* route) {
    // Taken before attach, since a refused route has already been handed to deleteLater.
    const QVariant cancelResult = route->cancelResult();
    if (!attach(route)) {
        co_return cancelResult;
    }
    // QCoro resumes through a queued call bound to the route, so the route must outlive the wait: it has no
    // parent and is deleted here, once the result is in.
    route->setAwaited(true);
    const QVariant result = co_await qCoro(route, &Route::finished);
    route->deleteLater();
    co_return result;
}

// Null means the route was refused and is due for deletion, so the caller must not go on using it.
// A route shown this way is not awaited, and onFinished deletes it.
Route* Navigator::show(Route* route) {
    return attach(route) ? route : nullptr;
}

bool Navigator::attach(Route* route) {
    if (m_destroying || route->isFinished()) {
        // Code resumed by the closing of this navigator tried to open something more.
        if (route->content() != nullptr) {
            route->content()->deleteLater();
        }
        route->deleteLater();
        return false;
    }
    if (!m_entries.empty()) {
        // Remembered before the new frame takes the focus; onFinished gives it back when this
        // entry is on top again.
        m_entries.back().savedFocus = QApplication::focusWidget();
    }
    QWidget* frame = nullptr;
    if (route->kind() == Route::Kind::Dialog) {
        auto* scrim = new Scrim(route->content(), this);
        connect(scrim, &Scrim::clicked, this, [this, route] {
            // Only the dialog on top may be dismissed this way; dismissTop then checks whether it
            // is dismissible at all.
            if (isCurrent(route)) {
                dismissTop();
            }
        });
        connect(scrim, &Scrim::cardPlaced, this, &Navigator::placeToasts);
        frame = scrim;
    } else {
        frame = route->content();
        // setParent hides a widget, so the frame needs the show() further down even if it was
        // visible before.
        frame->setParent(this);
    }
    // Connected before anyone awaits the route, so the stack is updated before the awaiting code resumes.
    connect(route, &Route::finished, this, [this, route] { onFinished(route); });
    connect(route, &Route::toastClearOfChanged, this, &Navigator::placeToasts);
    m_entries.push_back({route, frame, {}});
    layoutEntry(m_entries.back());
    frame->show();
    frame->raise();
    // A page hides whatever lies below it, while a dialog leaves it in view. With page, dialog,
    // page on the stack, the first two are hidden; the loop stops short of the last entry, the new
    // one.
    if (route->kind() == Route::Kind::Page) {
        for (std::size_t i = 0; i + 1 < m_entries.size(); ++i) {
            m_entries[i].frame->hide();
        }
    }
    // Raising the frame put it above the toast bar, the overlays, the cover and the bottom panel,
    // so their order is restored.
    raiseOverlays();
    placeToasts();
    focusTop();
    emit currentChanged(route);
    return true;
}

// Takes a finished route off the stack, wherever it lies in it. The entry goes first, so the steps
// after it, and whoever hears currentChanged, see the stack without it.
void Navigator::onFinished(Route* route) {
    const auto it =
        std::find_if(m_entries.begin(), m_entries.end(), [route](const Entry& e) { return e.route == route; });
    if (it == m_entries.end()) {
        return;
    }
    const bool wasTop = std::next(it) == m_entries.end();
    QWidget* frame = it->frame;
    m_entries.erase(it);
    // Hiding a widget that holds the focus makes Qt pass it on to another one, perhaps in the
    // wrong route. The navigator takes it for the moment instead.
    if (frame->isAncestorOf(QApplication::focusWidget())) {
        setFocus(Qt::OtherFocusReason);
    }
    frame->hide();
    // Deleted later, since the signal may come from a button inside this frame that is still
    // handling its click.
    frame->deleteLater();
    placeToasts();
    // An awaited route must live until push has its result, so push deletes it.
    if (!route->isAwaited()) {
        route->deleteLater();
    }
    // closeAll goes on to the next route, so nothing below is shown or focused in between.
    if (m_closing) {
        return;
    }
    // Show every route down to (and including) the topmost page again.
    for (auto rit = m_entries.rbegin(); rit != m_entries.rend(); ++rit) {
        rit->frame->show();
        if (rit->route->kind() == Route::Kind::Page) {
            break;
        }
    }
    // When a route further down finishes, the top one stays current and the focus is left alone.
    if (wasTop) {
        // savedFocus is null if its widget was deleted meanwhile; focusTop then picks a target.
        // While covered, focusTop does nothing and the focus stays with the cover.
        if (!m_entries.empty() && m_entries.back().savedFocus && !isCovered()) {
            m_entries.back().savedFocus->setFocus(Qt::OtherFocusReason);
        } else {
            focusTop();
        }
        emit currentChanged(current());
    }
}

Route* Navigator::current() const {
    return m_entries.empty() ? nullptr : m_entries.back().route;
}

// Null also for the toast bar, the overlays, the cover and the bottom panel, which lie in no
// route's frame.
Route* Navigator::routeOf(const QWidget* widget) const {
    for (const Entry& entry : m_entries) {
        if (entry.frame == widget || entry.frame->isAncestorOf(widget)) {
            return entry.route;
        }
    }
    return nullptr;
}

bool Navigator::dismissTop() {
    Route* top = current();
    if (top == nullptr || top->kind() != Route::Kind::Dialog || !top->dismissible()) {
        return false;
    }
    // The entry is not removed here: cancelling finishes the route, and onFinished does the rest.
    top->cancel();
    return true;
}

bool Navigator::escapeTop() {
    Route* top = current();
    if (top == nullptr) {
        return false;
    }
    // The key decides how to leave (a question first, what was typed kept). While the cashier cannot press it
    // (hidden, or disabled while a request runs) Escape leaves no more than a tap outside would.
    if (QAbstractButton* key = top->escapeKey()) {
        key->click();
        return true;
    }
    return dismissTop();
}

void Navigator::closeAll() {
    const bool wasClosing = m_closing;
    m_closing = true;
    // Each cancel must reach onFinished before it returns, since that removes the entry; the loop
    // would not end otherwise. A route attached meanwhile is closed as well.
    while (!m_entries.empty()) {
        m_entries.back().route->cancel();
    }
    // Restored rather than cleared, so a nested call does not end the closing state of the outer
    // one.
    m_closing = wasClosing;
    if (!m_destroying) {
        emit currentChanged(nullptr);
    }
}

void Navigator::addOverlay(QWidget* overlay) {
    overlay->setParent(this);
    m_overlays.emplace_back(overlay);
    raiseOverlays();
}

void Navigator::setBottomPanel(QWidget* panel) {
    if (m_bottomPanel == panel) {
        return;
    }
    if (m_bottomPanel) {
        m_bottomPanel->removeEventFilter(this);
        m_bottomPanel->setParent(nullptr);
    }
    m_bottomPanel = panel;
    if (panel != nullptr) {
        // Read before setParent, which hides the widget; the panel keeps the visibility it came
        // with.
        const bool visible = !panel->isHidden();
        panel->setParent(this);
        panel->setVisible(visible);
        panel->installEventFilter(this);
    }
    raiseOverlays();
    layoutBottomPanel();
}

void Navigator::setCover(QWidget* cover) {
    if (m_cover == cover) {
        return;
    }
    if (m_cover) {
        m_cover->removeEventFilter(this);
        m_cover->setParent(nullptr);
    }
    m_cover = cover;
    if (cover != nullptr) {
        const bool visible = !cover->isHidden();
        cover->setParent(this);
        cover->setGeometry(routeArea());
        cover->setVisible(visible);
        cover->installEventFilter(this);
        // A dialog the cover opens (the PIN over the lock screen) is kept clear of by the bar lying over the cover.
        for (Navigator* inner : cover->findChildren<Navigator*>()) {
            connect(inner, &Navigator::currentChanged, this, [this] {
                if (m_toasts != nullptr && isCovered()) {
                    m_toasts->relayout(m_bottomInset);
                }
            });
        }
        // Inside a navigator that is not shown yet, the cover may get no Show event now, so the
        // takeover is done by hand.
        if (visible) {
            coverShownOrHidden(true);
        }
    }
    raiseOverlays();
    placeToasts();
}

void Navigator::coverShownOrHidden(bool shown) {
    placeToasts();
    if (shown) {
        QWidget* focus = QApplication::focusWidget();
        // Focus already in the cover or the bottom panel is not remembered, as it is not the
        // routes' to get back.
        if (focus != nullptr && isInRoutes(focus)) {
            m_focusBeforeCover = focus;
        }
        m_cover->setGeometry(routeArea());
        raiseOverlays();
        // Comes after the focus was remembered, because it moves it.
        focusCover();
    } else if (m_focusBeforeCover && isInTop(m_focusBeforeCover)) {
        m_focusBeforeCover->setFocus(Qt::OtherFocusReason);
    } else {
        focusTop();
    }
}

void Navigator::focusCover() {
    if (QWidget* target = firstFocusable(m_cover)) {
        target->setFocus(Qt::OtherFocusReason);
    } else {
        m_cover->setFocus(Qt::OtherFocusReason);
    }
}

// The toast bar counts as part of the routes here, since it lies under the cover and must be
// blocked with them.
bool Navigator::isInRoutes(const QWidget* widget) const {
    for (const Entry& entry : m_entries) {
        if (entry.frame == widget || entry.frame->isAncestorOf(widget)) {
            return true;
        }
    }
    return m_toasts != nullptr && (m_toasts->bar() == widget || m_toasts->bar()->isAncestorOf(widget));
}

void Navigator::layoutBottomPanel() {
    if (!m_bottomPanel || m_bottomPanel->isHidden()) {
        setBottomInset(0);
        return;
    }
    QWidget* panel = m_bottomPanel;
    const int wanted = panel->hasHeightForWidth() ? panel->heightForWidth(width()) : panel->sizeHint().height();
    // At least the panel's minimum, at most the navigator's height. With a height of 600, a hint
    // of 220 and a minimum of 250, the panel is 250 high at y 350, and the inset becomes 250.
    const int height = std::min(this->height(), std::max(wanted, panel->minimumHeight()));
    panel->setGeometry(0, this->height() - height, width(), height);
    panel->raise();
    setBottomInset(height);
}

void Navigator::setBottomInset(int pixels) {
    pixels = std::max(0, pixels);
    // An unchanged inset costs no new layout and sends no signal, so callers that need a layout
    // anyway must ask for it, as resizeEvent does.
    if (pixels == m_bottomInset) {
        return;
    }
    m_bottomInset = pixels;
    layoutAll();
    emit bottomInsetChanged(pixels);
}

QRect Navigator::routeArea() const {
    // An inset larger than the navigator gives an area of height 0, never a negative one.
    return QRect(0, 0, width(), std::max(0, height() - m_bottomInset));
}

// The nearest navigator wins, widget itself included, so a widget in a cover with its own
// navigator gets that inner one.
Navigator* Navigator::of(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) {
            return nav;
        }
    }
    return widget != nullptr ? widget->window()->findChild<Navigator*>() : nullptr;
}

int Navigator::noticeFootUnder(const Entry& entry) const {
    // The page under the dialog: the nearest one below it in the stack.
    const Entry* page = nullptr;
    // Runs from the bottom up to the dialog, so the last page found is the nearest below it.
    for (const Entry& below : m_entries) {
        if (&below == &entry) {
            break;
        }
        if (below.route->kind() == Route::Kind::Page) {
            page = &below;
        }
    }
    if (page == nullptr) {
        return 0;
    }
    for (const NoticePlace* place : page->frame->findChildren<NoticePlace*>()) {
        if (!place->isHidden()) {
            const int top = place->mapTo(this, QPoint(0, 0)).y();
            // QRect::bottom() is the last row inside, hence the + 1. With an area 350 high and the
            // place starting at 300, 349 + 1 - 300 keeps 50 pixels.
            return std::max(0, routeArea().bottom() + 1 - top);
        }
    }
    return 0;
}

void Navigator::layoutEntry(const Entry& entry) {
    if (entry.route->kind() == Route::Kind::Dialog) {
        // The scrim covers the whole navigator, also behind the bottom panel; just the card is
        // held to the route area.
        entry.frame->setGeometry(rect());
        // Above the place the page keeps for messages where the card has the room there: a message then lies in
        // it, not over the card, and the card never moves for one.
        static_cast<Scrim*>(entry.frame)->placeCard(routeArea(), noticeFootUnder(entry));
    } else {
        entry.frame->setGeometry(routeArea());
    }
}

void Navigator::layoutAll() {
    // From the bottom up, so a page has its new size before the dialog above it asks where its
    // notice place is. The toasts come after, as they depend on where the card lies.
    for (const Entry& entry : m_entries) {
        layoutEntry(entry);
    }
    m_toasts->relayout(m_bottomInset);
    placeToasts();
    if (m_cover) {
        m_cover->setGeometry(routeArea());
    }
}

// Tells the toast host what to keep clear of: the card of a dialog on top, or the widgets a page
// on top names. Must run again whenever the stack, the card or the cover changes.
void Navigator::placeToasts() {
    if (m_toasts == nullptr) {
        return;
    }
    // Under the lock screen the pages are not what the cashier sees: the bar keeps clear of the cover's controls and
    // of the dialog it opens, and the page's place for it lies under the cover.
    if (isCovered()) {
        m_toasts->setAvoided(QRect());
        m_toasts->setAvoidedWidgets({});
        m_toasts->setRoute(m_cover);
        m_toasts->setPage(nullptr);
        return;
    }
    // The scrim covers the navigator from its origin, so the card's geometry is in the navigator's coordinates.
    const Entry* top = m_entries.empty() ? nullptr : &m_entries.back();
    const bool dialog = top != nullptr && top->route->kind() == Route::Kind::Dialog;
    m_toasts->setAvoided(dialog ? static_cast<Scrim*>(top->frame)->card()->geometry() : QRect());
    m_toasts->setAvoidedWidgets(top != nullptr && !dialog ? top->route->toastClearOf() : QList<QPointer<QWidget>>());
    m_toasts->setRoute(top != nullptr ? top->route->content() : nullptr);
    const Entry* page = nullptr;
    // The last match is the topmost page, which may lie under a dialog or be the top route itself.
    for (const Entry& entry : m_entries) {
        if (entry.route->kind() == Route::Kind::Page) {
            page = &entry;
        }
    }
    m_toasts->setPage(page != nullptr ? page->route->content() : nullptr);
}

void Navigator::raiseOverlays() {
    // A child added while the constructor is still making the toast host arrives here through
    // event(), before m_toasts is set.
    if (m_toasts == nullptr) {
        return;
    }
    // Each raise goes above the one before, so this order is the stacking: toast bar, overlays,
    // cover, bottom panel.
    m_toasts->bar()->raise();
    for (const auto& overlay : m_overlays) {
        if (overlay) {
            overlay->raise();
        }
    }
    if (m_cover) {
        m_cover->raise();
    }
    if (m_bottomPanel) {
        m_bottomPanel->raise();
    }
}

void Navigator::focusTop() {
    if (m_entries.empty() || isCovered()) {
        return;
    }
    const Entry& top = m_entries.back();
    QWidget* target = top.route->initialFocus();
    if (target == nullptr) {
        target = firstFocusable(top.route->content());
    }
    if (target != nullptr) {
        target->setFocus(Qt::OtherFocusReason);
    } else {
        // Nothing to focus in the route: keep the keys away from the route below.
        setFocus(Qt::OtherFocusReason);
    }
}

// Widgets outside the frames, such as the overlays and the bottom panel, are not below the top, so
// their input passes.
bool Navigator::isBelowTop(const QWidget* widget) const {
    if (m_entries.size() < 2) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < m_entries.size(); ++i) {
        const QWidget* frame = m_entries[i].frame;
        if (frame == widget || frame->isAncestorOf(widget)) {
            return true;
        }
    }
    return false;
}

bool Navigator::isInTop(const QWidget* widget) const {
    if (m_entries.empty()) {
        return false;
    }
    const QWidget* frame = m_entries.back().frame;
    return frame == widget || frame->isAncestorOf(widget);
}

// Returning true drops the event. The order of the tests matters: the cover's rules come before
// those of the stack, so Escape under a cover never reaches escapeTop.
bool Navigator::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // LayoutRequest tells that the panel may want another height, so the inset follows it.
    if (watched == m_bottomPanel && (type == QEvent::Show || type == QEvent::Hide || type == QEvent::LayoutRequest)) {
        layoutBottomPanel();
        return false;
    }
    if (watched == m_cover && (type == QEvent::Show || type == QEvent::Hide)) {
        coverShownOrHidden(type == QEvent::Show);
        return false;
    }
    // The application filter also sees objects that are no widgets, for which the cast below would
    // be invalid.
    if (!watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (isCovered()) {
        if (type == QEvent::FocusIn && isInRoutes(widget)) {
            focusCover();
            return false;
        }
        return isInputEvent(type) && isInRoutes(widget);
    }
    if (m_entries.empty()) {
        return false;
    }
    if (type == QEvent::FocusIn && isBelowTop(widget)) {
        focusTop();
        return false;
    }
    if (!isInputEvent(type)) {
        return false;
    }
    if (isBelowTop(widget)) {
        return true;
    }
    // Escape counts from the navigator itself, the top route, or a widget of the same window
    // outside the navigator. From an overlay, the toast bar or the bottom panel it is left to that
    // widget.
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        (widget == this || isInTop(widget) || (widget->window() == window() && !isAncestorOf(widget)))) {
        return escapeTop();
    }
    return false;
}

void Navigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The panel goes first, as its height may depend on the width. layoutAll is still needed after
    // it, because an unchanged inset lays out nothing.
    layoutBottomPanel();
    layoutAll();
}

bool Navigator::event(QEvent* event) {
    // A page added as a plain child later would cover the toasts and overlays.
    if (event->type() == QEvent::ChildAdded) {
        raiseOverlays();
    }
    return QWidget::event(event);
}

}  // namespace corvel
