#pragma once

#include <QString>
#include <QStringList>

namespace corvel {

// The advertising images of a folder.
class AdImages {
public:
    // True for a path ending, in any case, with an image extension the display can show.
    static bool isAdImage(const QString& path);
    // The image files directly in the folder (subfolders are not searched), by lower-case file name; empty when
    // the folder is missing or cannot be read.
    static QStringList list(const QString& folder);
};

}  // namespace corvel
