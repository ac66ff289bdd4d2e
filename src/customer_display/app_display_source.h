#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "customer_display/display_link_source.h"

namespace corvel {

class AppController;
class CustomerDisplayLink;
class SettingsController;

// The display link's view of the point of sale: the settings holder, the application controller and the sale.
// The sale part comes from the sale's own holder (DisplayStateBuilder::build over its totals); it is asked only
// while the point of sale is selling.
class AppDisplaySource final : public DisplayLinkSource {
public:
    using SaleState = std::function<DisplayState()>;

    AppDisplaySource(SettingsController& settings, AppController& app, QString supportPath, SaleState sale = {});

    DisplayLinkSettings linkSettings() const override;
    DisplayConfig displayConfig() const override;
    // The inactive state outside the selling phase (the lock screen included) or without a point of sale.
    DisplayState displayState() const override;

    // Tells the link every change it follows, for as long as the link lives: a change of the display switch or
    // of a monitor restarts the display, any other setting and a new bootstrap send the configuration, a change
    // of phase sends the state (after the configuration when both change at once). The sale's own changes are
    // the sale holder's to pass to CustomerDisplayLink::stateChanged.
    void follow(CustomerDisplayLink& link);

private:
    SettingsController& m_settings;
    AppController& m_app;
    QString m_supportPath;
    SaleState m_sale;
};

}  // namespace corvel
