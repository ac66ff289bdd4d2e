#pragma once

#include <memory>

#include "ui/screens/settings/database_tab_model.h"
#include "ui/screens/settings/settings_page.h"

class QLabel;
class QPushButton;

namespace corvel {

class ButtonProgress;

// The local database: its path, size and figures, backups to the Documents folder, and a restore or a wipe
// staged for the next start (with an offer to quit now so that it applies).
class DatabaseTabPage : public SettingsPage {
    Q_OBJECT
public:
    DatabaseTabPage(SettingsEnv env, QWidget* parent = nullptr);
    ~DatabaseTabPage() override;

    const DatabaseTabModel& model() const { return *m_model; }
    const DatabaseTabModel::Figures& figures() const { return m_figures; }
    bool busy() const { return m_busy; }

    QCoro::Task<void> reload();
    QCoro::Task<void> exportNow();
    QCoro::Task<void> restore(QString backupFile);
    QCoro::Task<void> wipe();
    QCoro::Task<void> cancelPending();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showFigures();
    void quit();
    void run(QCoro::Task<void> task, const QString& label);

    std::unique_ptr<DatabaseTabModel> m_model;
    DatabaseTabModel::Figures m_figures;
    bool m_busy = false;
    QLabel* m_path = nullptr;
    QLabel* m_size = nullptr;
    QWidget* m_chips = nullptr;
    QLabel* m_unsent = nullptr;
    QWidget* m_pending = nullptr;
    QPushButton* m_export = nullptr;
    ButtonProgress* m_exportProgress = nullptr;
    QPushButton* m_wipe = nullptr;
    QLabel* m_folder = nullptr;
    QWidget* m_backups = nullptr;
    // The page's actions: a message about one of them (a refused restore, a backup made) stands clear of them all.
    QList<QWidget*> m_actions;
};

}  // namespace corvel
