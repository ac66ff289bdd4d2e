#include "ui/controls/toast_host.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "ui/controls/notice_place.h"
#include "ui/controls/toast_placement.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

QString kindName(ToastKind kind) {
    switch (kind) {
        case ToastKind::Error:
            return QStringLiteral("error");
        case ToastKind::Warning:
            return QStringLiteral("warning");
        case ToastKind::Info:
            break;
    }
    return QStringLiteral("info");
}

}  // namespace

ToastHost::ToastHost(QWidget* area) : QObject(area), m_area(area) {
    m_bar = new QFrame(area);
    m_bar->setObjectName(QStringLiteral("toast"));
    m_bar->setProperty("toast", QStringLiteral("info"));
    m_bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bar->setFocusPolicy(Qt::NoFocus);
    m_label = new QLabel(m_bar);
    m_label->setProperty("toast", QStringLiteral("info"));
    m_label->setWordWrap(true);
    // Centred: a wrapped right-to-left line that fills the width is pushed past its start edge and cut when the
    // label aligns it to the start.
    m_label->setAlignment(Qt::AlignCenter);
    auto* layout = new QHBoxLayout(m_bar);
    layout->addWidget(m_label);
    m_bar->hide();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ToastHost::next);
}

void ToastHost::show(const QString& text, ToastKind kind) {
    if (!isShowing()) {
        display({text, kind});
        return;
    }
    const auto same = [&](const Message& m) { return m.text == text && m.kind == kind; };
    if (m_waiting.empty() && text == m_label->text() && kind == m_kind) {
        // The same message again: it stays, with its time starting over.
        display({text, kind});
        return;
    }
    if (std::any_of(m_waiting.cbegin(), m_waiting.cend(), same)) {
        return;
    }
    m_waiting.push_back({text, kind});
    while (int(m_waiting.size()) > kMaxWaiting) {
        m_waiting.pop_front();
    }
    plan();
}

int ToastHost::lengthMs(const QString& text) {
    // Fifteen characters a second, a slow reader's pace with a sale in hand, and no more than a quarter of a
    // minute: a longer text is no better read by staying.
    constexpr int kCharsPerSecond = 15;
    constexpr int kLongestMs = 15'000;
    return int(std::min<qsizetype>(kLongestMs, text.size() * 1000 / kCharsPerSecond));
}

void ToastHost::display(const Message& message) {
    m_kind = message.kind;
    m_bar->setProperty("toast", kindName(message.kind));
    m_label->setProperty("toast", kindName(message.kind));
    m_bar->style()->unpolish(m_bar);
    m_bar->style()->polish(m_bar);
    m_label->style()->unpolish(m_label);
    m_label->style()->polish(m_label);
    m_label->setText(message.text);
    m_bar->show();
    m_bar->raise();
    relayout(m_bottomInset);
    m_shownFor.start();
    plan();
    emit shown(message.text);
}

void ToastHost::plan() {
    if (m_held) {
        return;
    }
    const int shown = m_shownFor.isValid() ? int(std::min<qint64>(m_shownFor.elapsed(), 60'000)) : 0;
    const QString text = m_label->text();
    m_plannedTotal = m_waiting.empty() ? shownMs(m_kind, text) : readMs(m_kind, text);
    m_timer.start(std::max(0, m_plannedTotal - shown));
}

void ToastHost::next() {
    if (m_waiting.empty()) {
        m_timer.stop();
        m_bar->hide();
        return;
    }
    const Message message = m_waiting.front();
    m_waiting.pop_front();
    display(message);
}

void ToastHost::hide() {
    m_waiting.clear();
    m_timer.stop();
    m_bar->hide();
}

QStringList ToastHost::waiting() const {
    QStringList texts;
    for (const Message& message : m_waiting) {
        texts.append(message.text);
    }
    return texts;
}

void ToastHost::setAvoided(const QRect& rect) {
    if (rect != m_avoided) {
        m_avoided = rect;
        relayout(m_bottomInset);
    }
}

void ToastHost::watch(QWidget* widget, bool on) {
    if (widget == nullptr) {
        return;
    }
    // A widget watched for two reasons stays watched while one of them holds.
    const bool still = widget == m_route || widget == m_place || m_avoidedWidgets.contains(widget);
    if (on) {
        widget->installEventFilter(this);
    } else if (!still) {
        widget->removeEventFilter(this);
    }
}

void ToastHost::setAvoidedWidgets(const QList<QPointer<QWidget>>& widgets) {
    if (widgets != m_avoidedWidgets) {
        const QList<QPointer<QWidget>> before = std::exchange(m_avoidedWidgets, widgets);
        for (const QPointer<QWidget>& widget : before) {
            watch(widget, false);
        }
        for (const QPointer<QWidget>& widget : m_avoidedWidgets) {
            watch(widget, true);
        }
        relayout(m_bottomInset);
    }
}

void ToastHost::setRoute(QWidget* content) {
    if (content == m_route) {
        return;
    }
    QWidget* before = std::exchange(m_route, content);
    watch(before, false);
    watch(m_route, true);
    relayout(m_bottomInset);
}

void ToastHost::setPage(QWidget* page) {
    NoticePlace* place = nullptr;
    if (page != nullptr) {
        for (NoticePlace* found : page->findChildren<NoticePlace*>()) {
            if (!found->isHidden()) {
                place = found;
                break;
            }
        }
    }
    m_page = page;
    if (place == m_place) {
        return;
    }
    QWidget* before = std::exchange(m_place, place);
    watch(before, false);
    watch(m_place, true);
    relayout(m_bottomInset);
}

QRect ToastHost::noticePlace() const {
    if (!m_place || !m_place->isVisible()) {
        return {};
    }
    const QRect place(m_place->mapTo(m_area, QPoint(0, 0)), m_place->size());
    // A page squeezed below its least height may push its foot out of the area or under the docked keyboard.
    const QRect area(0, 0, m_area->width(), m_area->height() - m_bottomInset);
    if (place.isEmpty() || !area.contains(place) || (m_avoided.isValid() && m_avoided.intersects(place))) {
        return {};
    }
    return place;
}

bool ToastHost::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            relayout(m_bottomInset);
            break;
        case QEvent::LayoutRequest:
            // The route's controls move once its layout has run: measured again after it.
            if (watched == m_route || watched == m_place) {
                relayoutSoon();
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void ToastHost::relayoutSoon() {
    if (m_relayoutPosted || !isShowing()) {
        return;
    }
    m_relayoutPosted = true;
    QTimer::singleShot(0, this, [this] {
        m_relayoutPosted = false;
        relayout(m_bottomInset);
    });
}

bool ToastHost::isShowing() const {
    return m_bar->isVisible();
}

QString ToastHost::text() const {
    return isShowing() ? m_label->text() : QString();
}

bool ToastHost::keptClear(const QWidget* widget) {
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (at->property(kKeptClearProperty).toBool()) {
            return true;
        }
    }
    return false;
}

namespace {

// A control the cashier may press or type in now.
bool pressable(const QWidget* widget) {
    if (!widget->isEnabled() || widget->testAttribute(Qt::WA_TransparentForMouseEvents)) {
        return false;
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
        return !field->isReadOnly();
    }
    // A field of several lines (a session's notes) is typed in as much as a one-line field.
    if (const auto* notes = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !notes->isReadOnly();
    }
    if (const auto* notes = qobject_cast<const QTextEdit*>(widget)) {
        return !notes->isReadOnly();
    }
    return qobject_cast<const QAbstractButton*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           (widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor);
}

// The part of widget its parents show, in area's coordinates.
QRect shownIn(const QWidget* area, const QWidget* widget) {
    QRect shown(widget->mapTo(area, QPoint(0, 0)), widget->size());
    for (const QWidget* at = widget->parentWidget(); at != nullptr && at != area; at = at->parentWidget()) {
        shown &= QRect(at->mapTo(area, QPoint(0, 0)), at->size());
    }
    return shown;
}

// The items a list or a grid paints itself, which no child widget stands for. In a grid of keys (the product
// tiles) each item is a key the cashier presses, never covered. In a list the item the cashier works on (selected,
// or marked with the view's kChosenRoleProperty role) is never covered either; the other items are texts the bar
// would rather leave readable, those of a list that keeps no selection before the others, and those of a list kept
// clear (the cart's lines) covered only where nothing else leaves room.
struct ViewItems {
    std::vector<QRect>& must;
    std::vector<QRect>& tiles;
    std::vector<QRect>& items;
    std::vector<QRect>& rather;
    std::vector<QRect>& otherLines;
    std::vector<QRect>& emptyEnds;
};

void itemsOf(const QWidget* area, const QAbstractItemView* view, ViewItems out) {
    const QAbstractItemModel* model = view->model();
    const QWidget* port = view->viewport();
    if (model == nullptr || !port->isVisible()) {
        return;
    }
    const QRect visible = port->rect();
    const QRect shown = shownIn(area, port);
    const bool keys = view->property(ToastHost::kItemsAreKeysProperty).toBool();
    // Rows the page reads as a whole (the cart's lines): none covered, the chosen one or not.
    const bool kept = ToastHost::keptClear(view);
    const bool noSelection = view->selectionMode() == QAbstractItemView::NoSelection;
    const QItemSelectionModel* selection = view->selectionModel();
    // A view that draws the chosen item itself names the role that marks it.
    const QVariant chosenRole = view->property(ToastHost::kChosenRoleProperty);
    int lastBottom = -1;
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
            const QModelIndex index = model->index(row, column, view->rootIndex());
            const QRect item = view->visualRect(index) & visible;
            if (item.isEmpty()) {
                continue;
            }
            lastBottom = std::max(lastBottom, item.bottom());
            const bool chosen = (selection != nullptr && selection->isSelected(index)) ||
                                (chosenRole.isValid() && index.data(chosenRole.toInt()).toBool());
            std::vector<QRect>& into = keys             ? out.tiles
                                       : chosen || kept ? out.must
                                       : noSelection    ? out.items
                                                        : out.rather;
            const QRect rect = QRect(port->mapTo(area, item.topLeft()), item.size()) & shown;
            into.push_back(rect);
            // The lines of a list that marks the one worked on, other than that one: where the page keeps no place
            // for the bar and nothing else is free, they bear it.
            // A line holding keys of its own (a reward's, with its remove key) is no such line.
            if (kept && !chosen && !keys && chosenRole.isValid() && view->indexWidget(index) == nullptr) {
                out.otherLines.push_back(rect);
            }
        }
    }
    // Under its last line such a list shows nothing: the first room a page without a place gives the bar.
    if (kept && !keys && chosenRole.isValid() && lastBottom + 1 < visible.bottom()) {
        const QRect end(visible.left(), lastBottom + 1, visible.width(), visible.bottom() - lastBottom);
        out.emptyEnds.push_back(QRect(port->mapTo(area, end.topLeft()), end.size()) & shown);
    }
}

// The tallest block of rectangles lying one under the other with no gap wider than a few pixels (a list's lines),
// as one rectangle; empty when there are none.
QRect tallestRun(std::vector<QRect> rects) {
    std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    QRect best;
    QRect run;
    for (const QRect& rect : rects) {
        if (rect.isEmpty()) {
            continue;
        }
        if (!run.isEmpty() && rect.top() <= run.bottom() + 4 && rect.left() < run.right() &&
            rect.right() > run.left()) {
            run = run.united(rect);
        } else {
            run = rect;
        }
        if (run.height() > best.height()) {
            best = run;
        }
    }
    return best;
}

}  // namespace

void ToastHost::collect(std::vector<QRect>& must, std::vector<QRect>& tiles, std::vector<QRect>& items,
                        std::vector<QRect>& rather, std::vector<QRect>& otherLines,
                        std::vector<QRect>& emptyEnds) const {
    if (m_avoided.isValid()) {
        rather.push_back(m_avoided);
    }
    for (const QPointer<QWidget>& widget : m_avoidedWidgets) {
        if (widget && widget->isVisible()) {
            must.push_back(shownIn(m_area, widget));
        }
    }
    if (!m_route || !m_route->isVisible()) {
        return;
    }
    for (const QWidget* widget : m_route->findChildren<QWidget*>()) {
        if (!widget->isVisible()) {
            continue;
        }
        const QRect shown = shownIn(m_area, widget);
        if (shown.isEmpty()) {
            continue;
        }
        if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
            itemsOf(m_area, view, {must, tiles, items, rather, otherLines, emptyEnds});
        } else if (pressable(widget) || widget->property("alwaysWhole").toBool() ||
                   widget->property(kKeptClearProperty).toBool()) {
            must.push_back(shown);
        } else if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty()) {
            rather.push_back(shown);
        }
    }
}

void ToastHost::setTextPixels(int pixels) {
    if (pixels == m_textPixels) {
        return;
    }
    m_textPixels = pixels;
    m_label->setStyleSheet(pixels > 0 ? QStringLiteral("QLabel { font-size: %1px; }").arg(pixels) : QString());
    m_label->ensurePolished();
    m_bar->layout()->invalidate();
}

bool ToastHost::layInPlace(const QRect& place, int leastTextPixels) {
    const Theme& theme = Theme::of(m_area);
    m_bar->layout()->setContentsMargins(theme.px(NoticePlace::kPaddingX), theme.px(NoticePlace::kPaddingY),
                                        theme.px(NoticePlace::kPaddingX), theme.px(NoticePlace::kPaddingY));
    const QRect room = place.adjusted(theme.px(NoticePlace::kMarginX), theme.px(NoticePlace::kMarginY),
                                      -theme.px(NoticePlace::kMarginX), -theme.px(NoticePlace::kMarginY));
    if (room.width() <= 0 || room.height() <= 0) {
        return false;
    }
    const auto heightAt = [this](int width) {
        const int height = m_bar->heightForWidth(width);
        return height > 0 ? height : m_bar->sizeHint().height();
    };
    // The theme's size first, then a pixel smaller at a time: a long message is read whole, smaller, in the place.
    const int themed = theme.px(NoticePlace::kBaseTextPixels);
    for (int pixels = themed; pixels >= std::min(themed, leastTextPixels); --pixels) {
        setTextPixels(pixels == themed ? 0 : pixels);
        // As wide as its text on one line, within the place: a short message does not run across the window.
        const QMargins padding = m_bar->layout()->contentsMargins();
        const int oneLine = m_label->fontMetrics().horizontalAdvance(m_label->text()) + padding.left() +
                            padding.right() + 2 * m_label->margin() + theme.px(8);
        int width = std::min(room.width(), std::max(theme.px(320), oneLine));
        if (heightAt(width) > room.height()) {
            width = room.width();
        }
        const int height = heightAt(width);
        if (height <= room.height()) {
            m_bar->setGeometry(room.x() + (room.width() - width) / 2, room.y() + (room.height() - height) / 2, width,
                               height);
            return true;
        }
    }
    setTextPixels(0);
    return false;
}

void ToastHost::relayout(int bottomInset) {
    m_bottomInset = bottomInset;
    if (!m_bar->isVisible()) {
        return;
    }
    const Theme& theme = Theme::of(m_area);
    const QRect place = noticePlace();
    if (!place.isEmpty() && layInPlace(place, NoticePlace::kLeastTextPixels)) {
        m_bar->raise();
        return;
    }
    setTextPixels(0);
    const int margin = theme.px(16);
    m_bar->layout()->setContentsMargins(theme.px(20), theme.px(14), theme.px(20), theme.px(14));
    const int available = std::max(theme.px(120), m_area->width() - 2 * margin);
    const int preferred =
        std::min(available, std::max(theme.px(320), std::min(theme.px(640), m_bar->sizeHint().width())));
    const auto sizeAt = [this](int width) {
        const int height = m_bar->heightForWidth(width) > 0 ? m_bar->heightForWidth(width) : m_bar->sizeHint().height();
        return QSize(width, height);
    };
    // Where the widest bar finds no room, a narrower and taller one may.
    ToastPlacement::Inputs inputs;
    inputs.area = m_area->size();
    inputs.bottomInset = bottomInset;
    inputs.margin = margin;
    for (const int width : {preferred, theme.px(320), theme.px(240)}) {
        if (width <= preferred && (inputs.sizes.empty() || width < inputs.sizes.back().width())) {
            inputs.sizes.push_back(sizeAt(width));
        }
    }
    // Last, across the area: a long message on fewer lines finds room under a short list's last rows.
    if (available > preferred) {
        inputs.sizes.push_back(sizeAt(available));
    }
    // A message over a dialog's buttons, over a page's actions, tiles and figures or over the line being worked on
    // hides what the cashier is about to press or read; a list's other lines, the dialog's title and the page's
    // captions may be covered where nothing else is free.
    std::vector<QRect> items;
    std::vector<QRect> rather;
    std::vector<QRect> otherLines;
    std::vector<QRect> emptyEnds;
    collect(inputs.avoided, inputs.tiles, items, rather, otherLines, emptyEnds);
    inputs.lesser = {items, rather};
    const ToastPlacement::Placement found = ToastPlacement::place(inputs);
    QRect bar = found.bar;
    if (!found.free && place.isEmpty()) {
        // A page too short to keep a place (a small window at a large zoom, its room given to the cart's three lines
        // and their keys): under the cart's last line, else over its lines other than the one worked on, fitted to
        // them as to a place.
        std::vector<QRect> rooms = emptyEnds;
        std::sort(rooms.begin(), rooms.end(), [](const QRect& a, const QRect& b) { return a.height() > b.height(); });
        rooms.push_back(tallestRun(otherLines));
        for (const QRect& room : rooms) {
            if (!room.isEmpty() && layInPlace(room, NoticePlace::kLeastTextPixels) &&
                std::none_of(inputs.avoided.begin(), inputs.avoided.end(), [&](const QRect& kept) {
                    return kept.intersects(m_bar->geometry()) && !room.contains(kept);
                })) {
                m_bar->raise();
                return;
            }
        }
        // Else a free room elsewhere for the bar drawn as in a place, its text a pixel smaller at a time, as wide
        // as its text or across the area, over no key, tile or figure (a narrow till at a large zoom, where the bar
        // at its size lay over the tiles or the line worked on).
        m_bar->layout()->setContentsMargins(theme.px(NoticePlace::kPaddingX), theme.px(NoticePlace::kPaddingY),
                                            theme.px(NoticePlace::kPaddingX), theme.px(NoticePlace::kPaddingY));
        ToastPlacement::Inputs small = inputs;
        small.margin = theme.px(NoticePlace::kMarginX);
        const int themed = theme.px(NoticePlace::kBaseTextPixels);
        for (int pixels = themed; pixels >= std::min(themed, int(NoticePlace::kLeastTextPixels)); --pixels) {
            setTextPixels(pixels == themed ? 0 : pixels);
            small.sizes.clear();
            for (const int width : {preferred, theme.px(320), theme.px(240), theme.px(180), theme.px(150), available}) {
                small.sizes.push_back(sizeAt(std::min(width, available)));
            }
            const ToastPlacement::Placement elsewhere = ToastPlacement::place(small);
            if (elsewhere.free) {
                m_bar->setGeometry(elsewhere.bar);
                m_bar->raise();
                return;
            }
        }
        setTextPixels(0);
        m_bar->layout()->setContentsMargins(theme.px(20), theme.px(14), theme.px(20), theme.px(14));
        bar.setSize(sizeAt(bar.width()));
    }
    if (!found.free && !place.isEmpty()) {
        // Too long for the place even set small: a free room elsewhere for the bar drawn as in the place, its text a
        // pixel smaller at a time (the title bar's empty middle), keeping clear of what the page keeps clear.
        m_bar->layout()->setContentsMargins(theme.px(NoticePlace::kPaddingX), theme.px(NoticePlace::kPaddingY),
                                            theme.px(NoticePlace::kPaddingX), theme.px(NoticePlace::kPaddingY));
        // The page's texts and figures are kept clear too, whatever the size it takes.
        ToastPlacement::Inputs small = inputs;
        small.margin = theme.px(NoticePlace::kMarginX);
        for (const std::vector<QRect>& group : inputs.lesser) {
            small.avoided.insert(small.avoided.end(), group.begin(), group.end());
        }
        small.lesser.clear();
        const int themed = theme.px(NoticePlace::kBaseTextPixels);
        for (int pixels = themed; pixels >= std::min(themed, int(NoticePlace::kLeastTextPixels)); --pixels) {
            setTextPixels(pixels == themed ? 0 : pixels);
            small.sizes.clear();
            for (const int width : {preferred, theme.px(320), theme.px(240)}) {
                if (width <= preferred && (small.sizes.empty() || width < small.sizes.back().width())) {
                    small.sizes.push_back(sizeAt(width));
                }
            }
            const ToastPlacement::Placement elsewhere = ToastPlacement::place(small);
            if (elsewhere.free) {
                m_bar->setGeometry(elsewhere.bar);
                m_bar->raise();
                return;
            }
        }
        // Else the place with the empty room above it (the foot of a column of a few keys), else across the place
        // and up from it, over the least of the page, rather than cut.
        std::vector<QRect> every = inputs.avoided;
        for (const std::vector<QRect>* group : {&inputs.tiles, &items, &rather}) {
            every.insert(every.end(), group->begin(), group->end());
        }
        int top = 0;
        for (const QRect& rect : every) {
            if (rect.bottom() < place.top() && rect.right() >= place.left() && rect.left() <= place.right()) {
                top = std::max(top, rect.bottom() + 1);
            }
        }
        const QRect above(place.left(), top, place.width(), place.bottom() + 1 - top);
        if (above.height() > place.height() && layInPlace(above, NoticePlace::kLeastTextPixels)) {
            m_bar->raise();
            return;
        }
        m_bar->layout()->setContentsMargins(theme.px(NoticePlace::kPaddingX), theme.px(NoticePlace::kPaddingY),
                                            theme.px(NoticePlace::kPaddingX), theme.px(NoticePlace::kPaddingY));
        setTextPixels(NoticePlace::kLeastTextPixels);
        const QRect room = place.adjusted(theme.px(NoticePlace::kMarginX), 0, -theme.px(NoticePlace::kMarginX),
                                          -theme.px(NoticePlace::kMarginY));
        const int height = sizeAt(room.width()).height();
        bar = QRect(room.x(), std::max(0, room.bottom() + 1 - height), room.width(), height);
    }
    m_bar->setGeometry(bar);
    m_bar->raise();
}

}  // namespace corvel
