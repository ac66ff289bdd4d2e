#pragma once

#include <qcoro/qcorotask.h>

#include <QPushButton>

#include "ui/screens/pos/main_menu_model.h"
#include "ui/screens/pos/pos_shortcuts.h"

class QMenu;

namespace corvel {

class AppContext;
class SaleActions;

// The sale screen's way to everything that is not selling. Its entries are built each time it opens from the
// latest application state, settings and sale.
class MainMenu : public QPushButton {
    Q_OBJECT
public:
    MainMenu(AppContext& context, SaleActions& actions, QWidget* parent = nullptr);

    // The entries as they would open now.
    std::vector<MainMenuModel::Entry> entries() const;
    QMenu* menu() const { return m_menu; }
    // Builds the entries into the menu (done each time it opens).
    void fill();
    // Runs the entry's action (what choosing it does).
    QCoro::Task<void> choose(QString id);

signals:
    // A key of the header folded into the menu was chosen: the screen runs it as the key would.
    void headerKeyChosen(PosCommand command);

private:
    QCoro::Task<void> guardedExternal(QString id, QString labelKey, int perm);
    QCoro::Task<void> toggleFullScreen();
    QCoro::Task<void> logout();

    AppContext& m_context;
    SaleActions& m_actions;
    QMenu* m_menu;
};

}  // namespace corvel
