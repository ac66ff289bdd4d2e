#pragma once

#include <QString>
#include <vector>

namespace corvel {

// The entries of the sale screen's main menu, built each time it opens from the latest states.
class MainMenuModel {
public:
    struct Inputs {
        bool online = false;
        bool cartHasLines = false;
        bool saleOrdersEnabled = false;  // the setting and the point of sale both allow sale orders
        bool proforma = false;           // the setting
        bool hrEnabled = false;          // the point of sale works with employees
        // The header's keys folded into the menu where the header gave their room to the shop's names.
        bool zoomKeys = false;
        bool canZoomIn = true;
        bool canZoomOut = true;
        bool helpKey = false;
    };
    struct Entry {
        QString id;  // empty for a divider
        QString labelKey;
        QString suffix;  // the shortcut shown after the label
        bool enabled = true;
    };

    static std::vector<Entry> entries(const Inputs& inputs);
};

}  // namespace corvel
