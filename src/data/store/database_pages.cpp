#include "data/store/database_pages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <set>

namespace corvel {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char kHeader[] = "SQLite format 3";  // with its terminating zero: 16 bytes
constexpr int64_t kDefaultPageSize = 4096;
constexpr uint8_t kTableLeaf = 13;
// SQLite's own limit on a value's length: a larger row is damage.
constexpr uint64_t kMaxPayload = 1'000'000'000;
constexpr uint32_t kLogMagic = 0x377f0682;  // the last bit says the log's checksums are big-endian
constexpr size_t kLogHeader = 32;
constexpr size_t kFrameHeader = 24;

uint32_t be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint16_t be16(const unsigned char* p) {
    return uint16_t(uint16_t(p[0]) << 8 | p[1]);
}

bool validPageSize(int64_t size) {
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

class File {
public:
    explicit File(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
        struct stat info {};
        if (m_fd >= 0 && ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode)) {
            m_size = info.st_size;
        } else if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~File() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int64_t size() const { return m_size; }

    // Exactly length bytes from offset; none past the end or on a read failure.
    std::optional<Bytes> read(int64_t offset, size_t length) const {
        if (m_fd < 0 || offset < 0 || offset + int64_t(length) > m_size) {
            return std::nullopt;
        }
        Bytes bytes(length);
        size_t got = 0;
        while (got < length) {
            const ssize_t n = ::pread(m_fd, bytes.data() + got, length - got, off_t(offset + int64_t(got)));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return std::nullopt;
            }
            got += size_t(n);
        }
        return bytes;
    }

private:
    int m_fd = -1;
    int64_t m_size = 0;
};

// The log's running checksum over data, in the log's byte order.
void logChecksum(bool bigEndian, const unsigned char* data, size_t size, uint32_t& s0, uint32_t& s1) {
    for (size_t i = 0; i + 8 <= size; i += 8) {
        uint32_t x0 = 0;
        uint32_t x1 = 0;
        if (bigEndian) {
            x0 = be32(data + i);
            x1 = be32(data + i + 4);
        } else {
            std::memcpy(&x0, data + i, 4);
            std::memcpy(&x1, data + i + 4, 4);
        }
        s0 += x0 + s1;
        s1 += x1 + s0;
    }
}

// The pages a write-ahead log holds, each at its newest committed frame.
struct LogPages {
    int64_t pageSize = 0;
    int64_t pagesAfterCommit = 0;        // the database's size in pages after the last committed transaction
    std::map<uint32_t, int64_t> frames;  // page -> where its bytes start in the log
};

std::optional<LogPages> readLog(const File& log) {
    const std::optional<Bytes> header = log.read(0, kLogHeader);
    if (!header || (be32(header->data()) & ~1u) != kLogMagic) {
        return std::nullopt;
    }
    const bool bigEndian = (be32(header->data()) & 1u) != 0;
    uint32_t s0 = 0;
    uint32_t s1 = 0;
    logChecksum(bigEndian, header->data(), 24, s0, s1);
    if (s0 != be32(header->data() + 24) || s1 != be32(header->data() + 28)) {
        return std::nullopt;
    }
    LogPages pages;
    pages.pageSize = be32(header->data() + 8);
    if (!validPageSize(pages.pageSize)) {
        return std::nullopt;
    }
    const uint32_t salt1 = be32(header->data() + 16);
    const uint32_t salt2 = be32(header->data() + 20);
    std::map<uint32_t, int64_t> uncommitted;
    const int64_t frameSize = int64_t(kFrameHeader) + pages.pageSize;
    for (int64_t at = kLogHeader; at + frameSize <= log.size(); at += frameSize) {
        const std::optional<Bytes> frame = log.read(at, size_t(frameSize));
        if (!frame) {
            break;
        }
        const unsigned char* f = frame->data();
        if (be32(f + 8) != salt1 || be32(f + 12) != salt2) {
            break;
        }
        logChecksum(bigEndian, f, 8, s0, s1);
        logChecksum(bigEndian, f + kFrameHeader, size_t(pages.pageSize), s0, s1);
        if (s0 != be32(f + 16) || s1 != be32(f + 20)) {
            break;
        }
        const uint32_t page = be32(f);
        if (page == 0) {
            break;
        }
        uncommitted[page] = at + int64_t(kFrameHeader);
        if (const uint32_t commit = be32(f + 4); commit != 0) {
            for (const auto& [number, offset] : uncommitted) {
                pages.frames[number] = offset;
            }
            uncommitted.clear();
            pages.pagesAfterCommit = commit;
        }
    }
    return pages;
}

// The file's pages, the log's newest committed ones over them.
class Pages {
public:
    Pages(const File& file, const File* log, std::optional<LogPages> logged)
        : m_file(file), m_log(log), m_logged(std::move(logged)) {}

    bool setPageSize(int64_t pageSize, int64_t reserved) {
        if (!validPageSize(pageSize) || reserved < 0 || pageSize - reserved < 480) {
            return false;
        }
        m_pageSize = pageSize;
        m_usable = pageSize - reserved;
        m_count = m_file.size() / pageSize;
        if (m_logged && m_logged->pageSize == pageSize) {
            m_count = std::max(m_count, m_logged->pagesAfterCommit);
        }
        return true;
    }
    int64_t pageSize() const { return m_pageSize; }
    int64_t usable() const { return m_usable; }
    int64_t count() const { return m_count; }

    std::optional<Bytes> page(int64_t number) const {
        if (number < 1 || number > m_count) {
            return std::nullopt;
        }
        if (m_logged && m_log && m_logged->pageSize == m_pageSize) {
            const auto frame = m_logged->frames.find(uint32_t(number));
            if (frame != m_logged->frames.end()) {
                return m_log->read(frame->second, size_t(m_pageSize));
            }
        }
        return m_file.read((number - 1) * m_pageSize, size_t(m_pageSize));
    }

private:
    const File& m_file;
    const File* m_log;
    std::optional<LogPages> m_logged;
    int64_t m_pageSize = 0;
    int64_t m_usable = 0;
    int64_t m_count = 0;
};

// SQLite's variable-length integer at p, at most 9 bytes before end; none when it runs past end.
std::optional<uint64_t> varint(const unsigned char*& p, const unsigned char* end) {
    uint64_t value = 0;
    for (int i = 0; i < 9; ++i) {
        if (p >= end) {
            return std::nullopt;
        }
        const unsigned char byte = *p++;
        if (i == 8) {
            return value << 8 | byte;
        }
        value = value << 7 | (byte & 0x7F);
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
    return value;
}

// The size of a value of that serial type; none for the two reserved types.
std::optional<uint64_t> valueSize(uint64_t type) {
    static constexpr uint64_t sizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (type <= 9) {
        return sizes[type];
    }
    if (type == 10 || type == 11) {
        return std::nullopt;
    }
    return (type - 12) / 2;
}

DatabasePages::Kind kindOf(uint64_t type) {
    using Kind = DatabasePages::Kind;
    if (type == 0) {
        return Kind::null;
    }
    if (type == 7) {
        return Kind::real;
    }
    if (type <= 9) {
        return Kind::integer;
    }
    return type % 2 == 0 ? Kind::blob : Kind::text;
}

// The serial types of a record whose header starts at p; none when they do not add up to the record's size.
std::optional<std::vector<uint64_t>> recordTypes(const unsigned char* p, const unsigned char* end, uint64_t size,
                                                 uint64_t& headerSize) {
    const unsigned char* at = p;
    const std::optional<uint64_t> declared = varint(at, end);
    if (!declared || *declared < 1 || *declared > size || *declared > uint64_t(end - p)) {
        return std::nullopt;
    }
    headerSize = *declared;
    const unsigned char* headerEnd = p + *declared;
    std::vector<uint64_t> types;
    // What the values may take: a header whose sizes do not add up to the row's, without wrapping, is garbage.
    uint64_t room = size - headerSize;
    while (at < headerEnd) {
        const std::optional<uint64_t> type = varint(at, headerEnd);
        const std::optional<uint64_t> bytes = type ? valueSize(*type) : std::nullopt;
        if (!bytes || *bytes > room) {
            return std::nullopt;
        }
        types.push_back(*type);
        room -= *bytes;
    }
    if (at != headerEnd || room != 0) {
        return std::nullopt;
    }
    return types;
}

std::vector<SqlValue> recordValues(const Bytes& record, uint64_t headerSize, const std::vector<uint64_t>& types) {
    std::vector<SqlValue> values;
    values.reserve(types.size());
    const unsigned char* p = record.data() + headerSize;
    for (const uint64_t type : types) {
        const uint64_t size = *valueSize(type);
        if (type == 0) {
            values.emplace_back();
        } else if (type == 8 || type == 9) {
            values.emplace_back(int64_t(type - 8));
        } else if (type <= 6) {
            uint64_t bits = 0;
            for (uint64_t i = 0; i < size; ++i) {
                bits = bits << 8 | p[i];
            }
            // Sign-extended from its width.
            const unsigned shift = unsigned(64 - 8 * size);
            values.emplace_back(static_cast<int64_t>(bits << shift) >> shift);
        } else if (type == 7) {
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) {
                bits = bits << 8 | p[i];
            }
            double real = 0;
            std::memcpy(&real, &bits, sizeof real);
            values.emplace_back(real);
        } else if (type % 2 == 0) {
            values.emplace_back(QByteArray(reinterpret_cast<const char*>(p), qsizetype(size)));
        } else {
            values.emplace_back(std::string(reinterpret_cast<const char*>(p), size));
        }
        p += size;
    }
    return values;
}

// Every page on the file's free list, as far as the list can be followed.
std::set<int64_t> freePages(const Pages& pages, const Bytes& first) {
    std::set<int64_t> free;
    int64_t trunk = be32(first.data() + 32);
    while (trunk > 0 && trunk <= pages.count() && free.insert(trunk).second) {
        const std::optional<Bytes> page = pages.page(trunk);
        if (!page) {
            break;
        }
        const uint32_t leaves = be32(page->data() + 4);
        for (uint32_t i = 0; i < leaves && 8 + 4 * int64_t(i) + 4 <= pages.usable(); ++i) {
            free.insert(be32(page->data() + 8 + 4 * i));
        }
        trunk = be32(page->data());
    }
    return free;
}

// The rest of a row, on its overflow pages from first on, after what record holds; false unless the chain reads to
// the row's end exactly as SQLite writes it: every page read, none met twice, and the last one leading nowhere.
bool readOverflow(const Pages& pages, int64_t first, uint64_t size, Bytes& record) {
    const size_t room = size_t(pages.usable() - 4);
    std::set<int64_t> seen;
    int64_t next = first;
    while (record.size() < size) {
        if (!seen.insert(next).second) {
            return false;
        }
        const std::optional<Bytes> spill = pages.page(next);
        if (!spill) {
            return false;
        }
        const size_t take = std::min<size_t>(size_t(size - record.size()), room);
        record.insert(record.end(), spill->begin() + 4, spill->begin() + 4 + std::ptrdiff_t(take));
        next = be32(spill->data());
    }
    return next == 0;
}

// Whether text is UTF-8 as this program writes it: no control byte but tab and line breaks. Only rows read where no
// page header vouches for their place are held to it: garbage taken for a row there would otherwise become a sale
// or a saved value.
bool plainText(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                return false;
            }
            ++p;
            continue;
        }
        int more = 0;
        uint32_t code = 0;
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= more) {
            return false;
        }
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            code = code << 6 | (p[i] & 0x3F);
        }
        static constexpr uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        p += more + 1;
    }
    return true;
}

// What a table leaf's cell gives.
struct Cell {
    bool read = false;                      // the cell reads as SQLite writes it
    int64_t length = 0;                     // its bytes on the page, the number of its first overflow page included
    int64_t firstOverflow = 0;              // where the rest of its row goes on; 0 when it fits the page
    std::optional<DatabasePages::Row> row;  // when wanted keeps it
};

// The cell of a table leaf at offset. A row not kept is read no further than its header, unless whole asks for all
// of it to read. plain holds its text to plainText, for a cell no page header points to.
Cell cellAt(const Pages& pages, const Bytes& page, int64_t offset, const DatabasePages::Wanted& wanted, bool whole,
            bool plain) {
    Cell cell;
    const int64_t usable = pages.usable();
    const unsigned char* pageEnd = page.data() + usable;
    const unsigned char* start = page.data() + offset;
    const unsigned char* at = start;
    const std::optional<uint64_t> size = varint(at, pageEnd);
    const std::optional<uint64_t> rowid = size ? varint(at, pageEnd) : std::nullopt;
    if (!rowid || *size > kMaxPayload || (plain && (*size == 0 || int64_t(*rowid) < 1))) {
        return cell;
    }
    // Where a row's own part ends and the rest goes on to overflow pages (SQLite's rule for table leaves).
    const uint64_t maxLocal = uint64_t(usable - 35);
    const uint64_t minLocal = uint64_t((usable - 12) * 32 / 255 - 23);
    uint64_t local = *size;
    if (*size > maxLocal) {
        const uint64_t spill = minLocal + (*size - minLocal) % uint64_t(usable - 4);
        local = spill <= maxLocal ? spill : minLocal;
    }
    const bool overflows = local < *size;
    if (local + (overflows ? 4 : 0) > uint64_t(pageEnd - at)) {
        return cell;
    }
    cell.length = int64_t(at - start) + int64_t(local) + (overflows ? 4 : 0);
    cell.firstOverflow = overflows ? int64_t(be32(at + local)) : 0;
    uint64_t headerSize = 0;
    // The header lies in the row's own part for every row of ours; one that does not is not read.
    const std::optional<std::vector<uint64_t>> types = recordTypes(at, at + local, *size, headerSize);
    if (!types) {
        return cell;
    }
    std::vector<DatabasePages::Kind> kinds;
    kinds.reserve(types->size());
    for (const uint64_t type : *types) {
        kinds.push_back(kindOf(type));
    }
    const bool keep = wanted(kinds);
    if (!keep && !whole) {
        cell.read = !plain;
        return cell;
    }
    Bytes record(at, at + local);
    if (overflows && !readOverflow(pages, cell.firstOverflow, *size, record)) {
        return cell;
    }
    if (keep) {
        DatabasePages::Row row{0, static_cast<int64_t>(*rowid), recordValues(record, headerSize, *types)};
        if (plain &&
            (row.values.size() < 2 || !std::all_of(row.values.begin(), row.values.end(), [](const SqlValue& value) {
                 const std::optional<std::string> text = value.isText() ? value.toText() : std::nullopt;
                 return !text || plainText(*text);
             }))) {
            return cell;
        }
        cell.row = std::move(row);
    }
    cell.read = true;
    return cell;
}

// Bytes of a page already given to cells, each [from, to).
using Taken = std::map<int64_t, int64_t>;

// How a table leaf's header read.
enum class LeafHeader {
    read,      // every cell it points to reads
    cellLost,  // a cell it points to does not read: the others give their rows (TornPage::wholeRows) or none do
    gone,      // its cell pointers do not fit the page: the page is searched for its rows (see rowsPastHeader)
};

// The rows of one table leaf page, through its header's cell pointers. firstOverflows gets where the rows of every
// cell that reads go on, wanted or not.
LeafHeader leafRows(const Pages& pages, int64_t number, const Bytes& page, const DatabasePages::Wanted& wanted,
                    DatabasePages::TornPage torn, std::vector<DatabasePages::Row>& rows, Taken& taken,
                    std::vector<int64_t>& firstOverflows) {
    const int64_t start = number == 1 ? 100 : 0;
    const int64_t usable = pages.usable();
    const int64_t cells = be16(page.data() + start + 3);
    const int64_t pointers = start + 8;
    if (pointers + 2 * cells > usable) {
        return LeafHeader::gone;
    }
    const bool whole = torn == DatabasePages::TornPage::nothing;
    std::vector<DatabasePages::Row> found;
    bool every = true;
    for (int64_t i = 0; i < cells; ++i) {
        const int64_t offset = be16(page.data() + pointers + 2 * i);
        Cell cell;
        if (offset >= pointers + 2 * cells && offset < usable) {
            cell = cellAt(pages, page, offset, wanted, whole, false);
        }
        if (!cell.read) {
            if (whole) {
                return LeafHeader::cellLost;
            }
            every = false;
            continue;
        }
        taken[offset] = offset + cell.length;
        if (cell.firstOverflow != 0) {
            firstOverflows.push_back(cell.firstOverflow);
        }
        if (cell.row) {
            cell.row->page = number;
            found.push_back(std::move(*cell.row));
        }
    }
    rows.insert(rows.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return every ? LeafHeader::read : LeafHeader::cellLost;
}

// The whole rows of a table leaf whose header no longer says where they lie: every place of the page past the
// smallest header is tried as the start of a cell, and a cell that reads whole, of two values at least and of a
// wanted shape, with plain text, is taken; the search goes on past its end. Bytes taken by cells already read are
// skipped. Gives how many rows it found.
int64_t rowsPastHeader(const Pages& pages, int64_t number, const Bytes& page, const DatabasePages::Wanted& wanted,
                       const Taken& taken, std::vector<DatabasePages::Row>& rows) {
    int64_t found = 0;
    const int64_t usable = pages.usable();
    for (int64_t offset = 8; offset < usable;) {
        if (const auto within = taken.upper_bound(offset); within != taken.begin()) {
            if (const auto before = std::prev(within); offset < before->second) {
                offset = before->second;
                continue;
            }
        }
        Cell cell = cellAt(pages, page, offset, wanted, false, true);
        if (cell.read && cell.row) {
            cell.row->page = number;
            rows.push_back(std::move(*cell.row));
            ++found;
            offset += cell.length;
        } else {
            ++offset;
        }
    }
    return found;
}

// Whether a page reads as a page of a B-tree that holds no table row: an index's page or a table's interior page,
// its cell pointers within the page.
bool otherTreePage(const Bytes& page, int64_t start, int64_t usable) {
    const uint8_t flag = page[size_t(start)];
    if (flag != 2 && flag != 5 && flag != 10) {
        return false;
    }
    const int64_t header = flag == 10 ? 8 : 12;
    const int64_t cells = be16(page.data() + start + 3);
    const int64_t pointers = start + header;
    if (pointers + 2 * cells > usable) {
        return false;
    }
    for (int64_t i = 0; i < cells; ++i) {
        const int64_t offset = be16(page.data() + pointers + 2 * i);
        if (offset < pointers + 2 * cells || offset >= usable) {
            return false;
        }
    }
    return true;
}

}  // namespace

DatabasePages::Scan DatabasePages::tableRows(const std::string& path, const Wanted& wanted, TornPage torn) {
    Scan scan;
    const File file(path);
    if (!file.isOpen()) {
        scan.problem = "cannot read " + path + ": " + std::strerror(errno);
        return scan;
    }
    const File log(path + "-wal");
    std::optional<LogPages> logged = log.isOpen() ? readLog(log) : std::nullopt;
    scan.logRead = logged && !logged->frames.empty();
    Pages pages(file, log.isOpen() ? &log : nullptr, logged);

    // The page size: the file's header, the log's, or SQLite's default for a header that is gone.
    const std::optional<Bytes> fileHeader = file.read(0, 100);
    int64_t pageSize = 0;
    int64_t reserved = 0;
    if (fileHeader && std::memcmp(fileHeader->data(), kHeader, sizeof kHeader) == 0) {
        pageSize = be16(fileHeader->data() + 16) == 1 ? 65536 : be16(fileHeader->data() + 16);
        reserved = (*fileHeader)[20];
        // SQLite reads the low two bits of the text encoding, none as UTF-8. This program writes UTF-8 only: text
        // of a UTF-16 file read as UTF-8 would be garbage taken for a sale.
        if ((be32(fileHeader->data() + 56) & 3u) >= 2) {
            scan.problem = path + " holds its text as UTF-16";
            return scan;
        }
    }
    if (!validPageSize(pageSize) && logged) {
        pageSize = logged->pageSize;
        reserved = 0;
    }
    if (!validPageSize(pageSize)) {
        pageSize = kDefaultPageSize;
        reserved = 0;
    }
    if (!pages.setPageSize(pageSize, reserved)) {
        scan.problem = "no page size can be read from " + path;
        return scan;
    }
    // The free list is named by the first page, as the log leaves it.
    std::set<int64_t> free;
    if (const std::optional<Bytes> first = pages.page(1);
        first && std::memcmp(first->data(), kHeader, sizeof kHeader) == 0) {
        free = freePages(pages, *first);
    }
    scan.pages = pages.count();
    // The pages whose header no longer says where their cells lie, with the cells already read on each.
    std::map<int64_t, Taken> pastHeader;
    std::vector<int64_t> firstOverflows;
    for (int64_t number = 1; number <= pages.count(); ++number) {
        if (free.count(number)) {
            continue;
        }
        const std::optional<Bytes> page = pages.page(number);
        if (!page) {
            continue;
        }
        const int64_t start = number == 1 ? 100 : 0;
        Taken taken;
        if ((*page)[size_t(start)] == kTableLeaf) {
            if (leafRows(pages, number, *page, wanted, torn, scan.rows, taken, firstOverflows) == LeafHeader::gone) {
                pastHeader.emplace(number, std::move(taken));
            }
        } else if (number != 1 && !otherTreePage(*page, start, pages.usable())) {
            pastHeader.emplace(number, std::move(taken));
        }
    }
    if (pastHeader.empty()) {
        return scan;
    }
    // An overflow page has no header of its own: it is known by the chain that leads to it, and is not searched.
    std::set<int64_t> chained;
    for (int64_t next : firstOverflows) {
        while (next > 0 && next <= pages.count() && chained.insert(next).second) {
            const std::optional<Bytes> spill = pages.page(next);
            if (!spill) {
                break;
            }
            next = be32(spill->data());
        }
    }
    for (const auto& [number, taken] : pastHeader) {
        if (chained.count(number)) {
            continue;
        }
        if (const std::optional<Bytes> page = pages.page(number)) {
            scan.rowsPastHeader += rowsPastHeader(pages, number, *page, wanted, taken, scan.rows);
        }
    }
    return scan;
}

}  // namespace corvel
