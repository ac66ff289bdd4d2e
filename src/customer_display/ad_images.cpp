/*
 * Finds a folder's images by file extension alone, without opening them. Each path is paired with
 * its lower-case name for sorting, and the names are then dropped.
 */
#include "customer_display/ad_images.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace corvel {

bool AdImages::isAdImage(const QString& path) {
    static const std::array<QString, 6> extensions = {QStringLiteral(".jpg"),  QStringLiteral(".jpeg"),
                                                      QStringLiteral(".png"),  QStringLiteral(".gif"),
                                                      QStringLiteral(".webp"), QStringLiteral(".bmp")};
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const QString& ext) { return path.endsWith(ext, Qt::CaseInsensitive); });
}

QStringList AdImages::list(const QString& folder) {
    if (folder.isEmpty()) {
        return {};
    }
    const QDir dir(folder);
    if (!dir.exists()) {
        return {};
    }
    std::vector<std::pair<QString, QString>> found;  // lower-case name, path
    // Hidden files are listed too and count as images if their extension fits.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.isFile() && isAdImage(entry.filePath())) {
            found.emplace_back(entry.fileName().toLower(), entry.filePath());
        }
    }
    // Names compare character by character, so "10.jpg" comes before "2.jpg". "A.png" and "a.png"
    // are equal here, and the stable sort leaves them in the order the folder listing gave.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList paths;
    paths.reserve(static_cast<qsizetype>(found.size()));
    for (auto& [name, path] : found) {
        paths.append(path);
    }
    return paths;
}

}  // namespace corvel
