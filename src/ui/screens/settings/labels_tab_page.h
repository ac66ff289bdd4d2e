#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <functional>

#include "printing/label_settings.h"
#include "printing/printer_info.h"
#include "ui/screens/settings/label_stepper.h"
#include "ui/screens/settings/settings_page.h"

namespace corvel {

// The workstation's product-label settings: every control writes its one field of the labels record at once,
// starting from the latest published settings so quick changes never undo each other; two test buttons print
// two sample products. The system's printers are read again each time the page is shown anew.
class LabelsTabPage : public SettingsPage {
    Q_OBJECT
public:
    LabelsTabPage(SettingsEnv env, QWidget* parent = nullptr);

    // Applies one change to the latest stored label settings and saves them.
    void set(const std::function<void(LabelSettings&)>& mutation);
    static std::vector<LabelItem> sampleItems();
    QCoro::Task<void> readPrinters();

protected:
    void showEvent(QShowEvent* event) override;

private:
    using Shown = std::function<bool(const LabelSettings&)>;
    LabelSettings current() const;
    void addLabelSwitch(SettingsSection* section, const QString& key, const QString& help, bool LabelSettings::*field,
                        Shown shown = {}, Shown enabled = {});
    void addLabelChoice(SettingsSection* section, const QString& key, const QString& prefix, const QStringList& values,
                        QString LabelSettings::*field, Shown shown = {});
    void addStepper(SettingsSection* section, const QString& key, LabelStepper::Range range,
                    std::function<double(const LabelSettings&)> get, std::function<void(LabelSettings&, double)> put,
                    Shown shown = {});
    void showWhen(QWidget* row, Shown shown);

    QList<PrinterInfo> m_printers;
    bool m_printersRead = false;
    bool m_shownBefore = false;
    // Each read of the printers takes the next number; only the newest one's answer is kept.
    int m_printerReads = 0;
};

}  // namespace corvel
