/*
 * Numbers each entry, writes it to the file and then keeps it in memory, where entries() reads it
 * back by number.
 */
#include "fake_request_log.h"

namespace corvel::fake {

FakeRequestLog::FakeRequestLog(const QString& path) : m_file(path) {
    m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

void FakeRequestLog::append(Json entry) {
    // Numbers go on across clear(): after five entries are cleared the next one gets 5, so a
    // caller's since value keeps its meaning.
    entry["seq"] = m_cleared + m_entries.size();
    if (m_file.isOpen()) {
        const std::string line = entry.dump() + "\n";
        m_file.write(line.data(), static_cast<qint64>(line.size()));
        m_file.flush();
    }
    m_entries.push_back(std::move(entry));
}

Json FakeRequestLog::entries(size_t since) const {
    Json list = Json::array();
    for (const auto& e : m_entries) {
        if (e["seq"].get<size_t>() >= since) {
            list.push_back(e);
        }
    }
    return list;
}

void FakeRequestLog::clear() {
    m_cleared += m_entries.size();
    m_entries.clear();
}

}  // namespace corvel::fake
