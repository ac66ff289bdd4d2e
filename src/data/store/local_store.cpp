/*
 * Stores JSON objects as text in the key/value rows of the SQLite store, decoding them in a
 * continuation of the store's future.
 */
#include "data/store/local_store.h"

#include "data/store/sqlite_store.h"
#include "data/store/store_json.h"

namespace corvel {

QFuture<std::optional<Json>> LocalStore::getJson(QString key) {
    return m_store.getValue(std::move(key)).then([](const std::optional<QString>& text) -> std::optional<Json> {
        if (!text) {
            return std::nullopt;
        }
        return StoreJson::decodeObject(text->toStdString(), "stored value");
    });
}

// Encoding happens before this returns, so map need not outlive the call.
QFuture<void> LocalStore::setJson(QString key, const Json& map) {
    return m_store.setValue(std::move(key), QString::fromStdString(StoreJson::encode(map)));
}

}  // namespace corvel
