/*
 * Keeps the server's state as a JSON document in memory and mirrors it in a file by appending
 * differences. save() has changes() compare the live state with m_saved, the copy of what the file
 * holds, and appends the resulting operations as one line; replay() applies those lines in order
 * when load() or read() opens the file. compact() replaces the file with the state alone and
 * reopens it for appending. load() has to run before the first save(), because a save without an
 * open log rewrites the file from memory.
 */
#include "fake_state_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <vector>

namespace corvel::fake {

namespace {

// The state a file holds: its first line, then each line of changes applied in order. A line that cannot be read
// ends the replay: only the last one can be, cut short by a kill before its answer left. None when the first line
// is not a map.
std::optional<Json> replay(const QByteArray& bytes) {
    qsizetype from = 0;
    std::optional<Json> state;
    while (from < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', from);
        const bool whole = end >= 0;
        if (!whole) {
            end = bytes.size();
        }
        // Parsing without exceptions turns bad text into a discarded value, which is neither an
        // object nor an array and so fails the checks below.
        Json line = Json::parse(bytes.constData() + from, bytes.constData() + end, nullptr, false);
        from = end + 1;
        if (!state) {
            if (!line.is_object()) {
                return std::nullopt;
            }
            state = std::move(line);
            continue;
        }
        // A change line counts only with its newline, even if its text parses; the first line is
        // accepted without one.
        if (!whole || !line.is_array()) {
            break;
        }
        Json& s = *state;
        for (const Json& op : line) {
            const std::string& kind = op.at(0).get_ref<const std::string&>();
            const std::string& key = op.at(1).get_ref<const std::string&>();
            if (kind == "put") {
                s[key] = op.at(2);
            } else if (kind == "remove") {
                s.erase(key);
            } else if (kind == "member") {
                s[key][op.at(2).get<std::string>()] = op.at(3);
            } else if (kind == "drop") {
                s[key].erase(op.at(2).get<std::string>());
            } else if (kind == "item") {
                Json& list = s[key];
                const auto index = op.at(2).get<size_t>();
                // An index equal to the size appends, a smaller one replaces. A larger one makes
                // at() throw, and load() then treats the whole file as unreadable.
                if (index == list.size()) {
                    list.push_back(op.at(3));
                } else {
                    list.at(index) = op.at(3);
                }
            }
        }
    }
    return state;
}

}  // namespace

FakeStateStore::FakeStateStore(QString path) : m_path(std::move(path)) {}

// Closes the descriptor without saving: changes made since the last save() are not written.
FakeStateStore::~FakeStateStore() {
    closeLog();
}

void FakeStateStore::load() {
    closeLog();
    QFile file(m_path);
    m_state = Json::object();
    m_fresh = true;
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("cannot read " + m_path.toStdString());
        }
        const QByteArray bytes = file.readAll();
        file.close();
        std::optional<Json> state;
        try {
            state = replay(bytes);
        } catch (const Json::exception&) {
            state.reset();
        }
        if (state) {
            m_state = std::move(*state);
            m_fresh = false;
        } else {
            // QFile::rename() does not overwrite, so an earlier file set aside has to go first.
            QFile::remove(m_path + ".unreadable");
            QFile::rename(m_path, m_path + ".unreadable");
        }
    }
    // Runs in every case: it creates a missing file and rewrites a replayed one, which removes a
    // cut last line that the next append would otherwise continue.
    compact();
}

// Finds the element by its address, relying on a JSON array storing its elements side by side:
// passing orders[10] itself records 10 under "orders". The reference must point into the current
// state, at an element of a top-level list; a copy or a value nested inside an element matches
// nothing and is not recorded.
void FakeStateStore::touched(const Json& element) {
    for (auto it = m_state.begin(); it != m_state.end(); ++it) {
        const Json& list = it.value();
        if (!list.is_array() || list.empty()) {
            continue;
        }
        const Json* first = &list.front();
        if (&element >= first && &element <= &list.back()) {
            m_touched[it.key()].insert(static_cast<size_t>(&element - first));
            return;
        }
    }
}

void FakeStateStore::save() {
    // There is no log before load() or after a compaction that threw, so the whole state is
    // written instead.
    if (m_log < 0) {
        compact();
        return;
    }
    const Json ops = changes();
    if (ops.empty()) {
        return;
    }
    // Only saves that changed something count. The operations just built can be dropped here,
    // since the compaction writes the full state.
    if (++m_saves >= kSavesPerCompaction) {
        compact();
        return;
    }
    append(ops.dump() + '\n');
}

// Builds the operations that turn m_saved into the live state and applies each to m_saved as it
// goes, so the next call starts from there. The kinds and argument positions must match what
// replay() reads.
Json FakeStateStore::changes() {
    Json ops = Json::array();
    for (auto it = m_state.begin(); it != m_state.end(); ++it) {
        const std::string& key = it.key();
        const Json& now = it.value();
        const auto found = m_saved.find(key);
        if (found == m_saved.end()) {
            ops.push_back(Json::array({"put", key, now}));
            m_saved[key] = now;
            continue;
        }
        Json& saved = *found;
        // A list that did not shrink is not compared whole: with 3 saved elements, 5 now and index
        // 1 touched, only 1, 3 and 4 are looked at. An in-place change that was not announced
        // through touched() goes unnoticed. A shrunk list falls through to a full "put".
        if (now.is_array() && saved.is_array() && now.size() >= saved.size()) {
            if (const auto touched = m_touched.find(key); touched != m_touched.end()) {
                for (const size_t i : touched->second) {
                    // A touched element past the saved size is new and is written by the loop
                    // below instead.
                    if (i < saved.size() && now[i] != saved[i]) {
                        ops.push_back(Json::array({"item", key, i, now[i]}));
                        saved[i] = now[i];
                    }
                }
            }
            for (size_t i = saved.size(); i < now.size(); ++i) {
                ops.push_back(Json::array({"item", key, i, now[i]}));
                saved.push_back(now[i]);
            }
        } else if (now.is_object() && saved.is_object()) {
            for (auto member = now.begin(); member != now.end(); ++member) {
                const auto was = saved.find(member.key());
                if (was == saved.end() || *was != member.value()) {
                    ops.push_back(Json::array({"member", key, member.key(), member.value()}));
                    saved[member.key()] = member.value();
                }
            }
            // Names are collected first because erasing during the walk would invalidate its
            // iterator.
            std::vector<std::string> gone;
            for (auto member = saved.begin(); member != saved.end(); ++member) {
                if (!now.contains(member.key())) {
                    gone.push_back(member.key());
                }
            }
            for (const std::string& name : gone) {
                ops.push_back(Json::array({"drop", key, name}));
                saved.erase(name);
            }
        } else if (now != saved) {
            ops.push_back(Json::array({"put", key, now}));
            saved = now;
        }
    }
    std::vector<std::string> removed;
    for (auto it = m_saved.begin(); it != m_saved.end(); ++it) {
        if (!m_state.contains(it.key())) {
            removed.push_back(it.key());
        }
    }
    for (const std::string& key : removed) {
        ops.push_back(Json::array({"remove", key}));
        m_saved.erase(key);
    }
    m_touched.clear();
    return ops;
}

// QSaveFile writes a temporary file and puts it in place on commit, so a kill midway leaves the
// old file whole. A descriptor opened earlier would still point at the replaced file, hence
// closing the log first and opening it anew afterwards.
void FakeStateStore::compact() {
    closeLog();
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write " + m_path.toStdString());
    }
    const std::string text = m_state.dump() + '\n';
    file.write(text.data(), static_cast<qint64>(text.size()));
    if (!file.commit()) {
        throw std::runtime_error("cannot commit " + m_path.toStdString());
    }
    m_saved = m_state;
    m_touched.clear();
    m_saves = 0;
    m_log = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (m_log < 0) {
        throw std::runtime_error("cannot open " + m_path.toStdString() + " to append");
    }
}

void FakeStateStore::append(const std::string& line) {
    // One write per save: the kernel keeps it once written, whatever happens to this process after. The machine
    // itself failing is not what this file guards against.
    size_t written = 0;
    // write() may take only part of the line or be interrupted by a signal; the loop carries on
    // from where it stopped.
    while (written < line.size()) {
        const ssize_t n = ::write(m_log, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw std::runtime_error("cannot append to " + m_path.toStdString());
        }
        written += static_cast<size_t>(n);
    }
}

void FakeStateStore::closeLog() {
    if (m_log >= 0) {
        ::close(m_log);
        m_log = -1;
    }
}

// The state holds the next value to hand out: a first call with the default returns 1 and stores
// 2. Once the counter exists, first is ignored. The caller still has to save() for the number to
// survive a restart.
int64_t FakeStateStore::nextId(const char* counter, int64_t first) {
    Json& counters = m_state["counters"];
    if (!counters.is_object()) {
        counters = Json::object();
    }
    const int64_t value = counters.contains(counter) ? counters[counter].get<int64_t>() : first;
    counters[counter] = value + 1;
    return value;
}

// Unlike load(), this leaves the file as it is: nothing is compacted or set aside.
Json FakeStateStore::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Json::object();
    }
    try {
        return replay(file.readAll()).value_or(Json::object());
    } catch (const Json::exception&) {
        return Json::object();
    }
}

}  // namespace corvel::fake
