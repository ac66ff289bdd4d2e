/*
 * Formats Qt's random UUID without the braces it adds by default.
 */
#include "core/uuid.h"

#include <QUuid>

namespace corvel {

QString newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace corvel
