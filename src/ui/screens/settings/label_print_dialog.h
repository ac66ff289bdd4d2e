#pragma once

#include <QList>
#include <functional>
#include <vector>

#include "printing/label_settings.h"
#include "printing/printer_info.h"
#include "ui/controls/dialog_card.h"

class QComboBox;
class QLabel;
class QPushButton;

class QScrollArea;

namespace corvel {

class AppContext;
class IconNote;
class LabelStepper;
class SegmentedChoice;
class ToggleSwitch;

// The choices of one label job over a working copy of the label settings: which lines, how many labels, the
// style, the size and the printer. Print and Preview store the copy as the new label settings and close with
// "print" or "preview"; Cancel stores nothing.
class LabelPrintDialog : public DialogCard {
    Q_OBJECT
public:
    LabelPrintDialog(AppContext& context, QWidget* parent = nullptr);

    const LabelSettings& workingCopy() const { return m_s; }
    void edit(const std::function<void(LabelSettings&)>& step);
    QPushButton* printButton() const { return m_print; }
    QPushButton* previewButton() const { return m_preview; }
    QString countText() const;
    // What the dialog tells before printing: the labels that would not print readably; empty when all do.
    QString unfitText() const;

private:
    void redraw();
    void close(const QString& result);

    AppContext& m_context;
    LabelSettings m_s;
    QList<PrinterInfo> m_printers;
    bool m_printersRead = false;
    SegmentedChoice* m_scope = nullptr;
    SegmentedChoice* m_quantity = nullptr;
    QWidget* m_customRow = nullptr;
    LabelStepper* m_custom = nullptr;
    SegmentedChoice* m_format = nullptr;
    ToggleSwitch* m_bigPrice = nullptr;
    std::vector<QPushButton*> m_chips;
    LabelStepper* m_width = nullptr;
    LabelStepper* m_height = nullptr;
    QComboBox* m_printer = nullptr;
    QLabel* m_count = nullptr;
    IconNote* m_unfit = nullptr;
    QScrollArea* m_choices = nullptr;
    QPushButton* m_preview = nullptr;
    QPushButton* m_print = nullptr;
};

}  // namespace corvel
