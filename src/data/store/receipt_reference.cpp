/*
 * Cuts a reference's last word at its dashes into three integers, giving up at the first piece
 * that fails.
 */
#include "data/store/receipt_reference.h"

#include <charconv>

namespace corvel {

std::optional<ReceiptReference> ReceiptReference::read(std::string_view reference) {
    const size_t blank = reference.rfind(' ');
    std::string_view rest = blank == std::string_view::npos ? reference : reference.substr(blank + 1);
    int64_t parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const size_t dash = i < 2 ? rest.find('-') : rest.size();
        if (dash == std::string_view::npos || dash == 0) {
            return std::nullopt;
        }
        // Digits must fill the piece: in "1-2-3-4" the third is "3-4", where parsing stops short
        // of end.
        const char* end = rest.data() + dash;
        const auto [stop, error] = std::from_chars(rest.data(), end, parts[i]);
        if (error != std::errc() || stop != end) {
            return std::nullopt;
        }
        // On the last piece dash is the size, so substr(dash + 1) would throw.
        rest = i < 2 ? rest.substr(dash + 1) : std::string_view();
    }
    return ReceiptReference{parts[0], parts[1], parts[2]};
}

}  // namespace corvel
