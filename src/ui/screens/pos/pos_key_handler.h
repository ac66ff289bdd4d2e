#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

#include "domain/pos/barcode_scan_detector.h"
#include "ui/screens/pos/pos_key_event.h"
#include "ui/screens/pos/pos_shortcuts.h"
#include "ui/screens/pos/qty_buffer.h"
#include "ui/screens/pos/scan_burst.h"

namespace corvel {

// What the key handler reads of the sale screen and asks of it. The screen implements it over its search field,
// the sale controller and its actions.
class PosKeyHost {
public:
    struct Line {
        QString uuid;
        double qty = 0;
    };

    virtual ~PosKeyHost() = default;

    // The sale screen's route is on top: otherwise a dialog or another screen has the keys.
    virtual bool hasKeys() const = 0;
    virtual std::optional<Line> selectedLine() const = 0;
    // The cashier chose the selected line (mouse, tap, Up and Down).
    virtual bool userSelectedLine() const = 0;
    virtual void clearUserSelectedLine() = 0;
    virtual bool numpadQty() const = 0;

    virtual QString searchText() const = 0;
    virtual bool searchHasFocus() const = 0;
    // Focuses the search field, appends text with the caret at the end and starts the search debounce.
    virtual void typeIntoSearch(const QString& text) = 0;
    // Empties the search field and the grid's filter at once.
    virtual void clearSearch() = 0;
    // The grid shows a category of products; leaving it shows them all.
    virtual bool categoryChosen() const = 0;
    virtual void leaveCategory() = 0;

    // A shortcut; line is the selected line for the commands that act on one.
    virtual void run(PosCommand command, const QString& line) = 0;
    virtual void setQty(const QString& line, double qty) = 0;
    // A scanner burst: the field's text becomes rest, the code is scanned factor times, the grid filters by rest.
    virtual void scan(const QString& code, double factor, const QString& rest) = 0;
};

// The sale screen's one key handler: for every key press of the window it decides whether it is a shortcut, a
// quantity typed on the numeric keypad for the selected line, the end of a scanner burst or typing that belongs in
// the search field. It owns the scanner detector and the quantity buffer; everything else goes through the host.
class PosKeyHandler : public QObject {
    Q_OBJECT
public:
    PosKeyHandler(PosKeyHost& host, BarcodeScanDetector::Micros scannerMaxDelay, int scannerMinLength,
                  const Clock& clock, QObject* parent = nullptr);

    // True when the key was used (it goes no further).
    bool handle(const PosKeyEvent& event);

    // The cashier tapped into the search field to type a search: keypad digits type into it.
    bool manualSearch() const { return m_manualSearch; }
    void setManualSearch(bool manual) { m_manualSearch = manual; }

    const BarcodeScanDetector& scanner() const { return m_scanner; }
    const QtyBuffer& qtyBuffer() const { return m_qty; }
    bool qtyApplyWaiting() const { return m_qtyTimer.isActive(); }
    // The quantity timer's work: writes the typed quantity now.
    void applyQtyBuffer();
    // The screen goes away: a waiting quantity is dropped, an applied one stays.
    void stop();

private:
    bool keypadEditingAllowed() const;
    bool burstEnd(const PosKeyEvent& event);
    void keypadQty(const PosKeyHost::Line& line, QChar character, const PosKeyEvent& event);
    void backspace(const PosKeyEvent& event);
    void cancelQtyBuffer();
    void write(const std::optional<QtyBuffer::Write>& write);
    bool type(const PosKeyEvent& event);
    BarcodeScanDetector::Micros timeOf(const PosKeyEvent& event) const;

    PosKeyHost& m_host;
    const Clock& m_clock;
    BarcodeScanDetector m_scanner;
    QtyBuffer m_qty;
    QTimer m_qtyTimer;
    bool m_manualSearch = false;
};

}  // namespace corvel
