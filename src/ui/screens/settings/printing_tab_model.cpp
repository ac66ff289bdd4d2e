#include "ui/screens/settings/printing_tab_model.h"

namespace corvel {

std::vector<SettingChoice> PrintingTabModel::printerChoices(const QList<PrinterInfo>& printers, const QString& stored,
                                                            const S& texts) {
    const QString offline = QStringLiteral(" (") + texts.t(QStringLiteral("print.offline")) + QLatin1Char(')');
    std::vector<SettingChoice> choices{{QString(), texts.t(QStringLiteral("print.default_printer"))}};
    bool listed = stored.isEmpty();
    for (const PrinterInfo& printer : printers) {
        choices.push_back({printer.name, printer.isAvailable ? printer.name : printer.name + offline});
        listed = listed || printer.name == stored;
    }
    if (!listed) {
        choices.push_back({stored, stored + offline});
    }
    return choices;
}

std::vector<SettingChoice> PrintingTabModel::rollWidths() {
    return {{58.0, QStringLiteral("58 mm")}, {80.0, QStringLiteral("80 mm")}};
}

QString PrintingTabModel::widthHint(double widthMm) {
    QString text = QString::number(widthMm, 'g', 12);
    if (!text.contains(QLatin1Char('.'))) {
        text += QStringLiteral(".0");
    }
    return text + QStringLiteral(" mm");
}

}  // namespace corvel
