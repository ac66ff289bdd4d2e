#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvel {

// The numbers a sale's reference carries ("Order 00001-001-0042": session, login number, sequence), read in place:
// the journal's readers go through every sale of a session with it.
struct ReceiptReference {
    int64_t session = 0;
    int64_t login = 0;
    int64_t sequence = 0;

    // Nothing when the reference's last word is not three whole numbers joined by dashes.
    static std::optional<ReceiptReference> read(std::string_view reference);
};

}  // namespace corvel
