#pragma once

#include <QDateTime>
#include <QWidget>
#include <optional>

#include "state/app_state.h"

class QLabel;
class QBoxLayout;
class QHBoxLayout;

namespace corvel {

class ElidedLabel;
class PrinterService;
class PrintQueueChip;
class StatusChip;

// The bar across the top of the sale screen: who and where (company, point of sale, session, cashier), whether the
// workstation is online with sales waiting, and the clock with the last synchronisation. Drawn in the screen
// theme's header colours.
class PosHeader : public QWidget {
    Q_OBJECT
public:
    // What an icon key of the header adds to its icon's width (design pixels).
    static constexpr int kIconKeyMargin = 16;

    explicit PosHeader(QWidget* parent = nullptr);
    // The print queue's chip, beside the status chips; it shows itself while jobs wait.
    void showPrintQueue(PrinterService& printer);

    void setState(const AppState& state);
    void setClock(const QDateTime& localTime);
    // The main menu button, placed last on the line.
    void setMenuButton(QWidget* button);
    void setZoomKeys(bool canZoomIn, bool canZoomOut);

    // The header's own keys that gave their place to the names (a narrow till at a large zoom): the main menu
    // offers what they do while they are folded.
    struct FoldedKeys {
        bool zoom = false;  // both zoom keys
        bool help = false;  // the shortcuts' list
        bool canZoomIn = true;
        bool canZoomOut = true;
    };
    FoldedKeys foldedKeys() const;
    // On a page too short for the screen under it (a small till at a large zoom) the clock leaves out the moment of
    // the last synchronisation and gives its line's height to the page (its status chip's tooltip keeps it).
    void setShortPage(bool on);
    // The header's height with that line, whether it shows or not.
    int heightWithSync() const;

    // Texts shown (tests).
    bool logoShown() const;
    bool busyShown() const;

    QString clockText() const;
    QString statusText() const;

signals:
    void zoomInRequested();
    void zoomOutRequested();
    void helpRequested();
    // A click anywhere on the online, pending and conflict chips.
    void ordersRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // In touch mode the least side of a key, a chip or the menu key, at any zoom; 0 with the mouse.
    int fingerSize() const;

private:
    void showLogo(const std::optional<QString>& base64);
    void wrapStatus();
    void showSync();
    void fitForFinger(QWidget* control) const;

    bool m_shortPage = false;
    // The point of sale's name and its session's, whole.
    int placeWidth() const;

    QHBoxLayout* m_row;
    QLabel* m_logo;
    QString m_logoData;
    QWidget* m_busy;
    QWidget* m_status;
    QBoxLayout* m_statusChips;
    ElidedLabel* m_company;
    ElidedLabel* m_place;
    QLabel* m_sessionName;
    PrintQueueChip* m_printQueue = nullptr;
    StatusChip* m_cashier;
    StatusChip* m_session;
    StatusChip* m_online;
    StatusChip* m_pending;
    StatusChip* m_conflicts;
    QLabel* m_time;
    QLabel* m_date;
    QLabel* m_sync;
    std::optional<QDateTime> m_lastSync;
    QDateTime m_now;
    bool m_canZoomIn = true;
    bool m_canZoomOut = true;
};

}  // namespace corvel
