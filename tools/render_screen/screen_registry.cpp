/*
 * Keeps each screen's entry under its name in one shared map, which is filled at start-up and then
 * looked up by the tool.
 */
#include "screen_registry.h"

namespace corvel {

ScreenRegistry& ScreenRegistry::instance() {
    // Built on the first call, so screens can register during static initialisation, whichever
    // file comes first.
    static ScreenRegistry registry;
    return registry;
}

bool ScreenRegistry::add(const QString& name, const QString& description, Builder build, QSize size,
                         const QString& onlyAtOwnSize) {
    // A name added again replaces the earlier entry.
    m_entries[name] = Entry{description, std::move(build), size, onlyAtOwnSize};
    return true;
}

const ScreenRegistry::Entry* ScreenRegistry::find(const QString& name) const {
    const auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : &it->second;
}

}  // namespace corvel
