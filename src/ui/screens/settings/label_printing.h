#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <functional>
#include <optional>
#include <vector>

#include "domain/pos/perm.h"
#include "printing/label_settings.h"
#include "printing/print_outcome.h"

class QWidget;

namespace corvel {

class AppContext;
class PrinterService;

// Product labels from the cart: the dialog of choices, then rendering, the optional preview and the print
// queue, then the offer to take the labelled lines out of the cart. Messages show only while the calling screen
// is still shown.
class LabelPrinting {
public:
    using Guard = std::function<QCoro::Task<bool>(QWidget* over, Perm perm)>;
    // Runs after the labels went to the printer, given how the printer took them.
    using AfterPrint = std::function<QCoro::Task<void>(PrintOutcome outcome)>;

    // A point of sale is loaded, it allows labels and the label settings are on.
    static bool available(AppContext& context);
    static LabelSettings storedSettings(AppContext& context);

    // The whole flow from the sale screen (Ctrl+E, the cart menu); the permission gate of the application unless
    // another guard is given.
    static QCoro::Task<void> showDialog(QWidget* screen, AppContext& context, Guard guard = {});

    // Renders and sends (or previews first); the outcome when the labels went to the printer.
    static QCoro::Task<std::optional<PrintOutcome>> printItems(QWidget* screen, AppContext& context,
                                                               std::vector<LabelItem> items, LabelSettings settings,
                                                               bool preview = false, AfterPrint afterPrint = {});
    // The labels as a PDF; needs a loaded point of sale. Raises PDF_FAILED.
    static QCoro::Task<QByteArray> render(AppContext& context, std::vector<LabelItem> items, LabelSettings settings,
                                          QString language);
    // What the screen tells before printing these labels so: the labels that would not print readably and what
    // would print them; empty when they all print (or no point of sale is loaded).
    static QString unfitNotice(const QWidget* screen, AppContext& context, const std::vector<LabelItem>& items,
                               const LabelSettings& settings);
    // Queues the PDF on the label printer (the default printer when none is set), page of the label or sheet.
    static QCoro::Task<PrintOutcome> send(PrinterService& printers, QByteArray pdf, LabelSettings settings);
};

}  // namespace corvel
