#pragma once

#include <QByteArray>
#include <QString>

namespace corvel {

// The four document font files, as raw bytes, in this order: Latin regular and bold, Arabic regular and bold.
struct PdfFontData {
    QByteArray latinRegular;
    QByteArray latinBold;
    QByteArray arabicRegular;
    QByteArray arabicBold;

    static inline const char* const fileNames[4] = {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf",
                                                    "NotoSansArabic-Regular.ttf", "NotoSansArabic-Bold.ttf"};

    // Reads the four files from a folder; a missing or empty file raises std::runtime_error naming it.
    static PdfFontData fromFolder(const QString& folder);
    // The program's own fonts: "assets/fonts" in the data folder beside the executable.
    static QString assetsFolder();
};

// Font families of the document fonts, after they were handed to the font database.
struct FontFamilies {
    QString latin;
    QString arabic;

    // Registers the fonts once per set of bytes (the same bytes give the same families without registering
    // again). Throws std::runtime_error when a file is not a font.
    static FontFamilies of(const PdfFontData& fonts);
};

}  // namespace corvel
