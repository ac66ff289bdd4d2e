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
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "ui/controls/least_height.h"
#include "ui/controls/scrim.h"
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
    m_plannedTotal = m_waiting.empty() ? durationMs(m_kind) : readingMs(m_kind);
    m_timer.start(std::max(0, m_plannedTotal - shown));
}

void ToastHost::next() {
    if (m_waiting.empty()) {
        m_timer.stop();
        m_bar->hide();
        setBand(0);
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
    setBand(0);
}

void ToastHost::setBand(int pixels) {
    if (pixels != m_band) {
        m_band = pixels;
        if (pixels == 0) {
            // Before the page is laid out again without the band.
            m_foldsHeld = false;
            const QList<QPointer<QWidget>> folded = std::exchange(m_folded, {});
            for (const QPointer<QWidget>& widget : folded) {
                if (widget) {
                    widget->show();
                }
            }
        }
        emit bandChanged(pixels);
    }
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

void ToastHost::setAvoidedWidgets(const QList<QPointer<QWidget>>& widgets) {
    if (widgets != m_avoidedWidgets) {
        for (const QPointer<QWidget>& widget : m_avoidedWidgets) {
            if (widget && widget != m_route) {
                widget->removeEventFilter(this);
            }
        }
        m_avoidedWidgets = widgets;
        for (const QPointer<QWidget>& widget : m_avoidedWidgets) {
            if (widget) {
                widget->installEventFilter(this);
            }
        }
        relayout(m_bottomInset);
    }
}

void ToastHost::setRoute(QWidget* content, bool whole) {
    if (content == m_route && whole == m_routeWhole) {
        return;
    }
    m_routeWhole = whole;
    if (m_route && !m_avoidedWidgets.contains(m_route)) {
        m_route->removeEventFilter(this);
    }
    m_route = content;
    if (m_route) {
        m_route->installEventFilter(this);
    }
    relayout(m_bottomInset);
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
            if (watched == m_route) {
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
// would rather leave readable, those of a list that keeps no selection before the others.
struct ViewItems {
    std::vector<QRect>& must;
    std::vector<QRect>& tiles;
    std::vector<QRect>& items;
    std::vector<QRect>& rather;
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
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
            const QModelIndex index = model->index(row, column, view->rootIndex());
            const QRect item = view->visualRect(index) & visible;
            if (item.isEmpty()) {
                continue;
            }
            const bool chosen = (selection != nullptr && selection->isSelected(index)) ||
                                (chosenRole.isValid() && index.data(chosenRole.toInt()).toBool());
            std::vector<QRect>& into = keys             ? out.tiles
                                       : chosen || kept ? out.must
                                       : noSelection    ? out.items
                                                        : out.rather;
            into.push_back(QRect(port->mapTo(area, item.topLeft()), item.size()) & shown);
        }
    }
}

}  // namespace

void ToastHost::collect(std::vector<QRect>& must, std::vector<QRect>& tiles, std::vector<QRect>& items,
                        std::vector<QRect>& rather) const {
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
            itemsOf(m_area, view, {must, tiles, items, rather});
        } else if (pressable(widget) || widget->property("alwaysWhole").toBool() ||
                   widget->property(kKeptClearProperty).toBool()) {
            must.push_back(shown);
        } else if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty()) {
            rather.push_back(shown);
        }
    }
}

namespace {

// The layout under root that holds widget itself.
const QLayout* holding(const QLayout* root, const QWidget* widget) {
    if (root->indexOf(widget) >= 0) {
        return root;
    }
    for (int i = 0; i < root->count(); ++i) {
        if (const QLayout* inner = root->itemAt(i)->layout()) {
            if (const QLayout* found = holding(inner, widget)) {
                return found;
            }
        }
    }
    return nullptr;
}

// What the page's least height loses when widget folds away: its own least height and the gap its layout keeps
// beside it. A part in one column of several frees less where another column is as tall; the pages that fold a
// part keep it in their tallest column.
int freedBy(const QWidget* widget) {
    const int least = widget->minimumHeight() > 0 ? widget->minimumHeight() : widget->minimumSizeHint().height();
    int gap = 0;
    if (const QWidget* parent = widget->parentWidget(); parent != nullptr && parent->layout() != nullptr) {
        if (const QLayout* layout = holding(parent->layout(), widget)) {
            gap = std::max(0, layout->spacing());
        }
    }
    return std::max(0, least) + gap;
}

// The height a folding part of keys needs beyond its least to show one whole row of them: squeezed below that, it
// shows only parts of keys, so a band that would squeeze it so folds it away instead.
int shortOfAWholeRow(const QWidget* widget) {
    const auto* view = qobject_cast<const QAbstractItemView*>(widget);
    if (view == nullptr) {
        for (const QAbstractItemView* inner : widget->findChildren<const QAbstractItemView*>()) {
            if (inner->isVisible() && inner->property(ToastHost::kItemsAreKeysProperty).toBool()) {
                view = inner;
                break;
            }
        }
    }
    if (view == nullptr || view->model() == nullptr || view->model()->rowCount() == 0) {
        return 0;
    }
    const QRect first = view->visualRect(view->model()->index(0, 0));
    if (first.isEmpty()) {
        return 0;
    }
    const int row = first.height() + 2 * std::max(0, first.top() + view->verticalScrollBar()->value()) +
                    (widget->height() - view->viewport()->height());
    const int least = widget->minimumHeight() > 0 ? widget->minimumHeight() : widget->minimumSizeHint().height();
    return std::max(0, row - std::max(0, least));
}

}  // namespace

QList<QWidget*> ToastHost::foldable() const {
    QList<QWidget*> found;
    if (m_route && m_route->isVisible()) {
        for (QWidget* widget : m_route->findChildren<QWidget*>()) {
            if (widget->isVisible() && widget->property(kFoldsForBandProperty).toBool()) {
                found.append(widget);
            }
        }
    }
    return found;
}

void ToastHost::relayout(int bottomInset) {
    m_bottomInset = bottomInset;
    if (!m_bar->isVisible()) {
        return;
    }
    const Theme& theme = Theme::of(m_area);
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
    // A message over a dialog's buttons, over a page's actions, tiles and figures or over the line being worked on
    // hides what the cashier is about to press or read; a list's other lines, the dialog's title and the page's
    // captions may be covered where nothing else is free.
    std::vector<QRect> items;
    std::vector<QRect> rather;
    collect(inputs.avoided, inputs.tiles, items, rather);
    inputs.lesser = {items, rather};
    inputs.band = m_band;
    inputs.bandSize = sizeAt(available);
    const QList<QWidget*> folding = foldable();
    if (m_route && m_route->isVisible()) {
        // A dialog's card needs the scrim's margins around it; a page or a card needs its wrapped texts whole at
        // the width they have, which is more than its minimum size hint says.
        const auto* scrim = qobject_cast<const Scrim*>(m_route->parentWidget());
        const bool dialog = scrim != nullptr && scrim->card() == m_route;
        const int needed = m_routeWhole ? m_area->height() - bottomInset
                           : dialog     ? scrim->roomNeeded()
                                        : LeastHeight::at(m_route, m_route->width());
        inputs.spare = m_area->height() - bottomInset - needed;
        inputs.bandYields = dialog || m_routeWhole;
        for (const QWidget* widget : folding) {
            // What a part of keys needs for a whole row is no height the page can spare: a band that takes it
            // folds the part instead, which frees it as well.
            const int missing = shortOfAWholeRow(widget);
            inputs.spare -= missing;
            inputs.folding += freedBy(widget) + missing;
        }
    }
    const ToastPlacement::Placement place = ToastPlacement::place(inputs);
    m_bar->setGeometry(place.bar);
    m_bar->raise();
    // A page opened under a band the tiles had to fold for (a new sale's screen) folds its own as well.
    if (place.fold || (place.band > 0 && m_foldsHeld)) {
        m_foldsHeld = true;
        // Before the band lays the page out again, so that it fits above it.
        for (QWidget* widget : folding) {
            m_folded.append(widget);
            widget->hide();
        }
    }
    setBand(place.band);
}

}  // namespace corvel
