#pragma once

#include <QPointer>

#include "ui/screens/settings/interface_tab_model.h"
#include "ui/screens/settings/settings_page.h"

namespace corvel {

class AppearanceTiles;

// The interface page: appearance, language, full screen, the product grid, touch use, the on-screen keyboard,
// the zoom and the parts of the cart panel.
class InterfaceTabPage : public SettingsPage {
    Q_OBJECT
public:
    InterfaceTabPage(SettingsEnv env, QWidget* parent = nullptr);

    AppearanceTiles* appearance() const { return m_appearance; }
    // What asks the window for full screen (the page's own window by default).
    void setFullScreenRequest(InterfaceTabModel::FullScreenRequest request) { m_fullScreen = std::move(request); }

    // Asks the window manager to make window full screen (or to leave it) and waits for its answer: true once the
    // window really is as asked. A request it refuses or leaves unanswered gives false, the window's asked state
    // put back: the toolkit takes the asked state for the window's own until the window manager acts.
    static QCoro::Task<bool> windowFullScreen(QPointer<QWidget> window, bool fullScreen);
    // What the window manager made of the window, not what was asked of it: a full-screen window covers its screen.
    static bool coversScreen(const QWidget& window);

private:
    void buildInterface();
    void buildTouch();
    void buildZoom(class SettingsSection* section);
    // The window asked, and the cashier told on the page when the window manager did not do it.
    static QCoro::Task<bool> askWindow(QPointer<QWidget> window, QPointer<QWidget> page, bool fullScreen);

    AppearanceTiles* m_appearance = nullptr;
    InterfaceTabModel::FullScreenRequest m_fullScreen;
};

}  // namespace corvel
