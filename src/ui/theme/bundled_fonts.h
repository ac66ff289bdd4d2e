#pragma once

#include <QString>
#include <QStringList>

namespace corvel {

// The interface families shipped beside the program (data/assets/fonts/ui/<family>/*.ttf), registered with the
// application's font database before the theme asks for them.
class BundledFonts {
public:
    // The program's own folder of interface fonts.
    static QString folder();
    // Registers every font file below folder (once per folder and run) and gives the families they hold.
    static QStringList load(const QString& folder);
};

}  // namespace corvel
