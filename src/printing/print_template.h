#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "core/json.h"
#include "printing/settings_json.h"

namespace corvel {

// Layout and printer settings of one document type ("thermal" roll documents, "a4" and "a5" pages).
// Built by defaults or fromJson, every clamped field lies within its range and every enumerated field holds one of
// its listed values; the editors change the fields in place and save toJson.
struct PrintTemplate {
    static inline const QString thermal = QStringLiteral("thermal");
    static inline const QString a4 = QStringLiteral("a4");
    static inline const QString a5 = QStringLiteral("a5");

    static inline const QString layoutNormal = QStringLiteral("normal");
    static inline const QString layoutTable = QStringLiteral("table");
    static inline const QString modeEscPos = QStringLiteral("escpos");
    static inline const QString modeDriver = QStringLiteral("driver");

    static const QStringList& docTypes();
    static const QStringList& rollLayouts();
    static const QStringList& printModes();
    static constexpr std::array<int, 3> printerDotChoices{384, 512, 576};

    using Range = ClampRange;
    static constexpr Range paperWidthRange{40, 210};
    static constexpr Range marginRange{0, 40};
    static constexpr Range fontSizeRange{5, 16};
    static constexpr Range titleFontSizeRange{6, 30};
    static constexpr Range logoWidthRange{5, 120};
    static constexpr Range copiesRange{1, 5};
    static constexpr Range darknessRange{80, 240};

    QString docType = thermal;
    double paperWidthMm = 80;
    double marginTopMm = 3;
    double marginRightMm = 3;
    double marginBottomMm = 6;
    double marginLeftMm = 3;
    double fontSize = 8;
    double titleFontSize = 12;
    QString title;
    bool showLogo = true;
    double logoWidthMm = 30;
    QString logoAlign = QStringLiteral("center");
    QString headerText;
    QString footerText;
    bool showCompanyDetails = true;
    bool showCustomer = true;
    bool showProductCode = false;
    bool showProductImages = false;
    bool showDiscountColumn = true;
    bool showTaxColumn = false;
    bool showUnitPrice = true;
    bool showTaxBreakdown = true;
    bool showBarcode = true;
    bool showQrCode = false;
    bool showOfflineNotice = false;
    bool showPayments = true;
    int copies = 1;
    QString printerName;
    bool autoPrint = true;
    bool preview = false;
    QString rollLayout = layoutNormal;
    QString printMode = modeEscPos;
    int printerDots = 576;
    // Set once the dots were picked in the template editor: a roll width chosen later keeps them.
    bool printerDotsChosen = false;
    int printDarkness = 165;
    bool autoCut = true;

    // "a4" and "a5" give their own sets; every other value gives the "thermal" set.
    static PrintTemplate defaults(const QString& docType);
    // Never fails on a value of the wrong kind: such a value reads as the type's default.
    static PrintTemplate fromJson(const Json& map);
    Json toJson() const;

    // The raster width of a common head for a roll width (58 mm: 384 dots, 80 mm: 576); 0 for any other width.
    static int rollDots(double paperWidthMm);
    // The roll width as chosen in the printing tab, bringing the raster width that goes with it unless the dots
    // were chosen in the editor.
    void chooseRollWidth(double paperWidthMm);

    bool isRoll() const { return docType == thermal; }
    // Roll documents sent to the printer as ESC/POS raster bytes rather than through the driver.
    bool directEscPos() const { return isRoll() && printMode == modeEscPos; }
    // The resolution a roll printer prints the page at: "printer_dots" across the paper width.
    double rasterDotsPerInch() const { return printerDots / (paperWidthMm / 25.4); }

    bool operator==(const PrintTemplate&) const = default;
};

}  // namespace corvel
