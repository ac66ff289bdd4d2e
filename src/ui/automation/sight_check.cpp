#include "ui/automation/sight_check.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>

#include "ui/automation/layout_overlap.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/in_view.h"
#include "ui/controls/navigator.h"
#include "ui/controls/pdf_view_figures.h"
#include "ui/controls/primary_control.h"
#include "ui/controls/summed_rows.h"
#include "ui/screens/pos/category_bar.h"
#include "ui/screens/pos/fit_button.h"

namespace corvel {

namespace {

// Slack for rounding between the layout's integer sizes.
constexpr int kSlack = 1;

QRect windowRect(const QWidget& window, const QWidget* widget) {
    return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
}

// The part of widget the window shows: each parent clips it, a scroll area's viewport included.
QRect shownRect(const QWidget& window, const QWidget* widget) {
    QRect shown = windowRect(window, widget);
    for (const QWidget* at = widget->parentWidget(); at != nullptr && at != &window; at = at->parentWidget()) {
        shown &= windowRect(window, at);
    }
    return shown & window.rect();
}

QString sizeText(const QRect& rect) {
    return QStringLiteral("%1x%2").arg(rect.width()).arg(rect.height());
}

// What the cashier may see now: not below the top route of its navigator, not under a cover.
bool sees(const QWidget* widget) {
    return widget->isVisible() && !LayoutOverlap::outOfSight(widget);
}

void primaryFaults(const QWidget& window, std::vector<TextFit::Cut>& faults) {
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!PrimaryControl::isPrimary(widget) || !sees(widget)) {
            continue;
        }
        const QRect whole = windowRect(window, widget);
        const QRect shown = shownRect(window, widget);
        if (shown.width() < whole.width() - kSlack || shown.height() < whole.height() - kSlack) {
            const auto* button = qobject_cast<const QAbstractButton*>(widget);
            faults.push_back({TextFit::nameOf(widget), button != nullptr ? button->text() : QString(),
                              QStringLiteral("the control this screen is for shows %1 px of %2")
                                  .arg(sizeText(shown), sizeText(whole))});
        }
    }
}

// A card given less height than its content needs draws its rows over each other, or past its edges: its
// layout's rows are looked at, since a row squeezed a little below its wish and still clear of its neighbours is no
// fault.
void cardFaults(const QWidget& window, const QWidget* card, std::vector<TextFit::Cut>& faults) {
    if (!sees(card) || card->layout() == nullptr) {
        return;
    }
    const QLayout* layout = card->layout();
    std::vector<QRect> rows;
    for (int i = 0; i < layout->count(); ++i) {
        const QLayoutItem* item = layout->itemAt(i);
        const QWidget* widget = item->widget();
        if (item->isEmpty() || (widget != nullptr && !widget->isVisible())) {
            continue;
        }
        rows.push_back(item->geometry());
    }
    const QRect inside = card->rect();
    for (size_t i = 0; i < rows.size(); ++i) {
        const QRect crossed = i + 1 < rows.size() ? rows[i] & rows[i + 1] : QRect();
        const bool past = rows[i].bottom() > inside.bottom() + kSlack;
        if (past || (crossed.height() > kSlack && crossed.width() > kSlack)) {
            faults.push_back({TextFit::nameOf(card), QString(),
                              QStringLiteral("the dialog needs %1 px of height, the window gives it %2: its rows "
                                             "are drawn over each other")
                                  .arg(card->minimumSizeHint().height())
                                  .arg(card->height())});
            break;
        }
    }
    const QRect placed = windowRect(window, card);
    if (!window.rect().contains(placed)) {
        faults.push_back({TextFit::nameOf(card), QString(),
                          QStringLiteral("the dialog lies past the window: %1 px of %2 show")
                              .arg(sizeText(placed & window.rect()), sizeText(placed))});
    }
}

// The parts of a sum (the payment lines of a split) partly out of view, and their sum not in view either: nothing on
// screen adds up what the cashier checks.
void summedFaults(const QWidget& window, std::vector<TextFit::Cut>& faults) {
    for (const QScrollArea* list : window.findChildren<QScrollArea*>()) {
        const QWidget* sum = SummedRows::sumOf(list);
        if (sum == nullptr || list->widget() == nullptr || !sees(list)) {
            continue;
        }
        const QRect view = shownRect(window, list->viewport());
        int rows = 0;
        int whole = 0;
        for (const QWidget* row : list->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!row->isVisible() || row->size().isEmpty()) {
                continue;
            }
            ++rows;
            whole += view.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(windowRect(window, row)) ? 1 : 0;
        }
        if (rows < 2 || whole == rows) {
            continue;
        }
        const QRect placed = windowRect(window, sum);
        const QRect shown = shownRect(window, sum);
        const bool sumInView =
            sees(sum) && shown.width() >= placed.width() - kSlack && shown.height() >= placed.height() - kSlack;
        if (!sumInView) {
            faults.push_back({TextFit::nameOf(list), QString(),
                              QStringLiteral("%1 of its %2 parts show whole, and their sum %3 is not in view")
                                  .arg(whole)
                                  .arg(rows)
                                  .arg(TextFit::nameOf(sum))});
        }
    }
}

// A document preview whose view holds none of the figures its document prints (only a logo, a letterhead): what
// it is opened for is not readable without scrolling.
void previewFaults(const QWidget& window, std::vector<TextFit::Cut>& faults) {
    for (const QPdfView* view : window.findChildren<QPdfView*>()) {
        if (!sees(view) || view->document() == nullptr || view->document()->status() != QPdfDocument::Status::Ready) {
            continue;
        }
        const std::vector<PdfViewFigures::Figure> figures = PdfViewFigures::of(*view->document());
        if (figures.empty()) {
            continue;
        }
        const std::vector<QRect> pages = PdfViewFigures::pageRects(*view);
        const QRect shown = PdfViewFigures::shown(*view);
        const bool any = std::any_of(figures.begin(), figures.end(), [&](const PdfViewFigures::Figure& figure) {
            return shown.contains(PdfViewFigures::placed(*view, pages, figure));
        });
        if (!any) {
            const QRect first = PdfViewFigures::placed(*view, pages, figures.front());
            faults.push_back({TextFit::nameOf(view), QString(),
                              QStringLiteral("the preview shows %1 px of its document and none of its %2 figures; "
                                             "the first lies %3 px down")
                                  .arg(sizeText(shown))
                                  .arg(figures.size())
                                  .arg(first.top())});
        }
    }
}

bool wholeInView(const QWidget& window, const QWidget* widget) {
    const QRect whole = windowRect(window, widget);
    const QRect shown = shownRect(window, widget);
    return shown.width() >= whole.width() - kSlack && shown.height() >= whole.height() - kSlack;
}

QString errorText(const QWidget* widget) {
    if (const auto* banner = qobject_cast<const ErrorBanner*>(widget)) {
        return banner->text();
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    return {};
}

// An error that answers what the cashier did, shown below the fold of a scrolling body: the action seems to have
// done nothing.
void errorFaults(const QWidget& window, std::vector<TextFit::Cut>& faults) {
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!InView::isError(widget) || !sees(widget) || errorText(widget).trimmed().isEmpty() ||
            wholeInView(window, widget)) {
            continue;
        }
        faults.push_back({TextFit::nameOf(widget), errorText(widget),
                          QStringLiteral("the error shows %1 px of %2: the cashier does not read it")
                              .arg(sizeText(shownRect(window, widget)), sizeText(windowRect(window, widget)))});
    }
}

// A category chosen with no way back out of it in view: the grid shows part of the products and nothing leads to
// the others (nor up to the chosen one's parent).
void wayBackFaults(const QWidget& window, std::vector<TextFit::Cut>& faults) {
    for (const CategoryBar* bar : window.findChildren<CategoryBar*>()) {
        const QWidget* screen = bar->parentWidget();
        if (!bar->chosen() || screen == nullptr || !sees(screen)) {
            continue;
        }
        bool all = false;
        bool up = false;
        for (const CategoryTileButton* tile :
             bar->isVisible() ? bar->shownTiles() : std::vector<CategoryTileButton*>()) {
            if (!tile->isVisible() || !wholeInView(window, tile)) {
                continue;
            }
            all = all || tile->tile().kind == CategoryTile::Kind::all;
            up = up || tile->tile().kind == CategoryTile::Kind::up;
        }
        if (!all) {
            faults.push_back({TextFit::nameOf(bar), QString(),
                              QStringLiteral("a category is chosen and no tile leading to every product is whole in "
                                             "view: no way back")});
        }
        if (bar->hasUp() && !up) {
            faults.push_back({TextFit::nameOf(bar), QString(),
                              QStringLiteral("a category is chosen and no tile leading up to its parent is whole in "
                                             "view: no way up")});
        }
    }
}

struct Key {
    const QAbstractButton* button;
    QRect rect;
    int pixels;
};

int drawnPixels(const QAbstractButton* button) {
    if (const auto* fit = dynamic_cast<const FitButton*>(button); fit != nullptr && fit->fittedFont()) {
        return QFontInfo(*fit->fittedFont()).pixelSize();
    }
    return QFontInfo(button->font()).pixelSize();
}

// Keys side by side in one row: they cross most of each other's height, with at most a key's height between them.
bool sideBySide(const QRect& a, const QRect& b) {
    const int common = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
    const int gap = std::max(a.left(), b.left()) - std::min(a.right(), b.right()) - 1;
    return common * 2 >= std::min(a.height(), b.height()) && gap <= std::max(a.height(), b.height()) &&
           !a.intersects(b);
}

void smallTypeFaults(const QWidget& window, std::vector<TextFit::Cut>& faults) {
    std::vector<Key> keys;
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text().trimmed().isEmpty() || !sees(button)) {
            continue;
        }
        const QRect shown = shownRect(window, button);
        if (shown.width() > 1 && shown.height() > 1) {
            keys.push_back({button, shown, drawnPixels(button)});
        }
    }
    for (const Key& key : keys) {
        int least = 0;
        int neighbours = 0;
        for (const Key& other : keys) {
            if (&other != &key && sideBySide(key.rect, other.rect)) {
                least = neighbours == 0 ? other.pixels : std::min(least, other.pixels);
                ++neighbours;
            }
        }
        // A pixel of rounding: a key shrunk to just its least share is as designed.
        if (neighbours > 0 && key.pixels < SightCheck::kLeastShare * least - 1.0) {
            faults.push_back({TextFit::nameOf(key.button), key.button->text(),
                              QStringLiteral("drawn at %1 px beside keys at %2 px").arg(key.pixels).arg(least)});
        }
    }
}

}  // namespace

std::vector<TextFit::Cut> SightCheck::check(const QWidget& window) {
    std::vector<TextFit::Cut> faults;
    primaryFaults(window, faults);
    // The dialog on top of each navigator in sight (the lock screen holds one of its own).
    for (const Navigator* nav : window.findChildren<Navigator*>()) {
        const Route* top = nav->current();
        if (top != nullptr && top->kind() == Route::Kind::Dialog && top->content() != nullptr) {
            cardFaults(window, top->content(), faults);
        }
    }
    smallTypeFaults(window, faults);
    summedFaults(window, faults);
    previewFaults(window, faults);
    errorFaults(window, faults);
    wayBackFaults(window, faults);
    return faults;
}

}  // namespace corvel
