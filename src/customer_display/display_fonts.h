#pragma once

#include <QString>

namespace corvel {

// The font family a font setting names: a built-in family as it is, "file:" and a family loaded from the
// "fonts" folder of the data folder, anything else "Segoe UI".
class DisplayFonts {
public:
    static QString resolve(const QString& setting, const QString& dataDir);
};

}  // namespace corvel
