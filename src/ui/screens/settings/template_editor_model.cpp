/*
 * Converts between a template's values and slider steps, writes slider titles and makes the reset
 * template, all without keeping state.
 */
#include "ui/screens/settings/template_editor_model.h"

#include <algorithm>
#include <cmath>

namespace corvel {

// For 0 to 30 in 40 divisions, 3.0 is step 4 and valueAt(4) is 3.0 again. The range must not be
// empty, as its length is the divisor.
int TemplateEditorModel::Slider::stepOf(double value) const {
    const double clamped = std::clamp(value, min, max);
    return int(std::lround((clamped - min) / (max - min) * divisions));
}

double TemplateEditorModel::Slider::valueAt(int step) const {
    return min + (max - min) * double(std::clamp(step, 0, divisions)) / double(divisions);
}

QString TemplateEditorModel::sliderTitle(const QString& label, double value, const QString& unit) {
    QString title = label + QStringLiteral(" : ") + QString::number(value, 'f', 1);
    if (!unit.isEmpty()) {
        title += QLatin1Char(' ') + unit;
    }
    return title;
}

// Comparing the member pointer singles out the paper width, the one field that is not simply
// assigned.
void TemplateEditorModel::setSliderValue(PrintTemplate& tpl, double PrintTemplate::*field, double value) {
    if (field == &PrintTemplate::paperWidthMm) {
        tpl.chooseRollWidth(value);
    } else {
        tpl.*field = value;
    }
}

PrintTemplate TemplateEditorModel::reset(const PrintTemplate& current) {
    PrintTemplate fresh = PrintTemplate::defaults(current.docType);
    fresh.docType = current.docType;
    fresh.printerName = current.printerName;
    fresh.copies = current.copies;
    return fresh;
}

}  // namespace corvel
