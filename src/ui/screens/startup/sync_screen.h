#pragma once

#include <QWidget>

#include "ui/screens/startup/sync_view.h"

class QLabel;
class QProgressBar;

namespace corvel {

class AppContext;

// The screen of phase syncing: the progress of the running synchronisation, nothing to press.
class SyncScreen : public QWidget {
    Q_OBJECT
public:
    explicit SyncScreen(AppContext& context, QWidget* parent = nullptr);

    // Shows one progress event (none: before the first).
    void showProgress(const std::optional<SyncProgress>& progress);
    const SyncView& view() const { return m_view; }
    QProgressBar* bar() const { return m_bar; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTexts();

    SyncView m_view;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_phase;
    QLabel* m_count;
    QProgressBar* m_bar;
};

}  // namespace corvel
