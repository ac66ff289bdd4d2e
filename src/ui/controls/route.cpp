#include "ui/controls/route.h"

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

void Route::finish(const QVariant& result) {
    if (m_finished) {
        return;
    }
    m_finished = true;
    emit finished(result);
}

}  // namespace corvel
