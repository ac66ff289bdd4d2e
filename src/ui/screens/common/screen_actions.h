#pragma once

class QPushButton;
class QWidget;

namespace corvel {

class AppContext;
class StatusChip;

// The title-bar controls the screens before selling share; each calls the application controller without
// waiting for it.
class ScreenActions {
public:
    // "common.logout": an icon button, or a text button with its icon.
    static QPushButton* logout(AppContext& context, QWidget* parent, bool withText = false);
    // "config.change": back to the point-of-sale choice.
    static QPushButton* changePointOfSale(AppContext& context, QWidget* parent);
    // "cashier.switch".
    static QPushButton* switchCashier(AppContext& context, QWidget* parent);
    // "status.online" in green or "status.offline" in grey.
    static StatusChip* connectionChip(bool online, QWidget* parent);
};

}  // namespace corvel
