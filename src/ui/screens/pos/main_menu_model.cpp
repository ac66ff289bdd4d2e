/*
 * Turns a set of flags into the ordered menu entries without touching widgets or application
 * state. A feature flag that is off leaves its entry out, while a passing condition such as being
 * offline or an empty cart keeps the entry in its place but disabled.
 */
#include "ui/screens/pos/main_menu_model.h"

namespace corvel {

std::vector<MainMenuModel::Entry> MainMenuModel::entries(const Inputs& in) {
    std::vector<Entry> list;
    const auto add = [&list](const char* id, const char* label, bool enabled = true, const char* suffix = "") {
        // Only the suffix is read as UTF-8: the zoom-out one holds a minus sign outside Latin-1,
        // which fromLatin1 would garble.
        list.push_back({QString::fromLatin1(id), QString::fromLatin1(label), QString::fromUtf8(suffix), enabled});
    };
    add("orders", "menu.orders");
    add("held", "pos.held_title", true, " (F5)");
    if (in.saleOrdersEnabled) {
        add("sale_order", "so.title", in.cartHasLines, " (Ctrl+B)");
    }
    if (in.proforma) {
        add("proforma", "proforma.title", in.cartHasLines, " (Ctrl+R)");
    }
    add("sync", "menu.sync", in.online);
    add("report", "report.menu");
    add("cash", "menu.cash", in.online);
    add("close", "menu.close_session", in.online);
    list.push_back({});
    add("settings", "settings.title");
    add("diag", "diag.title");
    if (in.hrEnabled) {
        add("cashier", "cashier.switch");
    }
    add("lock", "menu.lock");
    add("fullscreen", "menu.fullscreen");
    if (in.zoomKeys) {
        add("zoom_in", "settings.zoom_in", in.canZoomIn, " (Ctrl +)");
        add("zoom_out", "settings.zoom_out", in.canZoomOut, " (Ctrl −)");
    }
    if (in.helpKey) {
        add("keys", "keys.title", true, " (F1)");
    }
    list.push_back({});
    add("logout", "common.logout");
    return list;
}

}  // namespace corvel
