/*
 * Ends a route at most once, and finds the button Escape should press through a property set on
 * the button itself.
 */
#include "ui/controls/route.h"

#include <QAbstractButton>
#include <QWidget>

#include "ui/controls/navigator.h"

namespace corvel {

Route::Route(Kind kind, QWidget* content, QVariant cancelResult)
    : m_kind(kind), m_content(content), m_cancelResult(std::move(cancelResult)) {}

Route::~Route() = default;

Route* Route::of(const QWidget* widget) {
    const Navigator* nav = Navigator::of(widget);
    return nav != nullptr ? nav->routeOf(widget) : nullptr;
}

namespace {

constexpr const char* kEscapeKey = "escapeKey";

}  // namespace

void Route::markEscapeKey(QAbstractButton* key) {
    key->setProperty(kEscapeKey, true);
}

QAbstractButton* Route::escapeKey() const {
    if (!m_content) {
        return nullptr;
    }
    // The search covers nested children at each call and the first match wins; a hidden ancestor
    // of the content does not rule a key out.
    for (QAbstractButton* key : m_content->findChildren<QAbstractButton*>()) {
        if (key->property(kEscapeKey).toBool() && key->isEnabled() && key->isVisibleTo(m_content)) {
            return key;
        }
    }
    return nullptr;
}

void Route::finish(const QVariant& result) {
    if (m_finished) {
        return;
    }
    // Set before the signal, so a slot that calls finish again returns above.
    m_finished = true;
    emit finished(result);
}

}  // namespace corvel
