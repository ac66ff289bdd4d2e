#pragma once

#include <QDateTime>
#include <QWidget>

#include "state/app_state.h"

class QLabel;
class QHBoxLayout;

namespace corvel {

class StatusChip;

// The bar across the top of the sale screen: who and where (company, point of sale, session, cashier), whether the
// workstation is online with sales waiting, and the clock with the last synchronisation. Drawn in the screen
// theme's header colours.
class PosHeader : public QWidget {
    Q_OBJECT
public:
    explicit PosHeader(QWidget* parent = nullptr);

    void setState(const AppState& state);
    void setClock(const QDateTime& localTime);

    // Texts shown (tests).
    QString clockText() const;
    QString statusText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_company;
    QLabel* m_place;
    StatusChip* m_cashier;
    StatusChip* m_session;
    StatusChip* m_online;
    StatusChip* m_pending;
    StatusChip* m_conflicts;
    QLabel* m_time;
    QLabel* m_date;
    QLabel* m_sync;
};

}  // namespace corvel
