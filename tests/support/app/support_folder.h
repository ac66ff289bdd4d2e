#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "core/json.h"
#include "data/store/sqlite_store.h"

namespace corvel::test {

// A temporary application-support folder with a real database "corvel_pos.db" in it, removed at the end.
class SupportFolder {
public:
    // clock, when given, must outlive the folder.
    explicit SupportFolder(const Clock* clock = nullptr);
    ~SupportFolder();

    QString path() const { return m_dir.path(); }
    QString databasePath() const;
    SqliteStore& store() { return *m_store; }

    // Key/value rows, waited for.
    std::optional<QString> value(const QString& key);
    void setValue(const QString& key, const QString& value);

    // A point of sale's cached data as a finished synchronisation leaves it: the bootstrap under "boot.<id>"
    // and the time of the last success; products and partners when given.
    void cachePointOfSale(const Json& bootstrap, const QDateTime& lastSuccess, std::vector<Json> products = {},
                          std::vector<Json> partners = {});

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SqliteStore> m_store;
};

}  // namespace corvel::test
