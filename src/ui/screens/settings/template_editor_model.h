#pragma once

#include <QString>
#include <cstdint>

#include "printing/print_template.h"

namespace corvel {

// The rules of the layout editor, free of widgets: how a slider line reads and maps to its field, what Reset
// restores, which lines a template shows, and which preview may still be published.
class TemplateEditorModel {
public:
    struct Slider {
        double min = 0;
        double max = 0;
        int divisions = 40;
        // The slider's position, clamped into the range, as a step number.
        int stepOf(double value) const;
        double valueAt(int step) const;
    };

    // "Top margin : 3.0 mm": the value with one decimal and a point; no unit gives no trailing blank.
    static QString sliderTitle(const QString& label, double value, const QString& unit);
    // A slider's value into its field. The paper width is a roll width chosen, which brings its printer's dots
    // as in the printing tab.
    static void setSliderValue(PrintTemplate& tpl, double PrintTemplate::*field, double value);
    // The type's default layout, keeping the printer and the number of copies of the template it replaces.
    static PrintTemplate reset(const PrintTemplate& current);

    // Lines that come and go with the values.
    static bool showsThermalLines(const PrintTemplate& tpl) { return tpl.docType == PrintTemplate::thermal; }
    static bool showsEscPosLines(const PrintTemplate& tpl) {
        return showsThermalLines(tpl) && tpl.printMode == PrintTemplate::modeEscPos;
    }

    // Each render takes a ticket; only the newest ticket may publish, so a slow older render never replaces the
    // preview of a newer one.
    int64_t startRender() { return ++m_lastTicket; }
    bool mayPublish(int64_t ticket) const { return ticket == m_lastTicket; }

private:
    int64_t m_lastTicket = 0;
};

}  // namespace corvel
