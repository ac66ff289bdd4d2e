#pragma once

#include <qcoro/qcorotask.h>

#include <QVariant>

class QWidget;

namespace corvel {

class DialogCard;
class Route;

// Opens card as a dialog route of context's navigator and completes with its result; the cancel result (and the
// card deleted) when there is no navigator. configure, when given, sees the route before it is shown.
QCoro::Task<QVariant> openCard(QWidget* context, DialogCard* card, QWidget* initialFocus, QVariant cancelResult,
                               std::function<void(Route*)> configure = {});
// Finishes the route that shows card with result.
void finishCard(const QWidget* card, const QVariant& result);

}  // namespace corvel
