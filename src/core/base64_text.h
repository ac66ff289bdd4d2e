#pragma once

#include <QByteArray>
#include <optional>
#include <string_view>

namespace corvel {

// Base64 as servers send it, read quickly. Qt's reader goes character by character; a catalogue's images are
// tens of megabytes of base64, and reading them by table takes a fraction of the time.
class Base64Text {
public:
    // The bytes of a plain text: the standard alphabet only, a length that is a multiple of four and at most two
    // '=' at its end. None for any other text (line breaks, the URL alphabet, other padding), which the caller
    // reads with Qt's rules instead; for a plain text both give the same bytes.
    static std::optional<QByteArray> decodePlain(std::string_view text);
};

}  // namespace corvel
