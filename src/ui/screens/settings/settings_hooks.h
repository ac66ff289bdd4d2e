#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "domain/loyalty/loyalty_program_def.h"
#include "domain/pos/barcode_nomenclature.h"

class QWidget;

namespace corvel {

class CustomerDisplayLink;

// What the settings pages use of the parts of the application around them: the sale controller (its barcode
// rules and loyalty programs, a recompute of the open cart), the scan sounds and the diagnostics screen. The
// settings screen takes the sale controller's parts from the application context (SettingsScreen::fillSaleHooks);
// the screen that pushes it gives the rest. A missing hook falls back as each field says.
struct SettingsHooks {
    // The sale controller's barcode rules; without it, read from the loaded point of sale's data.
    std::function<std::optional<BarcodeNomenclature>()> nomenclature;
    // The sale controller's loyalty programs; without it, read from the loaded point of sale's data.
    std::function<std::vector<LoyaltyProgramDef>()> loyaltyPrograms;
    // The open cart's totals and rewards follow the settings (after a loyalty switch); nothing without it.
    std::function<void()> recomputeSale;
    // Fetches the current customer's loyalty balance again; nothing without it.
    std::function<void()> refreshLoyalty;
    // Plays a scan sound; without it the services' scan sounds play.
    std::function<void(bool success)> playScanSound;
    // Pushes the diagnostics screen over the settings; the test button is absent without it.
    std::function<void(QWidget* over)> openDiagnostics;
    // The customer display link of the process (owned by the root); without it the screens tab shows the
    // display as off and its restart and reload buttons do nothing.
    CustomerDisplayLink* displayLink = nullptr;
    // Where backups go: the user's Documents folder when empty.
    QString documentsDir;
    // Ends the process after a restore or a wipe was staged; QCoreApplication::exit(0) without it.
    std::function<void()> quit;
};

}  // namespace corvel
