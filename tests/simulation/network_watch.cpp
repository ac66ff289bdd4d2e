#include "network_watch.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <mutex>
#include <unordered_set>
#include <vector>

// Qt's own table of hooks for tools that follow its objects (the debugger helpers use it): called for every object
// made and destroyed.
extern quintptr qtHookData[];

namespace corvel::sim {

namespace {

constexpr int kAddObject = 3;
constexpr int kRemoveObject = 4;

struct Objects {
    std::mutex mutex;
    // Made since the last look, not classified yet (their constructors may not have ended when they were added).
    std::unordered_set<QObject*> fresh;
    std::vector<QPointer<QNetworkReply>> replies;
};

Objects& objects() {
    static Objects* instance = new Objects;
    return *instance;
}

void added(QObject* object) {
    Objects& o = objects();
    std::lock_guard lock(o.mutex);
    o.fresh.insert(object);
}

void removed(QObject* object) {
    Objects& o = objects();
    std::lock_guard lock(o.mutex);
    o.fresh.erase(object);
}

}  // namespace

void NetworkWatch::install() {
    objects();
    qtHookData[kAddObject] = reinterpret_cast<quintptr>(&added);
    qtHookData[kRemoveObject] = reinterpret_cast<quintptr>(&removed);
}

int NetworkWatch::inFlight() {
    Objects& o = objects();
    std::unordered_set<QObject*> fresh;
    {
        std::lock_guard lock(o.mutex);
        fresh.swap(o.fresh);
    }
    // Looked at on the interface thread, between events: every object listed has finished its construction.
    for (QObject* object : fresh) {
        if (auto* reply = qobject_cast<QNetworkReply*>(object)) {
            o.replies.emplace_back(reply);
        }
    }
    int flying = 0;
    std::vector<QPointer<QNetworkReply>> alive;
    for (const QPointer<QNetworkReply>& reply : o.replies) {
        if (reply) {
            alive.push_back(reply);
            flying += reply->isFinished() ? 0 : 1;
        }
    }
    o.replies.swap(alive);
    return flying;
}

}  // namespace corvel::sim
