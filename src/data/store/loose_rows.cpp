/*
 * Reads a SQLite file page by page, without the SQLite library, and gives the rows on its table
 * leaf pages, whether or not a table's tree still leads to them. PageFile checks the header and
 * learns the page layout; read skips the pages on the free list and passes each leaf's cells to
 * payloadOf, which joins a cell's bytes with its overflow pages, then to recordOf, which splits
 * them into columns. A leaf does not say which table it belongs to, so accept is shown rows of
 * different tables and has to tell them apart.
 */
#include "data/store/loose_rows.h"

#include <QByteArray>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <span>

namespace corvel {

namespace {

using Bytes = std::vector<uint8_t>;

// SQLite's own limit on a value's length: a larger payload is damage.
constexpr uint64_t kMaxPayload = 1'000'000'000;
// Only leaf pages hold a table's rows; its interior pages hold keys and child page numbers.
constexpr uint8_t kTableLeaf = 0x0D;
constexpr size_t kHeaderSize = 100;

// Does not check bounds: callers make sure that at + width lies within bytes.
uint64_t bigEndian(std::span<const uint8_t> bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        value = value << 8 | bytes[at + i];
    }
    return value;
}

// A variable-length integer as SQLite writes it: up to nine bytes, seven bits each but the ninth, which gives eight.
std::optional<uint64_t> varint(std::span<const uint8_t> bytes, size_t& at) {
    uint64_t value = 0;
    for (int i = 0; i < 9; ++i) {
        if (at >= bytes.size()) {
            return std::nullopt;
        }
        const uint8_t byte = bytes[at++];
        // Eight bytes have given 56 bits by now, so the ninth fills the 64 with all its bits. A
        // shorter case: 0x81 0x01 gives 1 << 7 | 1 = 129.
        if (i == 8) {
            return value << 8 | byte;
        }
        value = value << 7 | (byte & 0x7F);
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

// The database file read page by page, with what its header says of the pages.
class PageFile {
public:
    bool open(const std::string& path) {
        m_in.open(path, std::ios::binary);
        Bytes header(kHeaderSize);
        if (!m_in || !m_in.read(reinterpret_cast<char*>(header.data()), kHeaderSize)) {
            return false;
        }
        // Sixteen bytes are compared, so the literal's closing zero counts as part of the
        // signature.
        if (std::memcmp(header.data(), "SQLite format 3", 16) != 0) {
            return false;
        }
        const uint64_t size = bigEndian(header, 16, 2);
        // The two-byte field cannot hold 65536, so the format writes that size as 1.
        m_pageSize = size == 1 ? 65536 : size;
        if (m_pageSize < 512 || m_pageSize > 65536 || (m_pageSize & (m_pageSize - 1)) != 0) {
            return false;
        }
        // Byte 20 counts the bytes reserved at the end of each page; cells and overflow data stay
        // before them.
        m_usable = m_pageSize - header[20];
        // UTF-8 only, as this program writes its files.
        if (m_usable < 480 || bigEndian(header, 56, 4) != 1) {
            return false;
        }
        m_in.seekg(0, std::ios::end);
        // Counted from the file's length, not from the header's page count; an incomplete last
        // page is left out.
        m_pages = static_cast<uint64_t>(m_in.tellg()) / m_pageSize;
        m_freeTrunk = bigEndian(header, 32, 4);
        return true;
    }

    uint64_t pages() const { return m_pages; }
    uint64_t usable() const { return m_usable; }

    std::optional<Bytes> page(uint64_t number) {
        if (number < 1 || number > m_pages) {
            return std::nullopt;
        }
        Bytes bytes(m_pageSize);
        // A read that failed earlier leaves the stream in its failed state, and later reads would
        // fail too without this.
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>((number - 1) * m_pageSize));
        if (!m_in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(m_pageSize))) {
            return std::nullopt;
        }
        return bytes;
    }

    // The pages on the free list, as far as its trunks can be followed: what they hold was deleted.
    std::set<uint64_t> freePages() {
        std::set<uint64_t> free;
        std::set<uint64_t> trunks;
        // Remembering the trunks ends the walk when a damaged list leads back to one already
        // visited.
        for (uint64_t trunk = m_freeTrunk; trunk != 0 && trunks.insert(trunk).second;) {
            const std::optional<Bytes> bytes = page(trunk);
            if (!bytes) {
                break;
            }
            free.insert(trunk);
            const uint64_t count = bigEndian(*bytes, 4, 4);
            // A trunk holds the next trunk, the count, then four-byte page numbers: at most 1022
            // of them with 4096 usable bytes. A larger count is damage, and the walk ends with
            // only the trunk itself added.
            if (count > m_usable / 4 - 2) {
                break;
            }
            for (uint64_t i = 0; i < count; ++i) {
                free.insert(bigEndian(*bytes, 8 + 4 * i, 4));
            }
            trunk = bigEndian(*bytes, 0, 4);
        }
        return free;
    }

private:
    std::ifstream m_in;
    uint64_t m_pageSize = 0;
    uint64_t m_usable = 0;
    uint64_t m_pages = 0;
    uint64_t m_freeTrunk = 0;
};

// The payload of a table leaf's cell, its overflow chain followed to its end; none when any of it does not read.
std::optional<Bytes> payloadOf(PageFile& file, const Bytes& page, size_t at) {
    const uint64_t usable = file.usable();
    const std::span<const uint8_t> area(page.data(), usable);
    const std::optional<uint64_t> size = varint(area, at);
    // The second varint is the rowid, stepped over and not returned. A column declared INTEGER
    // PRIMARY KEY is stored as null in the record, so its value does not reach accept.
    if (!size || *size > kMaxPayload || !varint(area, at)) {
        return std::nullopt;
    }
    // How much of the payload lies on the leaf, as SQLite decides it.
    const uint64_t most = usable - 35;
    uint64_t local = *size;
    if (*size > most) {
        // With 4096 usable bytes, most is 4061 and least is 489. A payload of 5000 gives spill 489
        // + 4511 % 4092 = 908, which fits: 908 bytes stay here and 4092 fill one overflow page. A
        // payload of 4500 gives spill 4500, over most, so 489 stay.
        const uint64_t least = (usable - 12) * 32 / 255 - 23;
        const uint64_t spill = least + (*size - least) % (usable - 4);
        local = spill <= most ? spill : least;
    }
    const bool overflows = local < *size;
    if (at + local + (overflows ? 4 : 0) > usable) {
        return std::nullopt;
    }
    Bytes payload(page.begin() + static_cast<std::ptrdiff_t>(at),
                  page.begin() + static_cast<std::ptrdiff_t>(at + local));
    if (!overflows) {
        return payload;
    }
    uint64_t next = bigEndian(page, at + local, 4);
    std::set<uint64_t> seen;
    while (payload.size() < *size) {
        // A chain that returns to a page it has used is damage. One that ends too early gives page
        // 0, which page() refuses.
        if (!seen.insert(next).second) {
            return std::nullopt;
        }
        const std::optional<Bytes> overflow = file.page(next);
        if (!overflow) {
            return std::nullopt;
        }
        const uint64_t part = std::min<uint64_t>(*size - payload.size(), usable - 4);
        payload.insert(payload.end(), overflow->begin() + 4, overflow->begin() + 4 + static_cast<std::ptrdiff_t>(part));
        next = bigEndian(*overflow, 0, 4);
    }
    // The chain ends where the payload does.
    if (next != 0) {
        return std::nullopt;
    }
    return payload;
}

// A record's columns from its payload; none unless its header and its values fill it exactly.
std::optional<LooseRows::Record> recordOf(const Bytes& payload) {
    size_t at = 0;
    const std::optional<uint64_t> headerSize = varint(payload, at);
    if (!headerSize || *headerSize < at || *headerSize > payload.size()) {
        return std::nullopt;
    }
    std::vector<uint64_t> types;
    while (at < *headerSize) {
        const std::optional<uint64_t> type = varint(std::span<const uint8_t>(payload.data(), *headerSize), at);
        if (!type || *type == 10 || *type == 11) {
            return std::nullopt;
        }
        types.push_back(*type);
    }
    LooseRows::Record record;
    size_t body = *headerSize;
    static constexpr size_t kIntegerWidth[] = {0, 1, 2, 3, 4, 6, 8};
    for (const uint64_t type : types) {
        const uint64_t width = type <= 6 ? kIntegerWidth[type] : type == 7 ? 8 : type <= 9 ? 0 : (type - 12) / 2;
        // body never passes the payload's end, so the subtraction cannot wrap around.
        if (width > payload.size() - body) {
            return std::nullopt;
        }
        if (type == 0) {
            record.emplace_back();
        } else if (type <= 6) {
            // Signed, big-endian, sign-extended from its width.
            const uint64_t raw = bigEndian(payload, body, width);
            // The value's top bit is moved to bit 63, and the signed shift back copies it down:
            // 0xFF in one byte, shifted by 56 each way, becomes -1.
            const unsigned shift = static_cast<unsigned>(64 - 8 * width);
            record.emplace_back(static_cast<int64_t>(raw << shift) >> shift);
        } else if (type == 7) {
            record.emplace_back(std::bit_cast<double>(bigEndian(payload, body, 8)));
        } else if (type <= 9) {
            record.emplace_back(int64_t{type == 9 ? 1 : 0});
        } else if (type % 2 == 0) {
            record.emplace_back(
                QByteArray(reinterpret_cast<const char*>(payload.data() + body), static_cast<qsizetype>(width)));
        } else {
            record.emplace_back(std::string(reinterpret_cast<const char*>(payload.data() + body), width));
        }
        body += width;
    }
    if (body != payload.size()) {
        return std::nullopt;
    }
    return record;
}

}  // namespace

// Rows come in page order, not in key order. A file that does not open as a database gives an
// empty list, the same as one without accepted rows.
std::vector<LooseRows::Record> LooseRows::read(const std::string& path,
                                               const std::function<bool(const Record&)>& accept) {
    std::vector<Record> records;
    PageFile file;
    if (!file.open(path)) {
        return records;
    }
    const std::set<uint64_t> free = file.freePages();
    const uint64_t usable = file.usable();
    for (uint64_t number = 1; number <= file.pages(); ++number) {
        if (free.contains(number)) {
            continue;
        }
        const std::optional<Bytes> page = file.page(number);
        // On page 1 the file header comes first, so the leaf's own header starts at byte 100.
        const size_t header = number == 1 ? kHeaderSize : 0;
        if (!page || (*page)[header] != kTableLeaf) {
            continue;
        }
        const uint64_t cells = bigEndian(*page, header + 3, 2);
        const uint64_t pointers = header + 8;
        if (pointers + 2 * cells > usable) {
            continue;
        }
        // A page whose cells do not all read is torn: none of it is taken.
        std::vector<Record> found;
        bool whole = true;
        for (uint64_t i = 0; i < cells && whole; ++i) {
            const uint64_t cell = bigEndian(*page, pointers + 2 * i, 2);
            std::optional<Bytes> payload;
            // A cell lies after the pointer array and before the reserved bytes; an offset outside
            // that range leaves payload empty and marks the page torn.
            if (cell >= pointers + 2 * cells && cell < usable) {
                payload = payloadOf(file, *page, cell);
            }
            std::optional<Record> record = payload ? recordOf(*payload) : std::nullopt;
            whole = record.has_value();
            // A row that accept refuses is left out without making the page torn.
            if (record && accept(*record)) {
                found.push_back(std::move(*record));
            }
        }
        if (whole) {
            records.insert(records.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        }
    }
    return records;
}

}  // namespace corvel
