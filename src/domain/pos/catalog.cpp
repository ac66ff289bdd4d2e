#include "domain/pos/catalog.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringList>
#include <QThreadPool>
#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "core/usable_cpus.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace corvel {

namespace {

// Steps 2 to 4 of the normalisation over an already lower-cased text: harakat and tatweel dropped, accented
// Latin letters and the variant Arabic letters replaced, white-space runs made one space, both ends trimmed.
// put receives UTF-16 code units; empty tells whether nothing was put yet.
template <typename Put, typename Empty>
void normalizeLowered(QStringView lower, Put&& put, Empty&& empty) {
    bool pendingSpace = false;
    const auto append = [&](char16_t c) {
        if (pendingSpace) {
            put(u' ');
            pendingSpace = false;
        }
        put(c);
    };
    for (const QChar qc : lower) {
        const char16_t c = qc.unicode();
        if (qc.isSpace() || c == 0xFEFF) {
            pendingSpace = !empty();
            continue;
        }
        switch (c) {
            case u'à':
            case u'â':
            case u'ä':
            case u'á':
            case u'ã':
                append(u'a');
                break;
            case u'ç':
                append(u'c');
                break;
            case u'é':
            case u'è':
            case u'ê':
            case u'ë':
                append(u'e');
                break;
            case u'î':
            case u'ï':
            case u'í':
                append(u'i');
                break;
            case u'ô':
            case u'ö':
            case u'ó':
                append(u'o');
                break;
            case u'ù':
            case u'û':
            case u'ü':
            case u'ú':
                append(u'u');
                break;
            case u'ÿ':
                append(u'y');
                break;
            case u'ñ':
                append(u'n');
                break;
            case u'œ':
                append(u'o');
                append(u'e');
                break;
            case u'æ':
                append(u'a');
                append(u'e');
                break;
            case u'\u0623':  // alif with hamza above
            case u'\u0625':  // alif with hamza below
            case u'\u0622':  // alif with madda
                append(u'\u0627');
                break;
            case u'\u0629':  // ta marbuta
                append(u'\u0647');
                break;
            case u'\u0649':  // alif maqsura
                append(u'\u064A');
                break;
            case u'\u0640':  // tatweel
                break;
            default:
                if (c >= 0x064B && c <= 0x0652) {  // harakat, fathatan to sukun
                    break;
                }
                append(c);
        }
    }
}

// UTF-16 code units to UTF-8, as QString::toUtf8 writes them (a lone surrogate becomes U+FFFD), so that texts
// written here and queries converted by Qt compare byte for byte.
class Utf8Writer {
public:
    explicit Utf8Writer(std::string& out) : m_out(out) {}
    void operator()(char16_t c) {
        if (m_high != 0) {
            const char16_t high = m_high;
            m_high = 0;
            if (QChar::isLowSurrogate(c)) {
                writeCodePoint(QChar::surrogateToUcs4(high, c));
                return;
            }
            writeCodePoint(0xFFFD);
        }
        if (QChar::isHighSurrogate(c)) {
            m_high = c;
        } else if (QChar::isLowSurrogate(c)) {
            writeCodePoint(0xFFFD);
        } else {
            writeCodePoint(c);
        }
    }
    void finish() {
        if (m_high != 0) {
            m_high = 0;
            writeCodePoint(0xFFFD);
        }
    }

private:
    void writeCodePoint(char32_t cp) {
        if (cp < 0x80) {
            m_out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            m_out += static_cast<char>(0xC0 | (cp >> 6));
            m_out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            m_out += static_cast<char>(0xE0 | (cp >> 12));
            m_out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            m_out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            m_out += static_cast<char>(0xF0 | (cp >> 18));
            m_out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            m_out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            m_out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::string& m_out;
    char16_t m_high = 0;
};

struct CodeEntry {
    uint32_t product;  // position in catalogue order
    double quantity;
};

// Search texts hold single spaces only, so a line break can separate them in one buffer without ever being
// part of a match.
constexpr char kTextEnd = '\n';

// Below this many products the index is built on the calling thread alone.
constexpr size_t kParallelFrom = 8192;

// What the index needs from one product.
struct Entry {
    const Product* product = nullptr;  // set when indexed (sellable and with an integer id); the caller's own
    int64_t id = 0;
    // The lower-cased name, in the names of the entry's slice.
    qsizetype nameFrom = 0;
    qsizetype nameLength = 0;
    std::string_view barcode;                                   // the product's own, which outlives the entry
    const std::vector<ProductPackaging>* packagings = nullptr;  // the product's own
    // The normalised search text, the lower-cased reference (both in UTF-8) and the point-of-sale categories live
    // in the buffers of the entry's slice.
    size_t textFrom = 0;
    size_t textSize = 0;
    size_t referenceFrom = 0;
    size_t referenceSize = 0;
    size_t categoriesFrom = 0;
    size_t categoriesSize = 0;
};

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The slice's buffers an entry's texts are appended to.
struct SliceTexts {
    std::string search;
    std::string references;
    std::vector<int64_t> categoryIds;
    QString names;  // lower-cased names, one after another
    // Where each product's texts are decoded and lower-cased, its buffer used again from one product to the next:
    // a large catalogue would otherwise allocate a text for each product.
    QString scratch;
};

void readEntry(const Product& product, Entry& entry, SliceTexts& slice) {
    const ProductIndexFields& fields = product.indexFields();
    // A product without an integer id cannot be sold or found again; it is left out rather than costing the
    // whole catalogue.
    if (!fields.id || fields.combo) {
        return;
    }
    entry.product = &product;
    entry.id = *fields.id;
    // Name, reference and barcode are decoded once, straight into the one text that is then lower-cased in place,
    // in the slice's scratch buffer: no allocation per product here.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const auto bytes = [](std::string_view text) {
        return QByteArrayView(text.data(), static_cast<qsizetype>(text.size()));
    };
    QString combined = std::move(slice.scratch);
    combined.resize(static_cast<qsizetype>(fields.name.size() + fields.reference.size() + fields.barcode.size() + 2));
    QChar* const start = combined.data();
    QChar* out = utf8.appendToBuffer(start, bytes(fields.name));
    const qsizetype nameSize = out - start;
    *out++ = u' ';
    utf8.resetState();
    out = utf8.appendToBuffer(out, bytes(fields.reference));
    const qsizetype referenceSize = out - start - nameSize - 1;
    *out++ = u' ';
    utf8.resetState();
    out = utf8.appendToBuffer(out, bytes(fields.barcode));
    combined.truncate(out - start);
    entry.barcode = fields.barcode;
    const qsizetype combinedSize = combined.size();
    // In place: the text is this function's alone, and lower-casing changes its length only for a few letters.
    QString lowered = std::move(combined).toLower();
    // The reference is looked up by its lower-cased UTF-8, as QString::toUtf8 writes it: most are ASCII.
    std::string& references = slice.references;
    entry.referenceFrom = references.size();
    const auto writeReference = [&references](QStringView lower) {
        Utf8Writer writer(references);
        for (const QChar c : lower) {
            writer(c.unicode());
        }
        writer.finish();
    };
    // Lower-casing keeps lengths except for a few letters that expand, and then the parts are lower-cased alone.
    if (lowered.size() == combinedSize) {
        entry.nameLength = nameSize;
        if (isAscii(fields.reference)) {
            std::transform(fields.reference.begin(), fields.reference.end(), std::back_inserter(references),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        } else {
            writeReference(QStringView(lowered).mid(nameSize + 1, referenceSize));
        }
    } else {
        const auto text = [](std::string_view utf8Text) {
            return QString::fromUtf8(utf8Text.data(), static_cast<qsizetype>(utf8Text.size()));
        };
        lowered = text(fields.name).toLower();
        entry.nameLength = lowered.size();
        const QString lowerReference = text(fields.reference).toLower();
        writeReference(lowerReference);
        lowered += u' ' + lowerReference + u' ' + text(fields.barcode).toLower();
    }
    entry.referenceSize = references.size() - entry.referenceFrom;

    std::string& texts = slice.search;
    std::vector<int64_t>& categoryIds = slice.categoryIds;
    entry.textFrom = texts.size();
    Utf8Writer writer(texts);
    normalizeLowered(lowered, writer, [&] { return texts.size() == entry.textFrom; });
    writer.finish();
    entry.textSize = texts.size() - entry.textFrom;
    texts += kTextEnd;
    entry.nameFrom = slice.names.size();
    slice.names.append(QStringView(lowered).left(entry.nameLength));
    slice.scratch = std::move(lowered);

    entry.categoriesFrom = categoryIds.size();
    categoryIds.insert(categoryIds.end(), fields.posCategIds.begin(), fields.posCategIds.end());
    entry.categoriesSize = categoryIds.size() - entry.categoriesFrom;
    entry.packagings = &fields.packagings;
}

// A large catalogue is read and indexed on several threads, and the memory those let go stays with their
// allocator arenas: about a fifth of the process at 100,000 products. Handing it back to the system takes tens of
// milliseconds, so it is done off the calling thread.
void handBackFreedMemory() {
#if defined(__GLIBC__)
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}

// Runs the tasks at once, each on its own thread but the last, which runs on the caller's; rethrows the first
// failure once all have ended. Not worth the threads for a small catalogue: there they run one after another.
void runTogether(const std::vector<std::function<void()>>& tasks, bool parallel = true) {
    if (!parallel) {
        for (const std::function<void()>& task : tasks) {
            task();
        }
        return;
    }
    std::vector<std::exception_ptr> failures(tasks.size());
    std::vector<std::thread> threads;
    threads.reserve(tasks.size());
    for (size_t t = 0; t + 1 < tasks.size(); ++t) {
        threads.emplace_back([&, t] {
            try {
                tasks[t]();
            } catch (...) {
                failures[t] = std::current_exception();
            }
        });
    }
    if (!tasks.empty()) {
        try {
            tasks.back()();
        } catch (...) {
            failures.back() = std::current_exception();
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

// A name to sort: its first eight code units packed for a quick comparison, the whole name for ties.
struct SortItem {
    uint64_t head[2];
    QStringView name;
    uint32_t entry;
};

bool sortsBefore(const SortItem& a, const SortItem& b) {
    if (a.head[0] != b.head[0]) {
        return a.head[0] < b.head[0];
    }
    if (a.head[1] != b.head[1]) {
        return a.head[1] < b.head[1];
    }
    return a.name < b.name;
}

SortItem sortItem(QStringView name, uint32_t entry) {
    SortItem item{{0, 0}, name, entry};
    // A missing unit packs as 0, below every real one, so a shorter name sorts first as the full comparison says.
    for (qsizetype i = 0; i < 8; ++i) {
        const uint64_t unit = i < name.size() ? name.at(i).unicode() : 0u;
        item.head[i / 4] = (item.head[i / 4] << 16) | unit;
    }
    return item;
}

// The entries of all products read in slices by several threads, each slice allocated, filled and sorted by
// name by the thread that reads it; the sorted slices are then merged into catalogue order.
class Entries {
public:
    explicit Entries(const std::vector<Product>& products) {
        const size_t count = products.size();
        const auto usable = static_cast<size_t>(UsableCpus::count());
        const size_t slices = count < kParallelFrom ? 1 : std::min<size_t>(usable, 8);
        m_sliceSize = std::max<size_t>(1, (count + slices - 1) / slices);
        m_slices.resize(slices);
        m_sorted.resize(slices);
        m_texts.resize(slices);
        std::vector<std::function<void()>> tasks;
        for (size_t w = 0; w < slices; ++w) {
            tasks.emplace_back([this, &products, w, count] {
                const size_t from = std::min(count, w * m_sliceSize);
                const size_t to = std::min(count, from + m_sliceSize);
                std::vector<Entry>& slice = m_slices[w];
                std::vector<SortItem>& sorted = m_sorted[w];
                slice.resize(to - from);
                sorted.reserve(to - from);
                SliceTexts& texts = m_texts[w];
                texts.search.reserve((to - from) * 64);
                texts.references.reserve((to - from) * 8);
                texts.names.reserve(static_cast<qsizetype>((to - from) * 32));
                for (size_t i = from; i < to; ++i) {
                    readEntry(products[i], slice[i - from], texts);
                }
                // The names are read once they are all in their buffer, which no longer moves.
                for (size_t i = from; i < to; ++i) {
                    const Entry& entry = slice[i - from];
                    if (entry.product) {
                        sorted.push_back(sortItem(QStringView(texts.names).mid(entry.nameFrom, entry.nameLength),
                                                  static_cast<uint32_t>(i)));
                    }
                }
                std::stable_sort(sorted.begin(), sorted.end(), sortsBefore);
            });
        }
        runTogether(tasks);
    }

    Entry& operator[](size_t i) { return m_slices[i / m_sliceSize][i % m_sliceSize]; }

    // The indexed entries in catalogue order: by lower-cased name in UTF-16 code units, equal names in the order
    // they came in (an earlier slice wins a tie).
    std::vector<uint32_t> merged() const {
        size_t total = 0;
        for (const std::vector<SortItem>& sorted : m_sorted) {
            total += sorted.size();
        }
        std::vector<uint32_t> order;
        order.reserve(total);
        std::vector<size_t> next(m_sorted.size(), 0);
        while (order.size() < total) {
            size_t best = m_sorted.size();
            for (size_t w = 0; w < m_sorted.size(); ++w) {
                if (next[w] < m_sorted[w].size() &&
                    (best == m_sorted.size() || sortsBefore(m_sorted[w][next[w]], m_sorted[best][next[best]]))) {
                    best = w;
                }
            }
            order.push_back(m_sorted[best][next[best]++].entry);
        }
        return order;
    }

    // Freed slice by slice on several threads, as they were made.
    void release() {
        std::vector<std::function<void()>> tasks;
        for (size_t w = 0; w < m_slices.size(); ++w) {
            tasks.emplace_back([this, w] {
                std::vector<Entry>().swap(m_slices[w]);
                std::vector<SortItem>().swap(m_sorted[w]);
                std::string().swap(m_texts[w].search);
                std::vector<int64_t>().swap(m_texts[w].categoryIds);
                m_texts[w].names = QString();
                m_texts[w].scratch = QString();
            });
        }
        runTogether(tasks);
    }

    // The normalised search text of entry i, without its end mark.
    std::string_view searchText(size_t i) {
        const Entry& entry = (*this)[i];
        return std::string_view(m_texts[i / m_sliceSize].search).substr(entry.textFrom, entry.textSize);
    }
    // The lower-cased reference of entry i; it lives in the buffers that takeReferences hands over.
    std::string_view reference(size_t i) {
        const Entry& entry = (*this)[i];
        return std::string_view(m_texts[i / m_sliceSize].references).substr(entry.referenceFrom, entry.referenceSize);
    }
    std::pair<const int64_t*, size_t> categories(size_t i) {
        const Entry& entry = (*this)[i];
        return {m_texts[i / m_sliceSize].categoryIds.data() + entry.categoriesFrom, entry.categoriesSize};
    }
    size_t textBytes() const {
        size_t total = 0;
        for (const SliceTexts& text : m_texts) {
            total += text.search.size();
        }
        return total;
    }
    size_t categoryCount() const {
        size_t total = 0;
        for (const SliceTexts& text : m_texts) {
            total += text.categoryIds.size();
        }
        return total;
    }
    // The buffers of the references, for the index to keep: the texts of its lookup stay where they are.
    std::vector<std::string> takeReferences() {
        std::vector<std::string> references;
        references.reserve(m_texts.size());
        for (SliceTexts& text : m_texts) {
            references.push_back(std::move(text.references));
        }
        return references;
    }

private:
    size_t m_sliceSize = 1;
    std::vector<SliceTexts> m_texts;  // per slice
    std::vector<std::vector<Entry>> m_slices;
    std::vector<std::vector<SortItem>> m_sorted;
};

}  // namespace

struct Catalog::Index {
    std::vector<Product> products;  // catalogue order
    QHash<int64_t, uint32_t> byId;
    // The lookups' keys are UTF-8 texts that point into the products' own texts or into the index's buffers:
    // a large catalogue would otherwise hold two small texts more for each product.
    QHash<QByteArrayView, CodeEntry> byCode;
    QHash<QByteArrayView, uint32_t> byReference;  // lower-cased internal reference
    std::vector<std::string> references;          // the keys of byReference
    std::string packagingCodes;                   // the packaging barcodes among the keys of byCode
    std::string text;                             // every normalised search text in UTF-8, each ended by kTextEnd
    std::vector<uint32_t> textStart;              // one more than products: the end of the buffer
    std::vector<uint32_t> categStart;             // one more than products
    std::vector<int64_t> categIds;                // the products' point-of-sale categories, one run per product
};

Catalog::Catalog() : Catalog(std::vector<Product>{}) {}

Catalog::Catalog(const std::vector<Product>& products) : Catalog(std::vector<Product>(products)) {}

Catalog::Catalog(std::vector<Product>&& products) {
    auto index = std::make_shared<Index>();
    Entries entries(products);

    const std::vector<uint32_t> order = entries.merged();
    const size_t count = order.size();
    const size_t textBytes = entries.textBytes();
    const size_t categoryCount = entries.categoryCount();
    const auto at = [&](size_t position) -> Entry& { return entries[order[position]]; };
    const auto bytes = [](std::string_view text) {
        return QByteArrayView(text.data(), static_cast<qsizetype>(text.size()));
    };

    // The lookups are independent of each other: each is filled by its own thread, in catalogue order.
    Index& built = *index;
    runTogether({
                    [&] {
                        built.byId.reserve(static_cast<qsizetype>(count));
                        for (size_t i = 0; i < count; ++i) {
                            built.byId.insert(at(i).id, static_cast<uint32_t>(i));
                        }
                    },
                    [&] {
                        built.byReference.reserve(static_cast<qsizetype>(count));
                        for (size_t i = 0; i < count; ++i) {
                            const std::string_view reference = entries.reference(order[i]);
                            if (!reference.empty()) {
                                built.byReference.insert(bytes(reference), static_cast<uint32_t>(i));
                            }
                        }
                    },
                    [&] {
                        // The packaging codes first, in one buffer that then stays where it is.
                        std::vector<std::pair<size_t, size_t>> codes;
                        for (size_t i = 0; i < count; ++i) {
                            if (const std::vector<ProductPackaging>* packagings = at(i).packagings) {
                                for (const ProductPackaging& packaging : *packagings) {
                                    const QByteArray code = packaging.barcode().toUtf8();
                                    codes.emplace_back(built.packagingCodes.size(), static_cast<size_t>(code.size()));
                                    built.packagingCodes.append(code.constData(), static_cast<size_t>(code.size()));
                                }
                            }
                        }
                        size_t nextCode = 0;
                        built.byCode.reserve(static_cast<qsizetype>(count));
                        for (size_t i = 0; i < count; ++i) {
                            const Entry& entry = at(i);
                            const auto position = static_cast<uint32_t>(i);
                            if (!entry.barcode.empty()) {
                                built.byCode.insert(bytes(entry.barcode), CodeEntry{position, 1});
                            }
                            if (!entry.packagings) {
                                continue;
                            }
                            for (const ProductPackaging& packaging : *entry.packagings) {
                                const auto [from, size] = codes[nextCode++];
                                const QByteArrayView code =
                                    bytes(std::string_view(built.packagingCodes).substr(from, size));
                                if (code.isEmpty() || built.byCode.contains(code)) {
                                    continue;
                                }
                                const double qty = packaging.qty();
                                built.byCode.insert(code, CodeEntry{position, qty > 0 ? qty : 1});
                            }
                        }
                    },
                    [&] {
                        built.products.reserve(count);
                        built.textStart.reserve(count + 1);
                        built.categStart.reserve(count + 1);
                        built.text.reserve(textBytes);
                        built.categIds.reserve(categoryCount);
                        for (size_t i = 0; i < count; ++i) {
                            // Moved, not copied: a copy would count a reference on the block its batch shares
                            // with two thousand others, from several threads at once.
                            built.products.push_back(std::move(products[order[i]]));
                            built.textStart.push_back(static_cast<uint32_t>(built.text.size()));
                            built.text += entries.searchText(order[i]);
                            built.text += kTextEnd;
                            built.categStart.push_back(static_cast<uint32_t>(built.categIds.size()));
                            const auto [ids, size] = entries.categories(order[i]);
                            built.categIds.insert(built.categIds.end(), ids, ids + size);
                        }
                        built.textStart.push_back(static_cast<uint32_t>(built.text.size()));
                        built.categStart.push_back(static_cast<uint32_t>(built.categIds.size()));
                    },
                },
                count >= kParallelFrom);
    // The vector of buffers moves, the buffers themselves do not: the keys made above still point into them.
    built.references = entries.takeReferences();
    entries.release();
    m_index = std::move(index);
    if (count >= kParallelFrom) {
        handBackFreedMemory();
    }
}

std::vector<Product> Catalog::search(const QString& query,
                                     const std::optional<std::unordered_set<int64_t>>& categoryWithChildren,
                                     int limit) const {
    std::vector<Product> found;
    if (limit <= 0) {
        return found;
    }
    const Index& index = *m_index;
    const auto inCategory = [&](size_t i) {
        if (!categoryWithChildren) {
            return true;
        }
        for (uint32_t k = index.categStart[i]; k < index.categStart[i + 1]; ++k) {
            if (categoryWithChildren->count(index.categIds[k]) > 0) {
                return true;
            }
        }
        return false;
    };

    std::vector<std::string> tokens;
    for (const QString& token : normalize(query).split(u' ', Qt::SkipEmptyParts)) {
        std::string utf8 = token.toStdString();
        if (std::find(tokens.begin(), tokens.end(), utf8) == tokens.end()) {
            tokens.push_back(std::move(utf8));
        }
    }

    const size_t count = index.products.size();
    if (tokens.empty()) {
        for (size_t i = 0; i < count && found.size() < static_cast<size_t>(limit); ++i) {
            if (inCategory(i)) {
                found.push_back(index.products[i]);
            }
        }
        return found;
    }

    // The longest token is usually the rarest: find its occurrences in the whole buffer, then check the other
    // tokens and the category on the products it lands in. Occurrences come in catalogue order.
    std::stable_sort(tokens.begin(), tokens.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    const std::string& lead = tokens.front();
    const char* text = index.text.data();
    const size_t textSize = index.text.size();
    size_t from = 0;
    size_t product = 0;
    while (from < textSize) {
        const void* hit = memmem(text + from, textSize - from, lead.data(), lead.size());
        if (!hit) {
            break;
        }
        const auto offset = static_cast<uint32_t>(static_cast<const char*>(hit) - text);
        product = static_cast<size_t>(std::upper_bound(index.textStart.begin() + static_cast<std::ptrdiff_t>(product),
                                                       index.textStart.end(), offset) -
                                      index.textStart.begin() - 1);
        const std::string_view own(text + index.textStart[product],
                                   index.textStart[product + 1] - index.textStart[product] - 1);
        const bool all = std::all_of(tokens.begin() + 1, tokens.end(),
                                     [&](const std::string& token) { return own.find(token) != own.npos; });
        if (all && inCategory(product)) {
            found.push_back(index.products[product]);
            if (found.size() >= static_cast<size_t>(limit)) {
                break;
            }
        }
        from = index.textStart[product + 1];
    }
    return found;
}

std::optional<Product> Catalog::byId(int64_t id) const {
    const auto it = m_index->byId.constFind(id);
    if (it == m_index->byId.constEnd()) {
        return std::nullopt;
    }
    return m_index->products[*it];
}

std::optional<CodeMatch> Catalog::matchCode(const QString& code) const {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray utf8 = trimmed.toUtf8();
    if (const auto it = m_index->byCode.constFind(QByteArrayView(utf8)); it != m_index->byCode.constEnd()) {
        return CodeMatch{m_index->products[it->product], it->quantity};
    }
    const QByteArray reference = trimmed.toLower().toUtf8();
    if (const auto it = m_index->byReference.constFind(QByteArrayView(reference));
        it != m_index->byReference.constEnd()) {
        return CodeMatch{m_index->products[*it], 1};
    }
    return std::nullopt;
}

Catalog Catalog::withWithheld(std::vector<Product> withheld) const {
    Catalog catalog = *this;
    catalog.m_withheld = withheld.empty() ? nullptr : std::make_shared<const Catalog>(std::move(withheld));
    return catalog;
}

std::optional<Product> Catalog::withheldByCode(const QString& code) const {
    if (!m_withheld) {
        return std::nullopt;
    }
    const std::optional<CodeMatch> match = m_withheld->matchCode(code);
    return match ? std::optional<Product>(match->product) : std::nullopt;
}

size_t Catalog::length() const {
    return m_index->products.size();
}

const std::vector<Product>& Catalog::products() const {
    return m_index->products;
}

QString Catalog::normalize(const QString& text) {
    QString out;
    out.reserve(text.size());
    normalizeLowered(
        text.toLower(), [&](char16_t c) { out += QChar(c); }, [&] { return out.isEmpty(); });
    return out;
}

}  // namespace corvel
