#pragma once

#include <QFuture>
#include <QString>
#include <optional>

#include "core/json.h"

namespace corvel {

class SqliteStore;

// JSON objects kept in the key/value table of the local database.
class LocalStore {
public:
    explicit LocalStore(SqliteStore& store) : m_store(store) {}

    // None when the key has no row; raises FormatError when the stored text is not JSON and JsonTypeError when it
    // is not a JSON object.
    QFuture<std::optional<Json>> getJson(QString key);
    QFuture<void> setJson(QString key, const Json& map);

private:
    SqliteStore& m_store;
};

}  // namespace corvel
