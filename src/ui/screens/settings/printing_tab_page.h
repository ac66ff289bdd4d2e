#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <map>

#include "printing/print_template.h"
#include "printing/printer_info.h"
#include "ui/screens/settings/settings_page.h"

namespace corvel {

class ErrorBanner;
class ProgressRing;

// The printing settings: the default document of a sale, and per document type the printer-side fields of its
// template (stored with the template at each change), the layout editor and a test print. The system's printers are
// read again each time the page is shown anew: a printer plugged in or added in the system's settings while the
// till runs is offered without a restart.
class PrintingTabPage : public SettingsPage {
    Q_OBJECT
public:
    PrintingTabPage(SettingsEnv env, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    const QList<PrinterInfo>& printers() const { return m_printers; }
    const std::map<QString, PrintTemplate>& templates() const { return m_templates; }

    QCoro::Task<void> load();
    QCoro::Task<void> update(PrintTemplate tpl);
    QCoro::Task<void> openEditor(QString docType);
    QCoro::Task<void> testPrint(QString docType);
    QCoro::Task<void> readPrinters();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildTypeSection(const QString& docType);
    void changeTemplate(const QString& docType, const std::function<void(PrintTemplate&)>& step);

    bool m_loading = true;
    bool m_shownBefore = false;
    // Each read of the printers takes the next number; only the newest one's answer is kept.
    int m_printerReads = 0;
    QList<PrinterInfo> m_printers;
    std::map<QString, PrintTemplate> m_templates;
    ProgressRing* m_ring = nullptr;
    std::vector<QWidget*> m_sections;
    ErrorBanner* m_noPrinters = nullptr;
};

}  // namespace corvel
