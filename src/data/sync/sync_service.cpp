#include "data/sync/sync_service.h"

#include <qcoro/qcorofuture.h>

#include <QByteArray>
#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/base64_text.h"
#include "core/db_error.h"
#include "core/format_error.h"
#include "core/json_read.h"
#include "data/rpc/corvel_api.h"
#include "data/rpc/server_answer.h"
#include "data/store/local_store.h"
#include "data/store/set_aside_rows.h"
#include "data/store/sqlite_store.h"
#include "data/store/store_time.h"

namespace corvel {

namespace {

// "YYYY-MM-DD HH:MM:SS", as the server writes its times (a fraction of a second may follow).
bool readableServerTime(const QString& text) {
    return QDateTime::fromString(text.left(19), u"yyyy-MM-dd HH:mm:ss"_qs).isValid();
}

QString cfgText(int64_t cfg) {
    return QString::number(cfg);
}

void report(const SyncProgressCallback& onProgress, QString phase, int64_t done, int64_t total) {
    if (onProgress) {
        onProgress(SyncProgress(std::move(phase), done, total));
    }
}

// A count the server sends: an integer, or a real cut to one; anything else counts as 0.
int64_t countOf(const Json* value) {
    if (!value) {
        return 0;
    }
    if (value->is_number_integer()) {
        return value->get<int64_t>();
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        return std::isfinite(number) ? static_cast<int64_t>(number) : 0;
    }
    return 0;
}

// The offset of the next page, none after the last one (false, null or absent). A server whose next page does not
// move forward would keep the workstation paging forever, and one that names it in another form (500.0, "500")
// would end the pull early and move the mark past products never fetched: both answers fail the run instead.
std::optional<int64_t> nextOffset(const Json& page, int64_t offset, const char* operation) {
    const Json* next = JsonRead::member(page, "next_offset");
    if (!next || next->is_null() || (next->is_boolean() && !next->get<bool>())) {
        return std::nullopt;
    }
    if (!next->is_number_integer()) {
        throw ServerAnswer::fault(
            QString::fromLatin1(operation),
            u"next_offset is "_qs + QString::fromLatin1(next->type_name()) + u", not a whole number"_qs);
    }
    const auto value = next->get<int64_t>();
    if (value <= offset) {
        throw ServerAnswer::fault(
            QString::fromLatin1(operation),
            u"next_offset "_qs + QString::number(value) + u" does not move past "_qs + QString::number(offset));
    }
    return value;
}

// The page's "records": a list of maps, each with the id the cache keeps it by.
Json takeRecords(Json& page, const char* operation) {
    Json* records = page.is_object() && page.contains("records") ? &page["records"] : nullptr;
    if (!records) {
        throw ServerAnswer::fault(QString::fromLatin1(operation), u"the page has no \"records\""_qs);
    }
    ServerAnswer::requireIds(*records, QString::fromLatin1(operation));
    return std::move(*records);
}

// A record the server sent with figures no shop can use, left out of what is stored.
struct RefusedRecord {
    int64_t id = 0;
    QString reason;
};

// A product as a shop can sell it: its price a number (without one it would sell for nothing), every figure finite
// and within the bound of amounts, and each packaging holding more than nothing (a packaging's barcode scanned
// would otherwise sell no unit, or take units back). The reason it is left out; none when it is sound.
std::optional<QString> productFault(const Json& record) {
    const QString method = u"load_products"_qs;
    if (std::optional<QString> fault = ServerAnswer::recordFault(record, method, {"lst_price"})) {
        return fault;
    }
    const Json* packagings = JsonRead::member(record, "packagings");
    if (!packagings || !packagings->is_array()) {
        return std::nullopt;
    }
    for (size_t i = 0; i < packagings->size(); ++i) {
        const Json& packaging = (*packagings)[i];
        const Json* qty = packaging.is_object() ? JsonRead::member(packaging, "qty") : nullptr;
        if (qty && qty->is_number() && !(qty->get<double>() > 0)) {
            return ServerAnswer::callName(method) + u": /packagings/"_qs + QString::number(i) + u"/qty is "_qs +
                   QString::fromStdString(qty->dump()) + u", not above 0"_qs;
        }
    }
    return std::nullopt;
}

// The records whose figures can be used, in their order; the others go to refused.
Json soundRecords(Json records, std::vector<RefusedRecord>& refused,
                  const std::function<std::optional<QString>(const Json&)>& faultOf) {
    Json sound = Json::array();
    for (Json& record : records) {
        if (std::optional<QString> fault = faultOf(record)) {
            refused.push_back({record["id"].get<int64_t>(), std::move(*fault)});
        } else {
            sound.push_back(std::move(record));
        }
    }
    return sound;
}

// The records of a page left out are set aside to be told, and logged once each; those of the page stored are no
// longer set aside, should they have been before.
template <typename Rows, typename IdOf>
void setRecordsAside(SetAsideRows& aside, Logger& logger, SetAsideRow::Kind kind, int64_t cfg,
                     const std::vector<RefusedRecord>& refused, const Rows& stored, IdOf idOf) {
    std::set<QString> written;
    for (const auto& row : stored) {
        if (const std::optional<int64_t> id = idOf(row)) {
            written.insert(QString::number(*id));
        }
    }
    aside.release(kind, cfg, written);
    for (const RefusedRecord& record : refused) {
        const QString key = QString::number(record.id);
        if (aside.add({kind, cfg, key, QString(), record.reason})) {
            logger.warning(u"Server record left out, the copy held before kept: "_qs +
                           QString::fromLatin1(SetAsideRow::tableOf(kind)) + u" "_qs + key + u" of POS "_qs +
                           cfgText(cfg) + u": "_qs + record.reason);
        }
    }
}

// Base64 as the server writes it; line breaks are tolerated, anything else outside the alphabet is an error.
QByteArray decodeImage(const std::string& text, int64_t productId) {
    if (std::optional<QByteArray> plain = Base64Text::decodePlain(text)) {
        return std::move(*plain);
    }
    QByteArray bytes = QByteArray::fromStdString(text);
    bytes.removeIf([](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; });
    auto decoded = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        throw FormatError("image of product " + std::to_string(productId) + " is not valid base64");
    }
    return std::move(*decoded);
}

// The next answer, once the store of the one before is done (it takes that store over): a failed answer fails the
// run only after that store has ended, so no store is left running behind a failed run.
template <typename T>
QCoro::Task<T> afterStored(QCoro::Task<T> fetching, std::optional<QFuture<void>> storing) {
    T answer{};
    std::exception_ptr fetchFailure;
    try {
        answer = co_await std::move(fetching);
    } catch (...) {
        fetchFailure = std::current_exception();
    }
    if (storing) {
        co_await *storing;
    }
    if (fetchFailure) {
        std::rethrow_exception(fetchFailure);
    }
    co_return answer;
}

// A page of products with its rows made ready to be written (and their records, when the catalogue is kept),
// and the rest of the answer without them.
struct ProductPage {
    Json page;
    std::vector<SqliteStore::PreparedProduct> rows;
    std::vector<RefusedRecord> refused;  // records of the page left out: their figures cannot be used
    std::exception_ptr failure;          // a page that cannot be used, raised again on this thread as it was
};

// One page of products, its rows made on a pool thread while the worker writes the page before; it owns its
// arguments, the module client included, as it may be asked for ahead.
QCoro::Task<ProductPage> fetchProducts(std::shared_ptr<CorvelApi> api, int64_t cfg, int64_t offset,
                                       std::optional<QString> since, bool withRecords) {
    Json answer = co_await api->loadProducts(cfg, offset, std::move(since));
    QFuture<ProductPage> preparing = QtConcurrent::run([page = std::move(answer), withRecords]() mutable {
        ProductPage prepared;
        try {
            Json records = soundRecords(takeRecords(page, "load_products"), prepared.refused, productFault);
            std::vector<Json> products;
            products.reserve(records.size());
            for (auto& record : records) {
                products.push_back(std::move(record));
            }
            prepared.rows = ServerAnswer::read(u"load_products"_qs, [&products, withRecords] {
                return SqliteStore::prepareProducts(std::move(products), withRecords);
            });
            prepared.page = std::move(page);
        } catch (...) {
            prepared.failure = std::current_exception();
        }
        return prepared;
    });
    co_await qCoro(preparing).waitForFinished();
    ProductPage prepared = preparing.takeResult();
    if (prepared.failure) {
        std::rethrow_exception(prepared.failure);
    }
    co_return prepared;
}

// A batch of images as its rows will be stored, in the batch's order: the decoded "image" of the answer when it is
// a text, no data otherwise (also for a product missing from the answer). A batch that cannot be decoded carries
// its error instead.
struct DecodedImages {
    std::vector<StoredImage> rows;
    std::exception_ptr failure;
};

DecodedImages decodeImages(const std::vector<Json>& answer, const std::vector<std::pair<int64_t, QString>>& batch) {
    DecodedImages decoded;
    try {
        std::unordered_map<int64_t, const Json*> byId;
        for (const auto& image : answer) {
            if (const auto id = JsonRead::refId(image, "id")) {
                byId.emplace(*id, &image);
            }
        }
        decoded.rows.reserve(batch.size());
        for (const auto& [id, stamp] : batch) {
            std::optional<QByteArray> data;
            if (const auto found = byId.find(id); found != byId.end()) {
                const Json* image = JsonRead::member(*found->second, "image");
                if (image && image->is_string()) {
                    data = ServerAnswer::read(u"load_images"_qs, [image, productId = id] {
                        return decodeImage(image->get_ref<const std::string&>(), productId);
                    });
                }
            }
            decoded.rows.push_back(StoredImage{id, stamp, std::move(data)});
        }
    } catch (...) {
        decoded.failure = std::current_exception();
    }
    return decoded;
}

// Fetches one batch and decodes it on a pool thread, so several batches are decoded at once and this thread only
// hands them on. It owns its arguments, the module client included, as it runs beside the synchronisation.
QCoro::Task<std::vector<StoredImage>> fetchImages(std::shared_ptr<CorvelApi> api, int64_t cfg,
                                                  std::vector<std::pair<int64_t, QString>> batch) {
    std::vector<int64_t> ids;
    ids.reserve(batch.size());
    for (const auto& item : batch) {
        ids.push_back(item.first);
    }
    std::vector<Json> answer = co_await api->loadImages(cfg, std::move(ids));
    QFuture<DecodedImages> decoding = QtConcurrent::run(
        [answer = std::move(answer), batch = std::move(batch)] { return decodeImages(answer, batch); });
    co_await qCoro(decoding).waitForFinished();
    DecodedImages decoded = decoding.takeResult();
    if (decoded.failure) {
        std::rethrow_exception(decoded.failure);
    }
    co_return std::move(decoded.rows);
}

// The records of a whole pull as the table holds them once the pull has ended: a product met twice once (the
// last copy, as the last write wins), none the server no longer lists, in the table's order (by id).
std::vector<Product> keptCatalogue(std::vector<Product> records, const std::set<int64_t>& listed) {
    std::unordered_map<int64_t, size_t> last;
    last.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        last[records[i].id()] = i;
    }
    std::vector<std::pair<int64_t, size_t>> kept;
    kept.reserve(last.size());
    for (const auto& [id, at] : last) {
        if (listed.contains(id)) {
            kept.emplace_back(id, at);
        }
    }
    std::sort(kept.begin(), kept.end());
    std::vector<Product> catalogue;
    catalogue.reserve(kept.size());
    for (const auto& [id, at] : kept) {
        catalogue.push_back(std::move(records[at]));
    }
    return catalogue;
}

}  // namespace

SyncService::SyncService(SqliteStore& store, Logger& logger, const Clock& clock)
    : m_store(store), m_logger(logger), m_clock(clock) {}

QString SyncService::bootKey(int64_t cfg) {
    return u"boot."_qs + cfgText(cfg);
}
QString SyncService::lastSyncKey(int64_t cfg) {
    return u"sync."_qs + cfgText(cfg) + u".last_success"_qs;
}
QString SyncService::productsSinceKey(int64_t cfg) {
    return u"sync."_qs + cfgText(cfg) + u".products_since"_qs;
}
QString SyncService::stockAtKey(int64_t cfg) {
    return u"sync."_qs + cfgText(cfg) + u".stock_at"_qs;
}

std::optional<QDateTime> SyncService::parseServerTime(const Json& value) {
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    QString text = QString::fromStdString(value.get<std::string>());
    const qsizetype blank = text.indexOf(u' ');
    if (blank >= 0) {
        text[blank] = u'T';
    }
    text += u'Z';
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) {
        return std::nullopt;
    }
    return time.toUTC();
}

QCoro::Task<PosBootstrap> SyncService::synchronize(std::shared_ptr<CorvelApi> api, int64_t cfg,
                                                   SyncProgressCallback onProgress, bool forceFull) {
    Outcome outcome = co_await run(std::move(api), cfg, std::move(onProgress), forceFull, false);
    co_return std::move(outcome.boot);
}

QCoro::Task<SyncService::Outcome> SyncService::synchronizeKeepingCatalogue(std::shared_ptr<CorvelApi> api, int64_t cfg,
                                                                           SyncProgressCallback onProgress,
                                                                           bool forceFull) {
    co_return co_await run(std::move(api), cfg, std::move(onProgress), forceFull, true);
}

QCoro::Task<SyncService::Outcome> SyncService::run(std::shared_ptr<CorvelApi> api, int64_t cfg,
                                                   SyncProgressCallback onProgress, bool forceFull,
                                                   bool keepCatalogue) {
    std::optional<PosBootstrap> bootstrap;
    std::optional<std::vector<Product>> products;
    const uint64_t emptiedBefore = m_store.setAside().timesEmptied();
    try {
        report(onProgress, u"bootstrap"_qs, 0, 0);
        Json raw = co_await api->loadBootstrap(cfg);
        raw = co_await withCategoryImages(api, std::move(raw));
        // Read before it is kept: a bootstrap the till cannot read is the server's bad answer, and the copy kept
        // from the last good one stays.
        bootstrap.emplace(ServerAnswer::read(u"load_bootstrap"_qs, [&raw] { return PosBootstrap(std::move(raw)); }));
        // Its session numbers the receipts of an offline start.
        if (const Json* session = JsonRead::member(bootstrap->raw(), "session"); session && session->is_object()) {
            ServerAnswer::session(*session, u"load_bootstrap"_qs);
        }
        co_await LocalStore(m_store).setJson(bootKey(cfg), bootstrap->raw());
        products = co_await pullProducts(api, cfg, forceFull, onProgress, keepCatalogue);
        co_await syncImages(api, cfg, onProgress);
        co_await syncStock(api, cfg, onProgress);
        co_await syncPartners(api, cfg, onProgress);
        co_await storeNow(lastSyncKey(cfg));
        co_await m_store.settleRefill(cfg, emptiedBefore);
    } catch (const AppException& e) {
        m_logger.warning(u"Synchronization of POS "_qs + cfgText(cfg) + u" failed: "_qs + e.code());
        if (onProgress) {
            onProgress(SyncProgress(u"error"_qs, 0, 0, e));
        }
        throw;
    }
    report(onProgress, u"done"_qs, 0, 0);
    m_logger.info(u"Synchronization of POS "_qs + cfgText(cfg) + u" completed"_qs);
    co_return Outcome{std::move(*bootstrap), std::move(products)};
}

QCoro::Task<Json> SyncService::withCategoryImages(std::shared_ptr<CorvelApi> api, Json bootstrap) {
    Json* categories =
        bootstrap.is_object() && bootstrap.contains("pos_categories") ? &bootstrap["pos_categories"] : nullptr;
    if (!categories || !categories->is_array() || categories->empty()) {
        co_return bootstrap;
    }
    std::vector<int64_t> missing;
    for (const auto& category : *categories) {
        if (category.is_object() && !category.contains("image_128")) {
            if (const auto id = JsonRead::refId(category, "id")) {
                missing.push_back(*id);
            }
        }
    }
    if (missing.empty()) {
        co_return bootstrap;
    }
    std::map<int64_t, QString> images;
    std::exception_ptr failure;
    try {
        images = co_await api->loadCategoryImages(std::move(missing));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_logger.warning(u"Category images not loaded: "_qs + errorText(failure));
        co_return bootstrap;
    }
    for (auto& category : *categories) {
        if (!category.is_object()) {
            continue;
        }
        const auto id = JsonRead::refId(category, "id");
        if (!id) {
            continue;
        }
        if (const auto found = images.find(*id); found != images.end()) {
            category["image_128"] = found->second.toStdString();
        }
    }
    co_return bootstrap;
}

QCoro::Task<void> SyncService::syncProducts(std::shared_ptr<CorvelApi> api, int64_t cfg, bool forceFull,
                                            SyncProgressCallback onProgress) {
    co_await pullProducts(std::move(api), cfg, forceFull, std::move(onProgress), false);
}

QCoro::Task<std::optional<std::vector<Product>>> SyncService::pullProducts(std::shared_ptr<CorvelApi> api, int64_t cfg,
                                                                           bool forceFull,
                                                                           SyncProgressCallback onProgress,
                                                                           bool keepCatalogue) {
    const uint64_t emptiedBefore = m_store.setAside().timesEmptied();
    std::optional<QString> since;
    // A cached product that could not be read is fetched again: only a full pull is sure to bring it back.
    if (!forceFull && !m_store.setAside().holds(SetAsideRow::Kind::product, cfg)) {
        since = co_await m_store.getValue(productsSinceKey(cfg));
        // The mark is a time the server gave; a damaged one would ask for the products changed since nothing the
        // server can read (an error, or no product at all), so the pull is a whole one instead.
        if (since && !readableServerTime(*since)) {
            m_logger.warning(u"Unreadable product mark for POS "_qs + cfgText(cfg) + u" (\""_qs + since->left(64) +
                             u"\"): whole product pull"_qs);
            since.reset();
        }
    }
    // A whole pull stores every product the server lists: its records are then the catalogue, and the till need
    // not read back and decode what was just stored.
    const SqliteStore::ProductRecords kept =
        keepCatalogue && !since ? std::make_shared<std::vector<Product>>() : nullptr;
    std::optional<QString> mark;
    int64_t changed = 0;
    int64_t offset = 0;
    // The next page is asked for while the database worker stores the one before, and, while the server pages by
    // a fixed step and its total says there are more, the pages after it too (kProductPagesAhead in all): the
    // server, this thread, the pool and the worker then work at once, and the pool prepares several pages side by
    // side, which is where a page spends most of its time. A page asked for ahead is used only when the page before
    // names it as the next; otherwise it is awaited and dropped. A page's progress is reported once it is handed to the
    // worker; the mark moves only after every page is stored, and a page that fails to be stored fails the run before
    // another is stored. Pages are asked for ahead only once the page before is handed on, as a single page
    // would be.
    std::deque<std::pair<int64_t, QCoro::Task<ProductPage>>> ahead;
    std::optional<QFuture<void>> storing;
    std::exception_ptr failure;
    try {
        for (;;) {
            if (!ahead.empty() && ahead.front().first != offset) {
                for (auto& [unused, pending] : ahead) {
                    try {
                        co_await std::move(pending);
                    } catch (...) {
                        // A page asked for ahead that is not the next one: its answer does not count.
                    }
                }
                ahead.clear();
            }
            if (ahead.empty()) {
                ahead.emplace_back(offset, fetchProducts(api, cfg, offset, since, kept != nullptr));
            }
            QCoro::Task<ProductPage> fetching = std::move(ahead.front().second);
            ahead.pop_front();
            ProductPage fetched = co_await afterStored(std::move(fetching), std::exchange(storing, std::nullopt));
            const Json& page = fetched.page;
            // The first time the server gives is the one to start from next time: whatever changes while the
            // later pages travel is then pulled again rather than missed.
            if (!mark) {
                const Json* serverTime = JsonRead::member(page, "server_time");
                if (serverTime && serverTime->is_string()) {
                    mark = QString::fromStdString(serverTime->get<std::string>());
                }
            }
            setRecordsAside(m_store.setAside(), m_logger, SetAsideRow::Kind::serverProduct, cfg, fetched.refused,
                            fetched.rows, [](const SqliteStore::PreparedProduct& row) { return row.id; });
            const auto count = static_cast<int64_t>(fetched.rows.size());
            storing = m_store.upsertPreparedProducts(cfg, std::move(fetched.rows), kept);
            changed += count;
            const int64_t total = countOf(JsonRead::member(page, "total"));
            report(onProgress, u"products"_qs, changed, total);
            std::optional<int64_t> next;
            std::exception_ptr pageFailure;
            try {
                next = nextOffset(page, offset, "load_products");
            } catch (...) {
                pageFailure = std::current_exception();
            }
            if (pageFailure || !next) {
                co_await *storing;
                storing.reset();
                if (pageFailure) {
                    std::rethrow_exception(pageFailure);
                }
                break;
            }
            if (ahead.empty()) {
                ahead.emplace_back(*next, fetchProducts(api, cfg, *next, since, kept != nullptr));
            }
            if (ahead.front().first == *next) {
                const int64_t step = *next - offset;
                for (int64_t guess = ahead.back().first + step;
                     step > 0 && ahead.size() < kProductPagesAhead && guess < total; guess += step) {
                    ahead.emplace_back(guess, fetchProducts(api, cfg, guess, since, kept != nullptr));
                }
            }
            offset = *next;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Pages asked for ahead are awaited before the run ends either way, so no call of this run outlives it.
    for (auto& [unused, pending] : ahead) {
        try {
            co_await std::move(pending);
        } catch (...) {
            // Not a page of this run.
        }
    }
    if (failure) {
        if (storing) {
            co_await qCoro(*storing).waitForFinished();
        }
        std::rethrow_exception(failure);
    }

    const std::vector<int64_t> ids = co_await api->loadProductIds(cfg);
    std::set<int64_t> listed(ids.begin(), ids.end());
    co_await m_store.deleteProductsNotIn(cfg, listed);
    // A cache table found damaged meanwhile was emptied, with the pages this pull had written: only a whole pull
    // fills it again. Once: a table damaged again during a whole pull fails the run, and no mark moves.
    if (m_store.setAside().timesEmptied() != emptiedBefore) {
        if (forceFull) {
            throw DbError("the product cache was found damaged again during a whole pull", DbError::kCorrupt);
        }
        m_logger.warning(u"Product cache of POS "_qs + cfgText(cfg) + u" emptied during the pull: whole pull"_qs);
        co_return co_await pullProducts(std::move(api), cfg, true, std::move(onProgress), keepCatalogue);
    }
    if (mark) {
        co_await m_store.setValue(productsSinceKey(cfg), *mark);
    }
    m_logger.info(u"Products synchronized for POS "_qs + cfgText(cfg) + u": "_qs + QString::number(changed) +
                  u" changed, "_qs + QString::number(ids.size()) + u" total"_qs);
    if (!kept) {
        co_return std::nullopt;
    }
    std::vector<Product> catalogue = keptCatalogue(std::move(*kept), listed);
    // Rows the pull did not write (a product that moved between pages as the server paged) stay in the table:
    // the records are the catalogue only when they are all of it.
    const int64_t stored = co_await m_store.countProducts(cfg);
    if (static_cast<int64_t>(catalogue.size()) != stored) {
        co_return std::nullopt;
    }
    co_return catalogue;
}

QCoro::Task<void> SyncService::syncImages(std::shared_ptr<CorvelApi> api, int64_t cfg,
                                          SyncProgressCallback onProgress) {
    std::vector<std::pair<int64_t, QString>> toFetch;
    std::vector<StoredImage> lost;
    {
        const QList<ProductImageState> products = co_await m_store.productImageStates(cfg);
        const QMap<int64_t, QString> stamps = co_await m_store.imageStamps(cfg);
        for (const auto& product : products) {
            const auto stored = stamps.find(product.productId);
            if (product.hasImage) {
                if (stored == stamps.end() || *stored != product.stamp) {
                    toFetch.emplace_back(product.productId, product.stamp);
                }
            } else if (stored != stamps.end()) {
                lost.push_back(StoredImage{product.productId, product.stamp, std::nullopt});
            }
        }
    }
    if (!lost.empty()) {
        co_await m_store.putImages(cfg, std::move(lost));
    }

    const auto total = static_cast<int64_t>(toFetch.size());
    int64_t handled = 0;
    // Several batches travel and are decoded at once while the worker stores the one before. They are stored
    // strictly in their order, each once the one before is stored, so a failed batch leaves stored exactly the
    // batches before it; the batches already asked for after it are awaited and dropped, so no call of this run
    // outlives it.
    std::deque<QCoro::Task<std::vector<StoredImage>>> inFlight;
    size_t asked = 0;
    std::optional<QFuture<void>> storing;
    std::exception_ptr failure;
    try {
        while (handled < total) {
            for (; inFlight.size() < kImageBatchesInFlight && asked < toFetch.size(); asked += kImageBatch) {
                const auto from = toFetch.begin() + static_cast<std::ptrdiff_t>(asked);
                const auto to =
                    toFetch.begin() + static_cast<std::ptrdiff_t>(std::min(toFetch.size(), asked + kImageBatch));
                inFlight.push_back(fetchImages(api, cfg, std::vector<std::pair<int64_t, QString>>(from, to)));
            }
            QCoro::Task<std::vector<StoredImage>> fetching = std::move(inFlight.front());
            inFlight.pop_front();
            std::vector<StoredImage> rows =
                co_await afterStored(std::move(fetching), std::exchange(storing, std::nullopt));
            handled += static_cast<int64_t>(rows.size());
            storing = m_store.putImages(cfg, std::move(rows));
            report(onProgress, u"images"_qs, handled, total);
        }
        if (storing) {
            co_await *storing;
            storing.reset();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        for (auto& pending : inFlight) {
            try {
                co_await std::move(pending);
            } catch (...) {
                // The run already failed with the first error.
            }
        }
        if (storing) {
            co_await qCoro(*storing).waitForFinished();
        }
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> SyncService::syncStock(std::shared_ptr<CorvelApi> api, int64_t cfg, SyncProgressCallback onProgress,
                                         std::optional<std::vector<int64_t>> productIds) {
    const bool restricted = productIds.has_value();
    int64_t handled = 0;
    int64_t offset = 0;
    // As for the products: the next page travels while the worker stores the one before.
    std::optional<QFuture<void>> storing;
    for (;;) {
        Json page;
        std::exception_ptr fetchFailure;
        try {
            page = co_await api->loadStock(cfg, offset, productIds);
        } catch (...) {
            fetchFailure = std::current_exception();
        }
        if (storing) {
            co_await *storing;
            storing.reset();
        }
        if (fetchFailure) {
            std::rethrow_exception(fetchFailure);
        }
        const Json* serverTime = JsonRead::member(page, "server_time");
        const QDateTime at = (serverTime ? parseServerTime(*serverTime) : std::nullopt).value_or(m_clock.nowUtc());
        std::vector<RefusedRecord> refused;
        const Json records = soundRecords(takeRecords(page, "load_stock"), refused, [](const Json& record) {
            return ServerAnswer::recordFault(record, u"load_stock"_qs,
                                             {"qty_available", "virtual_available", "free_qty"});
        });
        std::vector<StockInfo> stock;
        stock.reserve(records.size());
        ServerAnswer::read(u"load_stock"_qs, [&records, &stock, &at] {
            for (const auto& record : records) {
                stock.emplace_back(JsonRead::requireInt(record, "id"), JsonRead::requireNumber(record, "qty_available"),
                                   JsonRead::requireNumber(record, "virtual_available"),
                                   JsonRead::requireNumber(record, "free_qty"), at);
            }
        });
        setRecordsAside(m_store.setAside(), m_logger, SetAsideRow::Kind::serverStock, cfg, refused, stock,
                        [](const StockInfo& row) { return std::optional<int64_t>(row.productId()); });
        handled += static_cast<int64_t>(stock.size());
        storing = m_store.putStock(cfg, std::move(stock));
        report(onProgress, u"stock"_qs, handled, 0);
        std::optional<int64_t> next;
        std::exception_ptr pageFailure;
        try {
            next = restricted ? std::nullopt : nextOffset(page, offset, "load_stock");
        } catch (...) {
            pageFailure = std::current_exception();
        }
        if (pageFailure || !next) {
            co_await *storing;
            storing.reset();
            if (pageFailure) {
                std::rethrow_exception(pageFailure);
            }
            break;
        }
        offset = *next;
    }
    co_await storeNow(stockAtKey(cfg));
}

QCoro::Task<void> SyncService::syncPartners(std::shared_ptr<CorvelApi> api, int64_t cfg,
                                            SyncProgressCallback onProgress) {
    report(onProgress, u"partners"_qs, 0, 0);
    std::vector<Json> partners = co_await api->loadPartners(cfg);
    ServerAnswer::requireIds(partners, u"load_partners"_qs);
    co_await m_store.upsertPartners(cfg, std::move(partners));
}

QCoro::Task<std::optional<PosBootstrap>> SyncService::cachedBootstrap(int64_t cfg) {
    // Taken before the read: nothing of this service is touched after it, since a screen may await it and
    // outlive the services.
    const std::shared_ptr<SetAsideRows> aside = m_store.sharedSetAside();
    std::optional<Json> raw = co_await LocalStore(m_store).getJson(bootKey(cfg));
    if (!raw) {
        co_return std::nullopt;
    }
    PosBootstrap boot(std::move(*raw));
    noteSetAside(*aside, cfg, boot);
    co_return boot;
}

void SyncService::noteSetAside(SetAsideRows& aside, int64_t cfg, const PosBootstrap& boot) {
    using Kind = SetAsideRow::Kind;
    const auto kindOf = [](ConfigEntryAside::Kind kind) {
        switch (kind) {
            case ConfigEntryAside::Kind::paymentMethod:
                return Kind::paymentMethod;
            case ConfigEntryAside::Kind::tax:
                return Kind::tax;
            case ConfigEntryAside::Kind::category:
                return Kind::category;
            case ConfigEntryAside::Kind::fiscalPosition:
                break;
        }
        return Kind::fiscalPosition;
    };
    std::map<Kind, std::set<QString>> keys = {
        {Kind::paymentMethod, {}}, {Kind::tax, {}}, {Kind::category, {}}, {Kind::fiscalPosition, {}}};
    std::vector<SetAsideRow> rows;
    for (const ConfigEntryAside& entry : boot.setAside()) {
        const QString key =
            entry.id ? QString::number(*entry.id) : QString(QStringLiteral("#") + QString::number(entry.position + 1));
        keys[kindOf(entry.kind)].insert(key);
        rows.push_back({kindOf(entry.kind), cfg, key, QString(), entry.reason});
    }
    // A copy read again without the damage is sound: what it no longer leaves out is no longer set aside.
    for (const auto& [kind, kept] : keys) {
        aside.keepOnly(kind, cfg, kept);
    }
    for (SetAsideRow& row : rows) {
        aside.add(std::move(row));
    }
}

QCoro::Task<std::vector<Product>> SyncService::cachedProducts(int64_t cfg) {
    // The rows are taken out of the future rather than copied, so this thread only moves the records.
    QFuture<QList<Product>> reading = m_store.loadProductRecords(cfg);
    co_await qCoro(reading).waitForFinished();
    QList<Product> rows = reading.takeResult();
    std::vector<Product> products;
    products.reserve(rows.size());
    for (auto& row : rows) {
        products.push_back(std::move(row));
    }
    co_return products;
}

QCoro::Task<std::optional<QDateTime>> SyncService::lastSuccess(int64_t cfg) {
    const std::optional<QString> text = co_await m_store.getValue(lastSyncKey(cfg));
    if (!text) {
        co_return std::nullopt;
    }
    co_return StoreTime::parse(text->toStdString());
}

QCoro::Task<bool> SyncService::refillOwed(int64_t cfg) {
    co_return (co_await m_store.getValue(SqliteStore::refillOwedKey(cfg))).has_value();
}

QCoro::Task<void> SyncService::storeNow(QString key) {
    co_await m_store.setValue(std::move(key), QString::fromStdString(StoreTime::format(m_clock.nowUtc())));
}

}  // namespace corvel
