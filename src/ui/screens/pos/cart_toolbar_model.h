#pragma once

#include <QString>
#include <vector>

namespace corvel {

class Theme;

// The enable rules of the cart toolbar and the entries of its more-actions menu, from what the cart panel knows.
class CartToolbarModel {
public:
    struct Inputs {
        bool cartEmpty = true;
        bool canPay = false;   // lines, a till that can sell, not busy
        bool canSell = false;  // phase pos, session open, login number known
        bool openPriceOffered = false;
        bool proformaOffered = false;
        bool saleOrdersOffered = false;
        bool canCreateProduct = false;
        bool labelsAvailable = false;
        // The category bar folded away (a short products column): the menu leads to the categories.
        bool categoriesFolded = false;
    };
    struct Entry {
        QString id;  // empty for the divider
        QString labelKey;
        QString shortcut;
        bool enabled = false;
    };

    explicit CartToolbarModel(Inputs inputs) : m_inputs(inputs) {}

    // The keys' height in pixels: kKeyHeight at the interface scale; in touch mode kTouchKeyHeight pixels at least,
    // at any zoom (never smaller when zooming in, never under a fingertip).
    static int keyHeight(const Theme& theme, bool touch);
    static constexpr int kKeyHeight = 46;
    static constexpr int kTouchKeyHeight = 56;

    // The room of the keys whose labels fit themselves (Hold, Payment): each key's width showing its label at full
    // size with its key hint ("  F4") and without it.
    struct KeyNeed {
        int withHint = 0;
        int withoutHint = 0;
    };
    struct Share {
        std::vector<int> widths;
        bool hints = true;
    };
    // The keys share room in proportion to what their labels need, so that where it runs short every label
    // shrinks alike and reads at the size of its neighbours; the key hints go before any label shrinks (the
    // tooltips and the shortcut list keep them).
    static Share share(int room, const std::vector<KeyNeed>& keys);
    // Whether the more-actions key gives its label up (its icon and tooltip stay) for the keys beside it: when the
    // room they leave beside its whole width holds their labels only shrunk.
    static bool moreIconOnly(int room, const std::vector<KeyNeed>& keys);

    bool holdEnabled() const { return !m_inputs.cartEmpty; }
    bool payEnabled() const { return m_inputs.canPay; }
    // In menu order; the divider only when an entry stands above "clear".
    std::vector<Entry> menu() const;

private:
    Inputs m_inputs;
};

}  // namespace corvel
