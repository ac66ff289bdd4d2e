#pragma once

#include <QList>
#include <QString>
#include <vector>

#include "l10n/s.h"
#include "printing/printer_info.h"
#include "ui/screens/settings/setting_choices.h"

namespace corvel {

// The choices of the printing page, free of widgets.
class PrintingTabModel {
public:
    // The default printer (empty name), then every listed printer, an unavailable one marked offline. A stored
    // printer that is no longer listed stays offered, marked as not connected, so a page never claims the default
    // printer for a setting that names another one; before the printers are first read (listed false) it is
    // offered unmarked.
    static std::vector<SettingChoice> printerChoices(const QList<PrinterInfo>& printers, const QString& stored,
                                                     const S& texts, bool listed = true);
    // The roll widths offered (58, 80 mm); a stored width that is neither is shown as a hint, "72.0 mm".
    static std::vector<SettingChoice> rollWidths();
    static QString widthHint(double widthMm);
};

}  // namespace corvel
