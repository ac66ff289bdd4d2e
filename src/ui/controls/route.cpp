#include "ui/controls/route.h"

#include <QWidget>

namespace corvel {

Route::Route(Kind kind, QWidget* content, QVariant cancelResult)
    : m_kind(kind), m_content(content), m_cancelResult(std::move(cancelResult)) {}

Route::~Route() = default;

void Route::finish(const QVariant& result) {
    if (m_finished) {
        return;
    }
    m_finished = true;
    emit finished(result);
}

}  // namespace corvel
