#pragma once

#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "printing/label_settings.h"
#include "printing/page_format.h"

namespace corvel {

class CartCalculator;
struct Cart;
struct CartLine;

// What a label print takes from the cart and how it is laid out on paper, free of widgets.
class LabelJob {
public:
    using Size = LabelSettings::Size;
    static constexpr auto sizePresets = LabelSettings::sizePresets;
    static constexpr qint64 maxLabels = 1000;
    // Why a job of this many labels cannot print: the text key and its parameters; none when it can.
    struct Refusal {
        QString key;
        qint64 count = 0;
    };

    // "38×25"; a length that is not whole keeps one decimal.
    static QString presetLabel(const Size& size);
    // The size as shown on a chip: width first in every language (isolated, so that a right-to-left page does
    // not turn "38×25" into "25×38").
    static QString presetCaption(const Size& size);
    // The page of the job in points, without margins: the sheet, or one label (turned when rotated).
    static PageFormat pageFormat(const LabelSettings& settings);

    // The selected line alone when the scope asks for it and a line is selected; else every line.
    static std::vector<const CartLine*> linesInScope(const Cart& cart, const LabelSettings& settings);
    // The uuids of the lines in scope that sell something (quantity above 0), in cart order.
    static std::vector<QString> lineUuids(const Cart& cart, const LabelSettings& settings);
    // One item per product in the order of its first line: a product to weigh counts one label a line, others
    // their quantity rounded up (at least 1), or the custom count. The price of one unit comes from the
    // calculator with the cart's pricelist and fiscal position (the list price without it).
    static std::vector<LabelItem> items(const Cart& cart, const LabelSettings& settings,
                                        const CartCalculator* calculator);
    // The labels of every item; it saturates instead of wrapping, so a huge cart still reads as too many.
    static qint64 total(const std::vector<LabelItem>& items);
    static std::optional<Refusal> refusal(qint64 total);

    // The stepper's rules: the value text, whether a step stays within bounds, and the stepped value (three
    // decimals, halves away from zero).
    static QString stepperText(double value, int decimals, const QString& suffix);
    static bool canStep(double value, double step, double min, double max, int direction);
    static double stepped(double value, double step, int direction);
};

}  // namespace corvel
