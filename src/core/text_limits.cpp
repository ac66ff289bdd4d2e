#include "core/text_limits.h"

namespace corvel {

QString TextLimits::capped(const QString& text, int max) {
    if (text.size() <= max) {
        return text;
    }
    qsizetype end = max;
    if (end > 0 && text.at(end - 1).isHighSurrogate()) {
        --end;
    }
    return text.left(end);
}

}  // namespace corvel
