#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "core/json.h"
#include "core/logger.h"
#include "data/models/pos_bootstrap.h"
#include "data/models/product.h"
#include "data/sync/sync_progress.h"

namespace corvel {

class SetAsideRows;

class CorvelApi;
class SqliteStore;

// Pulls the data of one point of sale (one configuration id) from the companion module into the local database,
// so the workstation can sell from local data and keep selling offline. It keeps nothing in memory between runs:
// the database holds the data and the marks ("products_since", "stock_at", "last_success"), and each mark moves
// only once its step (or, for "last_success", the whole run) has finished, so a failed run is resumed from the
// last good one. It has no guard against two runs at once; the application controller keeps them apart.
class SyncService {
public:
    static constexpr size_t kImageBatch = 100;
    // Image batches asked for at once: enough to keep the server, the network thread and this thread busy
    // together, few enough to leave the server's other workers to the other tills.
    static constexpr size_t kImageBatchesInFlight = 4;
    // Product pages asked for at once during a pull, as many as image batches and for the same reasons.
    static constexpr size_t kProductPagesAhead = 4;

    // store, logger and clock must outlive the service.
    SyncService(SqliteStore& store, Logger& logger, const Clock& clock);

    // The whole synchronisation: bootstrap (with category images), products, images, stock of every product,
    // customers, then the last-success mark (and the refill a damaged cache table owed, unless one was emptied
    // again meanwhile). An AppException in any step is logged, reported as an "error" event
    // and raised again; any other error reaches the caller unchanged, without event.
    QCoro::Task<PosBootstrap> synchronize(std::shared_ptr<CorvelApi> api, int64_t cfg, SyncProgressCallback onProgress,
                                          bool forceFull = false);

    // What a synchronisation leaves for the till: the bootstrap and, when the products were pulled whole and the
    // stored catalogue is exactly what was pulled, that catalogue's records, made from the texts stored, so the
    // till need not read them back (none otherwise: the stored catalogue is then the one to read).
    struct Outcome {
        PosBootstrap boot;
        std::optional<std::vector<Product>> products;
    };
    // As synchronize, keeping the catalogue it stores.
    QCoro::Task<Outcome> synchronizeKeepingCatalogue(std::shared_ptr<CorvelApi> api, int64_t cfg,
                                                     SyncProgressCallback onProgress, bool forceFull = false);

    // Products by pages, only those changed since the stored server time unless forceFull; then the products the
    // server no longer lists are removed with their images and stock.
    QCoro::Task<void> syncProducts(std::shared_ptr<CorvelApi> api, int64_t cfg, bool forceFull = false,
                                   SyncProgressCallback onProgress = {});
    // Images of the stored products whose stamp changed, in batches of 100.
    QCoro::Task<void> syncImages(std::shared_ptr<CorvelApi> api, int64_t cfg, SyncProgressCallback onProgress = {});
    // Stock by pages of every product, or one page for the given products only.
    QCoro::Task<void> syncStock(std::shared_ptr<CorvelApi> api, int64_t cfg, SyncProgressCallback onProgress = {},
                                std::optional<std::vector<int64_t>> productIds = std::nullopt);
    QCoro::Task<void> syncPartners(std::shared_ptr<CorvelApi> api, int64_t cfg, SyncProgressCallback onProgress = {});

    // The stored bootstrap; none when there is none. Raises when the value cannot be read at all; the entries it
    // leaves out are recorded in the store's set-aside rows, to be told.
    QCoro::Task<std::optional<PosBootstrap>> cachedBootstrap(int64_t cfg);
    QCoro::Task<std::vector<Product>> cachedProducts(int64_t cfg);
    // The time of the last complete synchronisation; none when absent or unreadable.
    QCoro::Task<std::optional<QDateTime>> lastSuccess(int64_t cfg);
    // Whether a cache table of the point of sale was emptied since its last whole synchronisation: the local copy
    // then lacks what the server holds, and only a whole synchronisation brings it back.
    QCoro::Task<bool> refillOwed(int64_t cfg);

    static QString bootKey(int64_t cfg);
    static QString lastSyncKey(int64_t cfg);
    static QString productsSinceKey(int64_t cfg);
    static QString stockAtKey(int64_t cfg);

    // A server time ("YYYY-MM-DD HH:MM:SS", UTC) as a UTC time; none when it is not one.
    static std::optional<QDateTime> parseServerTime(const Json& value);

private:
    // Records the entries the stored bootstrap leaves out, and forgets those it no longer does.
    static void noteSetAside(SetAsideRows& aside, int64_t cfg, const PosBootstrap& boot);
    QCoro::Task<Outcome> run(std::shared_ptr<CorvelApi> api, int64_t cfg, SyncProgressCallback onProgress,
                             bool forceFull, bool keepCatalogue);
    // syncProducts, keeping the records of what it stores when asked to and the pull is whole.
    QCoro::Task<std::optional<std::vector<Product>>> pullProducts(std::shared_ptr<CorvelApi> api, int64_t cfg,
                                                                  bool forceFull, SyncProgressCallback onProgress,
                                                                  bool keepCatalogue);
    // The bootstrap with the missing "image_128" of its categories filled in; a failure only costs the images.
    QCoro::Task<Json> withCategoryImages(std::shared_ptr<CorvelApi> api, Json bootstrap);
    QCoro::Task<void> storeNow(QString key);

    SqliteStore& m_store;
    Logger& m_logger;
    const Clock& m_clock;
};

}  // namespace corvel
