/*
 * Keeps a store database in a folder of its own and wraps the asynchronous store calls so that
 * tests can use them as plain blocking ones.
 */
#include "support/app/support_folder.h"

#include <QDir>

#include "data/store/local_store.h"
#include "data/store/store_time.h"
#include "data/sync/sync_service.h"
#include "support/run_task.h"

namespace corvel::test {

namespace {

// Blocks the calling thread until the work ends, so that work must not depend on this thread's
// event loop. The branch lets it serve futures without a result too.
template <typename T>
T settle(QFuture<T> future) {
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>) {
        return future.result();
    }
}

}  // namespace

SupportFolder::SupportFolder(const Clock* clock) {
    m_store = runTask(SqliteStore::open(databasePath(), clock));
}

SupportFolder::~SupportFolder() = default;

QString SupportFolder::databasePath() const {
    return QDir(m_dir.path()).filePath(QStringLiteral("corvel_pos.db"));
}

std::optional<QString> SupportFolder::value(const QString& key) {
    return settle(m_store->getValue(key));
}

void SupportFolder::setValue(const QString& key, const QString& value) {
    settle(m_store->setValue(key, value));
}

// Writes under the keys SyncService itself builds. Empty lists are skipped, so they leave stored
// rows alone.
void SupportFolder::cachePointOfSale(const Json& bootstrap, const QDateTime& lastSuccess, std::vector<Json> products,
                                     std::vector<Json> partners) {
    // A bootstrap without a config id throws here, before anything is written.
    const int64_t id = bootstrap.at("config").at("id").get<int64_t>();
    settle(LocalStore(*m_store).setJson(SyncService::bootKey(id), bootstrap));
    setValue(SyncService::lastSyncKey(id), QString::fromStdString(StoreTime::format(lastSuccess)));
    if (!products.empty()) {
        settle(m_store->upsertProducts(id, std::move(products)));
    }
    if (!partners.empty()) {
        settle(m_store->upsertPartners(id, std::move(partners)));
    }
}

}  // namespace corvel::test
