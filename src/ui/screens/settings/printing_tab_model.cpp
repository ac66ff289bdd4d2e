/*
 * Builds the entries for the printer and roll width boxes, keeping the stored value as the item's
 * data apart from the label the user reads.
 */
#include "ui/screens/settings/printing_tab_model.h"

#include "core/fmt.h"

namespace corvel {

std::vector<SettingChoice> PrintingTabModel::printerChoices(const QList<PrinterInfo>& printers, const QString& stored,
                                                            const S& texts, bool listed) {
    const QString offline = QStringLiteral(" (") + texts.t(QStringLiteral("print.offline")) + QLatin1Char(')');
    std::vector<SettingChoice> choices{{QString(), texts.t(QStringLiteral("print.default_printer"))}};
    // An empty stored name is the default printer, which is already the first entry.
    bool found = stored.isEmpty();
    for (const PrinterInfo& printer : printers) {
        choices.push_back({printer.name, printer.isAvailable ? printer.name : printer.name + offline});
        found = found || printer.name == stored;
    }
    if (!found) {
        // A stored "Till" that is not in the list becomes "Till (offline)" in the label, with
        // "Till" still as its value.
        choices.push_back({stored, listed ? stored + offline : stored});
    }
    return choices;
}

std::vector<SettingChoice> PrintingTabModel::rollWidths() {
    // A measure keeps its number before its unit in a right-to-left list too.
    return {{58.0, Fmt::isolated(QStringLiteral("58 mm"))}, {80.0, Fmt::isolated(QStringLiteral("80 mm"))}};
}

QString PrintingTabModel::widthHint(double widthMm) {
    // The 'g' format drops trailing zeros: 72 gives "72" and gains ".0", while 57.5 stays as it
    // is.
    QString text = QString::number(widthMm, 'g', 12);
    if (!text.contains(QLatin1Char('.'))) {
        text += QStringLiteral(".0");
    }
    return Fmt::isolated(text + QStringLiteral(" mm"));
}

}  // namespace corvel
