#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "core/app_exception.h"
#include "core/secret_store.h"

namespace corvel::test {

// The saved connection kept in memory. Writes and removals can be made to fail, as a full disk would; every
// operation is logged ("read conn.url", "write conn.db", "remove conn.secret").
class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        m_log.append(QStringLiteral("read ") + key);
        const auto found = m_values.find(key);
        co_return found == m_values.end() ? std::nullopt : std::optional<QString>(*found);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        m_log.append(QStringLiteral("write ") + key);
        if (failSaves) {
            throw std::runtime_error("secret store: disk full");
        }
        m_values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        m_log.append(QStringLiteral("remove ") + key);
        if (failSaves && m_values.contains(key)) {
            throw std::runtime_error("secret store: disk full");
        }
        m_values.remove(key);
        co_return;
    }

    Trouble takeTrouble() override { return std::exchange(trouble, Trouble::none); }

    std::optional<QString> value(const QString& key) const {
        const auto found = m_values.find(key);
        return found == m_values.end() ? std::nullopt : std::optional<QString>(*found);
    }
    void set(const QString& key, const QString& value) { m_values.insert(key, value); }
    const QMap<QString, QString>& values() const { return m_values; }
    const QStringList& log() const { return m_log; }
    void clearLog() { m_log.clear(); }

    bool failSaves = false;
    // What the next takeTrouble gives, once.
    Trouble trouble = Trouble::none;

private:
    QMap<QString, QString> m_values;
    QStringList m_log;
};

}  // namespace corvel::test
