#include "fake_state_store.h"

#include <QFile>
#include <QSaveFile>
#include <stdexcept>

namespace corvel::fake {

FakeStateStore::FakeStateStore(QString path) : m_path(std::move(path)) {}

void FakeStateStore::load() {
    QFile file(m_path);
    if (!file.exists()) {
        m_state = Json::object();
        m_fresh = true;
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + m_path.toStdString());
    }
    const QByteArray bytes = file.readAll();
    file.close();
    Json parsed = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!parsed.is_object()) {
        QFile::remove(m_path + ".unreadable");
        QFile::rename(m_path, m_path + ".unreadable");
        m_state = Json::object();
        m_fresh = true;
        return;
    }
    m_state = std::move(parsed);
    m_fresh = false;
}

void FakeStateStore::save() {
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write " + m_path.toStdString());
    }
    const std::string text = m_state.dump();
    file.write(text.data(), static_cast<qint64>(text.size()));
    if (!file.commit()) {
        throw std::runtime_error("cannot commit " + m_path.toStdString());
    }
}

int64_t FakeStateStore::nextId(const char* counter, int64_t first) {
    Json& counters = m_state["counters"];
    if (!counters.is_object()) {
        counters = Json::object();
    }
    const int64_t value = counters.contains(counter) ? counters[counter].get<int64_t>() : first;
    counters[counter] = value + 1;
    return value;
}

}  // namespace corvel::fake
