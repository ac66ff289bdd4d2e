/*
 * Decodes strict Base64 through a lookup table computed at compile time, turning four characters
 * into three bytes, and gives up at the first group that does not fit.
 */
#include "core/base64_text.h"

#include <array>
#include <cstdint>

namespace corvel {

namespace {

// Valid entries are 0 to 63 and fit in six bits, so OR-ing a group's values exceeds 63 exactly
// when one of them is this marker. One comparison then checks the whole group.
constexpr uint8_t kNotBase64 = 0xff;

constexpr std::array<uint8_t, 256> decodingTable() {
    std::array<uint8_t, 256> table{};
    for (auto& entry : table) {
        entry = kNotBase64;
    }
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<uint8_t>(alphabet[i])] = static_cast<uint8_t>(i);
    }
    return table;
}

constexpr std::array<uint8_t, 256> kTable = decodingTable();

}  // namespace

std::optional<QByteArray> Base64Text::decodePlain(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        // A text that is not empty has at least four characters here, so the one before the last
        // exists.
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    // Only the final '=' signs are left out of the body; one further forward meets the marker in
    // the table and is refused.
    const size_t body = text.size() - padding;
    QByteArray bytes(static_cast<qsizetype>(text.size() / 4 * 3 - padding), Qt::Uninitialized);
    char* out = bytes.data();
    const auto* in = reinterpret_cast<const uint8_t*>(text.data());
    size_t i = 0;
    // Whole groups of four characters first, then the last group, which may be short of one or two.
    for (; i + 4 <= body; i += 4) {
        const uint32_t a = kTable[in[i]];
        const uint32_t b = kTable[in[i + 1]];
        const uint32_t c = kTable[in[i + 2]];
        const uint32_t d = kTable[in[i + 3]];
        if ((a | b | c | d) > 63) {
            return std::nullopt;
        }
        // "TWFu" has the values 19, 22, 5 and 46, which join to 0x4D616E, the bytes of "Man".
        const uint32_t group = a << 18 | b << 12 | c << 6 | d;
        *out++ = static_cast<char>(group >> 16);
        *out++ = static_cast<char>(group >> 8 & 0xff);
        *out++ = static_cast<char>(group & 0xff);
    }
    // "TQ==" gives one byte, "M", and "TWE=" gives two, "Ma".
    if (padding > 0) {
        const uint32_t a = kTable[in[i]];
        const uint32_t b = kTable[in[i + 1]];
        const uint32_t c = padding == 1 ? kTable[in[i + 2]] : 0;
        if ((a | b | c) > 63) {
            return std::nullopt;
        }
        const uint32_t group = a << 18 | b << 12 | c << 6;
        *out++ = static_cast<char>(group >> 16);
        if (padding == 1) {
            *out++ = static_cast<char>(group >> 8 & 0xff);
        }
    }
    return bytes;
}

}  // namespace corvel
