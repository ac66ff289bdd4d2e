#include "ui/automation/layout_overlap.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QWidget>

#include "ui/automation/text_fit.h"
#include "ui/controls/navigator.h"
#include "ui/controls/notice_place.h"
#include "ui/controls/toast_host.h"

namespace corvel {

namespace {

// A view that paints its own content (a list's rows, a document's page) is a thing the cashier reads: a control
// drawn over it hides what it shows. A scroll area of widgets is not: its widgets are looked at one by one.
bool paintsItsContent(const QWidget* widget) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget);
    return area != nullptr && qobject_cast<const QScrollArea*>(widget) == nullptr &&
           qobject_cast<const QTextEdit*>(widget) == nullptr && qobject_cast<const QPlainTextEdit*>(widget) == nullptr;
}

bool showsSomething(const QWidget* widget) {
    if (paintsItsContent(widget)) {
        return true;
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return !label->text().isEmpty() || !label->pixmap().isNull();
    }
    return qobject_cast<const QAbstractButton*>(widget) != nullptr ||
           qobject_cast<const QLineEdit*>(widget) != nullptr || qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr || qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
}

bool overlaysByDesign(const QWidget* widget) {
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (at->property(LayoutOverlap::designProperty).toBool()) {
            return true;
        }
    }
    return false;
}

bool inToast(const QWidget* widget) {
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (at->objectName() == QLatin1String("toast")) {
            return true;
        }
    }
    return false;
}

// A message bar floats over the page for a few seconds by design: it may lie over a caption or a control that
// cannot be used now, never over a control the cashier presses or types in, nor over a figure read aloud (the
// total, the change, the order's reference).
// The page names the figures a message speaks of (the order's reference on the receipt screen).
bool toastMayCover(const QWidget* widget, const Route* top) {
    // The page names what a message must never cover, enabled or not (the sale keys, the header's names, a
    // customer's balance).
    if (ToastHost::keptClear(widget)) {
        return false;
    }
    if (top != nullptr) {
        for (const QPointer<QWidget>& kept : top->toastClearOf()) {
            if (kept && (kept == widget || kept->isAncestorOf(widget))) {
                return false;
            }
        }
    }
    if (!widget->isEnabled()) {
        return true;
    }
    return qobject_cast<const QLabel*>(widget) != nullptr && !widget->property("alwaysWhole").toBool();
}

// The part of widget the window shows, in the window's coordinates: each parent clips it.
QRect shownRect(const QWidget& window, const QWidget* widget) {
    QRect shown(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    for (const QWidget* at = widget->parentWidget(); at != nullptr && at != &window; at = at->parentWidget()) {
        shown &= QRect(at->mapTo(&window, QPoint(0, 0)), at->size());
    }
    return shown;
}

// What of a list a message bar may not lie over, each in the window's coordinates and clipped to what its viewport
// shows: the chosen rows (the line being worked on, selected or marked with the list's chosen role), every row of a
// list the page keeps clear (the cart's lines; the ones not worked on only while the page keeps a place for the bar)
// and every tile of a grid of keys but a sliver scrolled nearly out of view. Over a list's other rows or its empty
// end a bar is the layout's last resort.
std::vector<QRect> keptRows(const QWidget& window, const QAbstractItemView* view) {
    std::vector<QRect> rows;
    const QAbstractItemModel* model = view->model();
    if (model == nullptr) {
        return rows;
    }
    const QWidget* viewport = view->viewport();
    const QRect shown = shownRect(window, viewport);
    const QPoint origin = viewport->mapTo(&window, QPoint(0, 0));
    const QModelIndex root = view->rootIndex();
    const int columns = model->columnCount(root);
    const QItemSelectionModel* selection = view->selectionModel();
    const QVariant chosenRole = view->property(ToastHost::kChosenRoleProperty);
    if (view->property(ToastHost::kItemsAreKeysProperty).toBool()) {
        constexpr int kSliver = 16;
        for (int row = 0; row < model->rowCount(root); ++row) {
            for (int column = 0; column < columns; ++column) {
                const QRect tile = view->visualRect(model->index(row, column, root)).translated(origin) & shown;
                if (tile.height() >= kSliver && tile.width() > 1) {
                    rows.push_back(tile);
                }
            }
        }
        return rows;
    }
    // The other lines of a kept list that marks the one worked on (the cart's) bear a bar where the page keeps no
    // place for it (NoticePlace): a window too short at its zoom for the place, the cart's three lines and their keys.
    bool placeKept = false;
    for (const NoticePlace* place : window.findChildren<const NoticePlace*>()) {
        placeKept = placeKept || (place->isVisible() && !LayoutOverlap::outOfSight(place));
    }
    const bool kept = ToastHost::keptClear(view) && (!chosenRole.isValid() || placeKept);
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex first = model->index(row, 0, root);
        const bool chosen = kept || (selection != nullptr && selection->isRowSelected(row, root)) ||
                            (chosenRole.isValid() && first.data(chosenRole.toInt()).toBool()) ||
                            view->indexWidget(first) != nullptr;
        if (!chosen) {
            continue;
        }
        QRect rect;
        for (int column = 0; column < columns; ++column) {
            rect |= view->visualRect(model->index(row, column, root));
        }
        rect = rect.translated(origin) & shown;
        if (rect.width() > 1 && rect.height() > 1) {
            rows.push_back(rect);
        }
    }
    return rows;
}

// A control inside another control (a label on a composite key, a combo box's field) is part of it.
bool holds(const QWidget* outer, const QWidget* inner) {
    return outer->isAncestorOf(inner) || inner->isAncestorOf(outer);
}

}  // namespace

bool LayoutOverlap::outOfSight(const QWidget* widget) {
    for (const QWidget* at = widget->parentWidget(); at != nullptr; at = at->parentWidget()) {
        const auto* nav = qobject_cast<const Navigator*>(at);
        if (nav == nullptr) {
            continue;
        }
        const QWidget* cover = nav->isCovered() ? nav->cover() : nullptr;
        const QWidget* panel = nav->bottomPanel();
        const auto inside = [widget](const QWidget* outer) {
            return outer != nullptr && (outer == widget || outer->isAncestorOf(widget));
        };
        if (cover != nullptr && !inside(cover) && !inside(panel)) {
            return true;
        }
        const Route* route = nav->routeOf(widget);
        if (route != nullptr && route != nav->current()) {
            return true;
        }
    }
    return false;
}

std::vector<LayoutOverlap::Overlap> LayoutOverlap::check(const QWidget& window) {
    const auto* nav = window.findChild<const Navigator*>();
    const Route* top = nav != nullptr ? nav->current() : nullptr;
    struct Shown {
        const QWidget* widget;
        QRect rect;
        // Looked at only under a message bar: a part the page keeps clear of messages that shows nothing of its
        // own (a row of keys, a painted chip), whose every pixel a bar must leave alone.
        bool underBarOnly = false;
    };
    std::vector<Shown> controls;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || overlaysByDesign(widget) || outOfSight(widget)) {
            continue;
        }
        const bool shows = showsSomething(widget);
        if (!shows && !widget->property(ToastHost::kKeptClearProperty).toBool()) {
            continue;
        }
        const QRect rect = shownRect(window, widget);
        if (rect.width() > 1 && rect.height() > 1) {
            controls.push_back({widget, rect, !shows});
        }
    }
    std::vector<Overlap> found;
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const QRect common = controls[i].rect.intersected(controls[j].rect);
            const QWidget* one = controls[i].widget;
            const QWidget* other = controls[j].widget;
            if (common.width() <= 1 || common.height() <= 1 || holds(one, other)) {
                continue;
            }
            if ((controls[i].underBarOnly || controls[j].underBarOnly) && inToast(one) == inToast(other)) {
                continue;
            }
            const bool toastOverCaption = (inToast(one) && !inToast(other) && toastMayCover(other, top)) ||
                                          (inToast(other) && !inToast(one) && toastMayCover(one, top));
            if (toastOverCaption) {
                continue;
            }
            // Over a list, a message bar hides the chosen rows and the tiles it crosses.
            const QWidget* listed = inToast(one) ? other : inToast(other) ? one : nullptr;
            const auto* list = qobject_cast<const QAbstractItemView*>(listed);
            if (list != nullptr && !inToast(list)) {
                const QRect bar = listed == one ? controls[j].rect : controls[i].rect;
                QRect hidden;
                for (const QRect& row : keptRows(window, list)) {
                    const QRect common = row & bar;
                    if (common.width() > 2 && common.height() > 2) {
                        hidden |= common;
                    }
                }
                if (hidden.width() > 1 && hidden.height() > 1) {
                    found.push_back({TextFit::nameOf(controls[i].widget), TextFit::nameOf(controls[j].widget), hidden});
                }
                continue;
            }
            found.push_back({TextFit::nameOf(controls[i].widget), TextFit::nameOf(controls[j].widget), common});
        }
    }
    return found;
}

}  // namespace corvel
