#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "core/json.h"
#include "domain/pos/permission_table.h"
#include "printing/label_settings.h"

namespace corvel {

// The settings of this workstation, one row per field in stored order:
// X(type, field, JSON key, default, reader). The readers are AppSettings' reading rules: typed (text, flag,
// integer), colour, enumerated, scaled, the permission table and the label settings.
#define CORVEL_APP_SETTINGS_FIELDS(X)                                                           \
    X(QString, language, "language", QStringLiteral("fr"), readText)                            \
    X(bool, fullScreen, "full_screen", false, readFlag)                                         \
    X(int64_t, primaryColor, "primary_color", 0xFF00695CLL, readColor)                          \
    X(int64_t, scannerMaxDelayMs, "scanner_max_delay_ms", 50, readScannerDelay)                 \
    X(int64_t, scannerMinLength, "scanner_min_length", 4, readScannerLength)                    \
    X(bool, mergeIdenticalLines, "merge_identical_lines", true, readFlag)                       \
    X(bool, searchAsYouType, "search_as_you_type", true, readFlag)                              \
    X(int64_t, autoSyncMinutes, "auto_sync_minutes", 0, readInteger)                            \
    X(bool, stockDisplay, "stock_display", true, readFlag)                                      \
    X(bool, blockOutOfStock, "block_out_of_stock", false, readFlag)                             \
    X(int64_t, sessionTimeoutMinutes, "session_timeout_minutes", 0, readSessionTimeout)         \
    X(QString, defaultDocType, "default_doc_type", QStringLiteral("thermal"), readText)         \
    X(bool, askDocTypeAfterSale, "ask_doc_type_after_sale", false, readFlag)                    \
    X(bool, productImages, "product_images", true, readFlag)                                    \
    X(int64_t, gridColumns, "grid_columns", 0, readGridColumns)                                 \
    X(QString, terminalName, "terminal_name", QString(), readText)                              \
    X(QString, posMonitor, "pos_monitor", QString(), readText)                                  \
    X(bool, customerDisplay, "customer_display", false, readFlag)                               \
    X(QString, customerMonitor, "customer_monitor", QString(), readText)                        \
    X(QString, customerWelcome, "customer_welcome", QString(), readText)                        \
    X(int64_t, customerThanksSeconds, "customer_thanks_seconds", 10, readInteger)               \
    X(bool, adsEnabled, "ads_enabled", true, readFlag)                                          \
    X(int64_t, adsIntervalSeconds, "ads_interval_seconds", 8, readAdsInterval)                  \
    X(bool, adsDuringSale, "ads_during_sale", true, readFlag)                                   \
    X(bool, loyaltyEnabled, "loyalty_enabled", true, readFlag)                                  \
    X(bool, categoryImages, "category_images", true, readFlag)                                  \
    X(bool, lowStockWarning, "low_stock_warning", true, readFlag)                               \
    X(bool, scanSounds, "scan_sounds", true, readFlag)                                          \
    X(bool, syncOnLogin, "sync_on_login", false, readFlag)                                      \
    X(double, uiScale, "ui_scale", 1.0, readScale)                                              \
    X(bool, touchMode, "touch_mode", false, readFlag)                                           \
    X(bool, cartActionsSide, "cart_actions_side", false, readFlag)                              \
    X(bool, showLineActions, "show_line_actions", true, readFlag)                               \
    X(bool, showQuickCash, "show_quick_cash", true, readFlag)                                   \
    X(bool, showCartToolbar, "show_cart_toolbar", true, readFlag)                               \
    X(bool, saleOrders, "sale_orders", false, readFlag)                                         \
    X(QString, saleOrderMode, "sale_order_mode", QStringLiteral("ask"), readSaleOrderMode)      \
    X(bool, saleOrderPrint, "sale_order_print", true, readFlag)                                 \
    X(bool, proforma, "proforma", false, readFlag)                                              \
    X(QString, uiStyle, "ui_style", QStringLiteral("modern"), readUiStyle)                      \
    X(bool, darkMode, "dark_mode", false, readFlag)                                             \
    X(QString, fontFamily, "font_family", QStringLiteral("Segoe UI"), readText)                 \
    X(bool, showTaxes, "show_taxes", true, readFlag)                                            \
    X(bool, productCreate, "product_create", false, readFlag)                                   \
    X(bool, numpadQty, "numpad_qty", true, readFlag)                                            \
    X(bool, cardSlips, "card_slips", true, readFlag)                                            \
    X(PermissionTable, permissions, "permissions", PermissionTable(), readPermissions)          \
    X(QString, sessionReport, "session_report", QStringLiteral("summary"), readSessionReport)   \
    X(bool, showCost, "show_cost", false, readFlag)                                             \
    X(QString, virtualKeyboard, "virtual_keyboard", QStringLiteral("off"), readVirtualKeyboard) \
    X(Json, labelsJson, "labels", Json::object(), readLabels)                                   \
    X(bool, lastSaleReprint, "last_sale_reprint", false, readFlag)

// The workstation's own configuration, kept as one JSON object under "app.settings". Immutable; a settings control
// changes one field with copyWith and hands the copy to SettingsController.
class AppSettings {
public:
    static constexpr int kFieldCount = 52;
    static constexpr double kMinScale = 0.6;
    static constexpr double kMaxScale = 2.0;
    // Primary colours are opaque ARGB values.
    static constexpr int64_t kMinColor = 0xFF000000LL;
    static constexpr int64_t kMaxColor = 0xFFFFFFFFLL;
    // The ranges a stored number is brought into when read: what the settings screen offers, widened where a hand
    // edit is still sound. Beyond them a scanner is never heard, a till locks at once or never, a grid is drawn in
    // slivers, pictures flash by.
    static constexpr int64_t kMinScannerDelayMs = 20;
    static constexpr int64_t kMaxScannerDelayMs = 150;
    static constexpr int64_t kMinScannerLength = 2;
    static constexpr int64_t kMaxScannerLength = 32;
    static constexpr int64_t kMaxSessionTimeoutMinutes = 24 * 60;  // 0 is never
    static constexpr int64_t kMaxGridColumns = 8;                  // 0 is as many as fit
    static constexpr int64_t kMinAdsIntervalSeconds = 3;
    static constexpr int64_t kMaxAdsIntervalSeconds = 600;

    // The arguments of copyWith: an empty optional keeps the field. `labels` replaces the stored labels object
    // with the settings' JSON form. Nothing is validated or clamped.
    struct Changes {
#define CORVEL_SETTINGS_CHANGE(type, field, key, def, reader) std::optional<type> field = {};
        CORVEL_APP_SETTINGS_FIELDS(CORVEL_SETTINGS_CHANGE)
#undef CORVEL_SETTINGS_CHANGE
        std::optional<LabelSettings> labels = {};
    };

    // Every field at its default.
    AppSettings() = default;

    // Applies the reading rules; a bad value takes its field's default, unknown keys are ignored. Raises
    // JsonTypeError only when the value is not a JSON object.
    static AppSettings fromJson(const Json& value);
    // All fields in stored order; "labels" is written as stored.
    Json toJson() const;

    AppSettings copyWith(const Changes& changes) const;

#define CORVEL_SETTINGS_GETTER(type, field, key, def, reader) \
    const type& field() const {                               \
        return m_##field;                                     \
    }
    CORVEL_APP_SETTINGS_FIELDS(CORVEL_SETTINGS_GETTER)
#undef CORVEL_SETTINGS_GETTER

    // The stored labels object read as label settings; the empty object gives their defaults.
    LabelSettings labels() const;

    bool operator==(const AppSettings& other) const;

private:
#define CORVEL_SETTINGS_MEMBER(type, field, key, def, reader) type m_##field = def;
    CORVEL_APP_SETTINGS_FIELDS(CORVEL_SETTINGS_MEMBER)
#undef CORVEL_SETTINGS_MEMBER
};

}  // namespace corvel
