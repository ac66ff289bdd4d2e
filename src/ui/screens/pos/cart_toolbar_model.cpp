/*
 * Works out the sizes of the cart's bottom row and the entries of its more-actions menu, without
 * touching a widget. The sizing functions are static and depend on their arguments alone, while
 * menu() reads the stored inputs, so a changed cart needs a model built from new inputs. share()
 * and moreIconOnly() start from the same label needs: one divides the room, the other tells
 * whether the labels fit even without their hints.
 */
#include "ui/screens/pos/cart_toolbar_model.h"

#include <algorithm>

#include "ui/theme/finger_size.h"
#include "ui/theme/theme.h"

namespace corvel {

int CartToolbarModel::keyHeight(const Theme& theme, bool touch) {
    // Touch mode adds a finger's room to the keys, not a zoomed one: a fingertip does not grow with the zoom, and
    // past 100 % the zoom grows the keys as it does without touch mode, so that the cart keeps its lines' room.
    const int scaled = theme.px(kKeyHeight);
    return touch ? std::max({scaled, kTouchKeyHeight, FingerSize::kFingertip}) : scaled;
}

CartToolbarModel::Share CartToolbarModel::share(int room, const std::vector<KeyNeed>& keys) {
    Share share;
    qint64 withHints = 0;
    qint64 without = 0;
    for (const KeyNeed& key : keys) {
        withHints += key.withHint;
        without += key.withoutHint;
    }
    // One decision for the whole row: either every key shows its hint or none does.
    share.hints = withHints <= room;
    const qint64 total = share.hints ? withHints : without;
    int given = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        const int need = share.hints ? keys[i].withHint : keys[i].withoutHint;
        // The last key takes what the rounded-down shares leave, so the widths fill the room
        // exactly. With a room of 180 and needs of 120 and 80, the first gets 180 * 120 / 200 =
        // 108 and the last 72. Needs that add up to zero split the room evenly, which also avoids
        // dividing by zero.
        const int width = i + 1 == keys.size() ? room - given
                          : total > 0          ? int(qint64(room) * need / total)
                                               : room / int(keys.size());
        share.widths.push_back(std::max(0, width));
        given += width;
    }
    return share;
}

bool CartToolbarModel::moreIconOnly(int room, const std::vector<KeyNeed>& keys) {
    qint64 without = 0;
    for (const KeyNeed& key : keys) {
        without += key.withoutHint;
    }
    // An exact fit keeps the label.
    return without > room;
}

std::vector<CartToolbarModel::Entry> CartToolbarModel::menu() const {
    const Inputs& in = m_inputs;
    const bool lines = !in.cartEmpty;
    std::vector<Entry> entries;
    if (in.categoriesFolded) {
        entries.push_back({QStringLiteral("categories"), QStringLiteral("pos.categories_menu"), QString(), true});
    }
    if (in.openPriceOffered) {
        entries.push_back(
            {QStringLiteral("open_price"), QStringLiteral("pos.open_price"), QStringLiteral("Ctrl+D"), in.canSell});
    }
    if (in.proformaOffered) {
        entries.push_back(
            {QStringLiteral("proforma"), QStringLiteral("proforma.print"), QStringLiteral("Ctrl+R"), lines});
    }
    if (in.saleOrdersOffered) {
        entries.push_back({QStringLiteral("sale_order"), QStringLiteral("so.title"), QStringLiteral("Ctrl+B"), lines});
    }
    if (in.canCreateProduct) {
        entries.push_back(
            {QStringLiteral("new_product"), QStringLiteral("product.create_title"), QStringLiteral("Ctrl+N"), true});
    }
    if (in.labelsAvailable) {
        entries.push_back({QStringLiteral("labels"), QStringLiteral("labels.menu"), QStringLiteral("Ctrl+E"), lines});
    }
    if (!entries.empty()) {
        // A default entry is the divider: its id is empty and it is not enabled.
        entries.push_back({});
    }
    entries.push_back({QStringLiteral("clear"), QStringLiteral("pos.clear_cart"), QStringLiteral("Ctrl+Suppr"), lines});
    return entries;
}

}  // namespace corvel
