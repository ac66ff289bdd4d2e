/*
 * Walks one product's JSON text from front to back and fills a ProductIndexFields, building a tree
 * for nothing but the packagings list. A cursor class either consumes a well-formed piece of the
 * text or returns false; the function at the end drives it member by member and turns a false into
 * an empty optional. A false may leave the cursor in the middle of a value, so a failed scan is
 * dropped, not resumed. The name and the packagings are settled only after the closing brace, once
 * the whole text has been accepted.
 */
#include "data/models/product_row_scan.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "core/json_text.h"

namespace corvel {

namespace {

// Deeper texts are left to the map reader, which has its own limit.
constexpr int kMaxNesting = 64;
// Integers of up to 18 digits always fit a signed 64-bit integer; longer ones may read as unsigned or real.
constexpr ptrdiff_t kMaxIntegerDigits = 18;
// A number this long without an exponent could still overflow a double; such texts are left to the map reader.
constexpr ptrdiff_t kMaxNumberLength = 30;

// The members the index reads; each may appear once, as a repeated one would make the map reader keep the last.
enum Member : uint8_t { mId, mDisplayName, mName, mBarcode, mReference, mCombo, mCategories, mPackagings, mOther };
// mOther has to stay the last enumerator: its value, 8, is the number of members before it and
// sizes the array of those already seen, which mOther itself must not index.
constexpr size_t kMembers = mOther;

// The length picks the case, so a key is compared with two words at the most; a new member has to
// go under its exact length or it falls to mOther. "display_name" and "default_code" share the
// case of 12. Comparing raw bytes is enough because string() refuses escapes, so an "id" spelt
// with one never gets here.
Member memberOf(std::string_view key) {
    switch (key.size()) {
        case 2:
            return key == "id" ? mId : mOther;
        case 4:
            return key == "name" ? mName : mOther;
        case 7:
            return key == "barcode" ? mBarcode : mOther;
        case 8:
            return key == "is_combo" ? mCombo : mOther;
        case 10:
            return key == "packagings" ? mPackagings : mOther;
        case 12:
            return key == "display_name" ? mDisplayName : key == "default_code" ? mReference : mOther;
        case 13:
            return key == "pos_categ_ids" ? mCategories : mOther;
        default:
            return mOther;
    }
}

// The value counts only when integer is true: a number with a fraction leaves it untouched.
struct Number {
    bool integer = false;
    int64_t value = 0;
};

// A cursor over text it does not own: m_at only moves forward and never passes m_end. take and
// literal leave it in place when they return false; the methods that read longer pieces may have
// moved it by then.
class Scanner {
public:
    explicit Scanner(std::string_view text) : m_at(text.data()), m_end(text.data() + text.size()) {}

    bool atEnd() const { return m_at == m_end; }
    // The end of the text reads as a NUL. A real NUL byte looks the same, but as no value starts
    // with one, both end in a refusal.
    char peek() const { return m_at < m_end ? *m_at : '\0'; }
    const char* position() const { return m_at; }

    // Just the four blanks JSON allows; isspace would also let through a form feed or a vertical
    // tab.
    void skipSpace() {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t')) {
            ++m_at;
        }
    }

    bool take(char c) {
        if (m_at < m_end && *m_at == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // A text without escapes, its content in out; checks its UTF-8 as the map reader does.
    bool string(std::string_view& out) {
        if (!take('"')) {
            return false;
        }
        const char* from = m_at;
        while (m_at < m_end) {
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                // The view leaves out both quotes and points into the scanned text.
                out = std::string_view(from, static_cast<size_t>(m_at - from));
                ++m_at;
                return true;
            }
            // With an escape the content would differ from the raw bytes, so no view could stand
            // for it. JSON does not allow raw control characters in a string.
            if (c == '\\' || c < 0x20) {
                return false;
            }
            if (c < 0x80) {
                ++m_at;
            } else if (!utf8Sequence()) {
                return false;
            }
        }
        return false;
    }

    // Takes an optional minus, then a lone 0 or digits starting with 1 to 9, then an optional
    // fraction. "12" gives the integer 12, "-12.50" is consumed whole with integer false, and "1."
    // and "1e3" are refused.
    bool number(Number& out) {
        const char* from = m_at;
        const bool negative = take('-');
        const char* digits = m_at;
        // Nothing more to do here, as a leading zero stands alone: of "01" only the 0 is consumed,
        // and the caller then fails on the 1, where it expects a comma or a closing bracket.
        if (take('0')) {
        } else if (m_at < m_end && *m_at >= '1' && *m_at <= '9') {
            while (m_at < m_end && *m_at >= '0' && *m_at <= '9') {
                ++m_at;
            }
        } else {
            return false;
        }
        const ptrdiff_t integerDigits = m_at - digits;
        bool fraction = false;
        if (take('.')) {
            const char* first = m_at;
            while (m_at < m_end && *m_at >= '0' && *m_at <= '9') {
                ++m_at;
            }
            if (m_at == first) {
                return false;
            }
            fraction = true;
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            return false;
        }
        // The length counts the sign and the point, while the digit limit counts digits alone and
        // applies only without a fraction. It has to come before the loop below, which does not
        // check for overflow.
        if (m_at - from > kMaxNumberLength || (!fraction && integerDigits > kMaxIntegerDigits)) {
            return false;
        }
        out.integer = !fraction;
        if (out.integer) {
            int64_t value = 0;
            for (const char* d = digits; d < digits + integerDigits; ++d) {
                value = value * 10 + (*d - '0');
            }
            out.value = negative ? -value : value;
        }
        return true;
    }

    // The length test comes first so that memcmp cannot read past the end. What follows the word
    // is not looked at: "truex" passes here and fails in the caller on the x.
    bool literal(std::string_view word) {
        if (static_cast<size_t>(m_end - m_at) < word.size() || std::memcmp(m_at, word.data(), word.size()) != 0) {
            return false;
        }
        m_at += word.size();
        return true;
    }

    // Any value, checked and passed over.
    bool skipValue(int depth) {
        switch (peek()) {
            case '"': {
                std::string_view unused;
                return string(unused);
            }
            case '{':
                // The depth is the number of containers around the value: 1 for a member of the
                // product itself. At 63 a container is still entered, as the 64th, and inside it a
                // further one is refused, which bounds the recursion between skipValue and
                // container.
                return depth < kMaxNesting && container('}', depth, true);
            case '[':
                return depth < kMaxNesting && container(']', depth, false);
            case 't':
                return literal("true");
            case 'f':
                return literal("false");
            case 'n':
                return literal("null");
            // Whatever starts no other kind of value comes here too, the NUL of an ended text
            // included, and number() refuses it.
            default: {
                Number unused;
                return number(unused);
            }
        }
    }

    // The elements of a list, each given to element(depth) positioned on it.
    template <class Element>
    bool list(int depth, Element&& element) {
        if (!take('[')) {
            return false;
        }
        skipSpace();
        if (take(']')) {
            return true;
        }
        // After a comma another element is required, so "[1,]" fails: the element callback finds
        // the bracket where a value should start. The callback has to consume exactly one value.
        for (;;) {
            if (!element(depth + 1)) {
                return false;
            }
            skipSpace();
            if (take(']')) {
                return true;
            }
            if (!take(',')) {
                return false;
            }
            skipSpace();
        }
    }

private:
    // Expects the cursor on the opening bracket, as skipValue has just seen it there, hence the
    // step without a check. Keys are checked as strings and then forgotten, so repeats inside a
    // skipped map go unnoticed.
    bool container(char close, int depth, bool members) {
        ++m_at;
        skipSpace();
        if (take(close)) {
            return true;
        }
        for (;;) {
            if (members) {
                std::string_view key;
                if (!string(key)) {
                    return false;
                }
                skipSpace();
                if (!take(':')) {
                    return false;
                }
                skipSpace();
            }
            if (!skipValue(depth + 1)) {
                return false;
            }
            skipSpace();
            if (take(close)) {
                return true;
            }
            if (!take(',')) {
                return false;
            }
            skipSpace();
        }
    }

    // One well-formed UTF-8 sequence of two to four bytes: no overlong form, no surrogate, nothing past U+10FFFF.
    bool utf8Sequence() {
        const auto lead = static_cast<unsigned char>(*m_at);
        int more = 0;
        // These bounds narrow the second byte only; later ones may be anything from 0x80 to 0xBF.
        // After 0xE0 a second byte below 0xA0 would be an overlong form, and after 0xED one above
        // 0x9F a surrogate.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            if (lead == 0xE0) {
                low = 0xA0;
            } else if (lead == 0xED) {
                high = 0x9F;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F;
            }
        } else {
            // Reached by a stray continuation byte, by 0xC0 and 0xC1, which could only start
            // overlong forms, and by 0xF5 and up.
            return false;
        }
        // The bytes left include the lead, so more + 1 are needed: a text ending in E2 82 has 2
        // left with more at 2, and is refused before the loop could read past the end.
        if (m_end - m_at <= more) {
            return false;
        }
        for (int i = 1; i <= more; ++i) {
            const auto c = static_cast<unsigned char>(m_at[i]);
            if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) {
                return false;
            }
        }
        m_at += more + 1;
        return true;
    }

    const char* m_at;
    const char* m_end;
};

}  // namespace

// A member of an unexpected type does not fail the scan: a "barcode" of false is checked, passed
// over, and leaves its field as constructed. Only text that cannot be followed to its end, or a
// repeated member, gives none.
std::optional<ProductIndexFields> ProductRowScan::read(std::string_view text) {
    Scanner scan(text);
    ProductIndexFields fields;
    std::array<bool, kMembers> seen{};
    // Kept apart from the fields because the two members may come in either order. An empty
    // optional means absent or not text, which differs from a text that is empty.
    std::optional<std::string_view> displayName;
    std::optional<std::string_view> name;
    std::string_view packagings;

    scan.skipSpace();
    if (!scan.take('{')) {
        return std::nullopt;
    }
    scan.skipSpace();
    if (!scan.take('}')) {
        for (;;) {
            std::string_view key;
            if (!scan.string(key)) {
                return std::nullopt;
            }
            scan.skipSpace();
            if (!scan.take(':')) {
                return std::nullopt;
            }
            scan.skipSpace();
            const Member member = memberOf(key);
            if (member != mOther) {
                if (seen[member]) {
                    return std::nullopt;
                }
                seen[member] = true;
            }
            bool read = true;
            switch (member) {
                case mId:
                    // Only an integer sets the id: 7 does, while 7.0 or null is consumed and
                    // leaves it as constructed.
                    if (scan.peek() == '-' || (scan.peek() >= '0' && scan.peek() <= '9')) {
                        Number number;
                        read = scan.number(number);
                        if (read && number.integer) {
                            fields.id = number.value;
                        }
                    } else {
                        read = scan.skipValue(1);
                    }
                    break;
                case mDisplayName:
                case mName:
                case mBarcode:
                case mReference:
                    if (scan.peek() == '"') {
                        std::string_view value;
                        // The result is tested after the switch, so a failed read may first store
                        // an empty value; it is thrown away with the rest of the fields.
                        read = scan.string(value);
                        if (member == mDisplayName) {
                            displayName = value;
                        } else if (member == mName) {
                            name = value;
                        } else if (member == mBarcode) {
                            fields.barcode = value;
                        } else {
                            fields.reference = value;
                        }
                    } else {
                        read = scan.skipValue(1);
                    }
                    break;
                case mCombo:
                    if (scan.peek() == 't') {
                        read = scan.literal("true");
                        fields.combo = true;
                    } else {
                        read = scan.skipValue(1);
                    }
                    break;
                case mCategories:
                    if (scan.peek() == '[') {
                        // Integers are kept in the order of the text, repeats included, and other
                        // elements are checked and dropped: [3, 2.5, "x", 3] gives 3 and 3.
                        read = scan.list(1, [&](int depth) {
                            if (scan.peek() == '-' || (scan.peek() >= '0' && scan.peek() <= '9')) {
                                Number number;
                                if (!scan.number(number)) {
                                    return false;
                                }
                                if (number.integer) {
                                    fields.posCategIds.push_back(number.value);
                                }
                                return true;
                            }
                            return scan.skipValue(depth);
                        });
                    } else {
                        read = scan.skipValue(1);
                    }
                    break;
                case mPackagings: {
                    const char* from = scan.position();
                    read = scan.skipValue(1);
                    // Only the extent of the value is noted, from the cursor before and after
                    // skipping it; it is parsed once the whole row has been accepted.
                    packagings = std::string_view(from, static_cast<size_t>(scan.position() - from));
                    break;
                }
                case mOther:
                    read = scan.skipValue(1);
                    break;
            }
            if (!read) {
                return std::nullopt;
            }
            scan.skipSpace();
            if (scan.take('}')) {
                break;
            }
            if (!scan.take(',')) {
                return std::nullopt;
            }
            scan.skipSpace();
        }
    }
    scan.skipSpace();
    // Only blanks may follow the closing brace: a second value after it refuses the row.
    if (!scan.atEnd()) {
        return std::nullopt;
    }

    // The name rule: a non-empty display name, else the name when it is text.
    if (displayName && !displayName->empty()) {
        fields.name = *displayName;
    } else if (name) {
        fields.name = *name;
    }
    // Packagings are rare and small: the map reader reads them, with the same rule as for a whole map.
    if (!packagings.empty() && packagings.front() == '[') {
        const std::optional<Json> list = JsonText::parse(packagings);
        // Failing here gives up the whole row, not just its packagings, so the caller never gets
        // fields with the list silently left out.
        if (!list) {
            return std::nullopt;
        }
        fields.packagings = ProductIndexFields::packagingsOf(*list);
    }
    return fields;
}

}  // namespace corvel
