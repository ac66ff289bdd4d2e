#pragma once

#include <QString>

namespace corvel {

// A fresh random version-4 UUID in its 36-character lower-case text form.
QString newUuid();

}  // namespace corvel
