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

private:
    void buildInterface();
    void buildTouch();
    void buildZoom(class SettingsSection* section);
    static QCoro::Task<bool> windowFullScreen(QPointer<QWidget> window, bool fullScreen);

    AppearanceTiles* m_appearance = nullptr;
    InterfaceTabModel::FullScreenRequest m_fullScreen;
};

}  // namespace corvel
