#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <map>
#include <vector>

#include "ui/screens/settings/settings_env.h"
#include "ui/screens/settings/settings_tabs.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace corvel {

class AppContext;
class ProgressRing;
class SettingsGate;
class SettingsPage;

// The settings: every local setting, the permissions and the maintenance pages, pushed as a page over the sale
// or session screen. When the point of sale sets a settings password the screen first asks for it (once per
// opening). Controls write as they change; a failed write is shown as an error message. The screen follows the
// settings and the application state live: a new language, zoom or touch size rebuilds it, a point of sale
// loaded or dropped shows nine or six tabs.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    SettingsScreen(AppContext& context, SettingsHooks hooks = {}, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    bool showsGate() const { return m_showsGate; }
    const std::vector<SettingsTab>& shownTabs() const { return m_tabs; }
    SettingsGate& gate() const { return *m_gate; }
    QLineEdit* passwordField() const { return m_password; }
    QPushButton* unlockButton() const { return m_unlock; }
    QLabel* gateError() const { return m_gateError; }
    QTabBar* tabBar() const { return m_tabBar; }
    // What the hooks left empty is taken from the sale controller: its barcode rules and loyalty programs, and
    // the open cart's recompute and loyalty balance after a loyalty switch.
    static void fillSaleHooks(AppContext& context, SettingsHooks& hooks);
    // The page of a tab while the frame shows it and once the tab was shown, else null.
    SettingsPage* page(SettingsTab tab) const;
    void selectTab(SettingsTab tab);
    // Brings the screen in line with the current settings and state now (it does so by itself after each
    // change, on the next turn of the event loop).
    void syncNow();

private:
    // How long a page made again follows its layout to keep the place the cashier had.
    static constexpr int kPlaceSettleMs = 500;

    struct Shape {
        bool gate = false;
        bool configLoaded = false;
        QString language;
        double scale = 1.0;
        bool touch = false;
        bool operator==(const Shape&) const = default;
    };

    Shape currentShape() const;
    void scheduleSync();
    void rebuild(const Shape& shape);
    // The glyphs drawn in the theme's colours (the back arrow, the tab icons), again in the new ones.
    void redrawGlyphs();
    QWidget* buildGate();
    QWidget* buildFrame();
    SettingsPage* makePage(SettingsTab tab);
    // Shows the page at this index of the tabs, built first if it never was.
    void showPage(size_t index);
    void updateGate();
    void submitPassword();
    void showSaveFailure(const QString& error);

    SettingsEnv m_env;
    SettingsGate* m_gate;
    QString m_hash;
    Shape m_shape;
    bool m_built = false;
    bool m_showsGate = false;
    std::vector<SettingsTab> m_tabs;
    std::map<SettingsTab, SettingsPage*> m_pages;
    SettingsTab m_selected = SettingsTab::connection;
    QTimer m_syncTimer;

    QLabel* m_title = nullptr;
    QHBoxLayout* m_titleLine = nullptr;
    QPushButton* m_back = nullptr;
    QWidget* m_body = nullptr;
    QTabBar* m_tabBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_unlock = nullptr;
    QLabel* m_unlockIcon = nullptr;
    ProgressRing* m_unlockRing = nullptr;
    QLabel* m_unlockText = nullptr;
    QLabel* m_gateError = nullptr;
};

}  // namespace corvel
