#include "ui/automation/sight_check.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QLayout>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

#include "ui/controls/navigator.h"
#include "ui/controls/primary_control.h"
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

// What the cashier may see now: not below the top route, not under the cover.
class Sight {
public:
    explicit Sight(const QWidget& window) : m_nav(window.findChild<const Navigator*>()) {
        if (m_nav != nullptr) {
            m_top = m_nav->current();
            m_cover = m_nav->isCovered() ? m_nav->cover() : nullptr;
            m_panel = m_nav->bottomPanel();
        }
    }
    bool sees(const QWidget* widget) const {
        if (!widget->isVisible() || m_nav == nullptr) {
            return widget->isVisible();
        }
        const auto inside = [widget](const QWidget* outer) {
            return outer != nullptr && (outer == widget || outer->isAncestorOf(widget));
        };
        if (m_cover != nullptr && m_nav->isAncestorOf(widget) && !inside(m_cover) && !inside(m_panel)) {
            return false;
        }
        const Route* route = m_nav->routeOf(widget);
        return route == nullptr || route == m_top;
    }
    const Route* top() const { return m_cover == nullptr ? m_top : nullptr; }

private:
    const Navigator* m_nav;
    const Route* m_top = nullptr;
    const QWidget* m_cover = nullptr;
    const QWidget* m_panel = nullptr;
};

void primaryFaults(const QWidget& window, const Sight& sight, std::vector<TextFit::Cut>& faults) {
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!PrimaryControl::isPrimary(widget) || !sight.sees(widget)) {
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

// A card given less height than its content needs draws its rows over each other, or past its edges.
void cardFaults(const QWidget& window, const Sight& sight, std::vector<TextFit::Cut>& faults) {
    const Route* top = sight.top();
    if (top == nullptr || top->kind() != Route::Kind::Dialog || top->content() == nullptr) {
        return;
    }
    const QWidget* card = top->content();
    if (!card->isVisible()) {
        return;
    }
    const int needed = card->minimumSizeHint().height();
    if (needed > card->height() + kSlack) {
        faults.push_back({TextFit::nameOf(card), QString(),
                          QStringLiteral("the dialog needs %1 px of height, the window gives it %2")
                              .arg(needed)
                              .arg(card->height())});
    }
    const QRect placed = windowRect(window, card);
    if (!window.rect().contains(placed)) {
        faults.push_back({TextFit::nameOf(card), QString(),
                          QStringLiteral("the dialog lies past the window: %1 px of %2 show")
                              .arg(sizeText(placed & window.rect()), sizeText(placed))});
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

void smallTypeFaults(const QWidget& window, const Sight& sight, std::vector<TextFit::Cut>& faults) {
    std::vector<Key> keys;
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text().trimmed().isEmpty() || !sight.sees(button)) {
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
        if (neighbours > 0 && key.pixels < SightCheck::kLeastShare * least - 0.5) {
            faults.push_back({TextFit::nameOf(key.button), key.button->text(),
                              QStringLiteral("drawn at %1 px beside keys at %2 px").arg(key.pixels).arg(least)});
        }
    }
}

}  // namespace

std::vector<TextFit::Cut> SightCheck::check(const QWidget& window) {
    std::vector<TextFit::Cut> faults;
    const Sight sight(window);
    primaryFaults(window, sight, faults);
    cardFaults(window, sight, faults);
    smallTypeFaults(window, sight, faults);
    return faults;
}

}  // namespace corvel
