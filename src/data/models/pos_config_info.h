#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/json.h"

namespace corvel {

// The point-of-sale configuration: Odoo's own fields and the companion module's "corvel_" members.
class PosConfigInfo {
public:
    explicit PosConfigInfo(Json data) : m_data(std::move(data)) {}

    const Json& data() const { return m_data; }

    int64_t id() const;
    QString name() const;
    bool hrEnabled() const;

    bool offlineSales() const;
    // 0 when absent or null; any other value must be an integer.
    int64_t offlineMaxPending() const;
    double offlineMaxAmount() const;
    bool deletedLinesAvailable() const;
    bool allowProductCreate() const;
    bool closeRequiresManager() const;
    bool labelsAllowed() const;
    bool saleAvailable() const;
    std::vector<int64_t> saleTaxIds() const;
    std::vector<int64_t> defaultSaleTaxIds() const;
    std::vector<int64_t> openPriceProductIds() const;
    // A password hash protecting the settings; empty when there is no settings password.
    QString settingsPasswordHash() const;

    // Prices shown with taxes included ("iface_tax_included" is "total").
    bool taxIncludedDisplay() const;
    bool autoPrint() const;
    bool canInvoice() const;
    bool cashControl() const;
    // Whether cash rounding is switched on; the rounding itself is PosBootstrap::cashRoundingDef.
    bool cashRoundingEnabled() const;
    bool onlyRoundCashMethod() const;
    bool usePricelist() const;
    std::optional<int64_t> pricelistId() const;
    std::vector<int64_t> availablePricelistIds() const;
    std::optional<int64_t> defaultFiscalPositionId() const;
    std::vector<int64_t> fiscalPositionIds() const;
    bool manualDiscount() const;
    bool restrictPriceControl() const;
    QString receiptHeader() const;
    QString receiptFooter() const;
    bool stockAtClosing() const;
    QString stockLocationName() const;
    QString warehouseName() const;

private:
    Json m_data;
};

}  // namespace corvel
