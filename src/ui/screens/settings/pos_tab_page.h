#pragma once

#include "ui/screens/settings/pos_tab_model.h"
#include "ui/screens/settings/settings_page.h"

namespace corvel {

// The point-of-sale page: the point of sale in use and the way back to the choice, synchronisation, and the
// local settings that govern selling.
class PosTabPage : public SettingsPage {
    Q_OBJECT
public:
    PosTabPage(SettingsEnv env, QWidget* parent = nullptr);

private:
    PosTabModel::View view() const;
    void buildSelectedPos();
    void buildWorkstation();
    void buildScanner();
    void buildSync();
    void buildStock();
    void buildNomenclature();
    void buildLoyalty();
    void buildCashierTools();
    void buildSaleOrders();
    void changePointOfSale();
    void runSync(bool full);
    void testSounds();
};

}  // namespace corvel
