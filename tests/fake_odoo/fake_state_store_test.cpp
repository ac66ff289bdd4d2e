#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "fake_state_store.h"

using corvel::Json;
using corvel::fake::FakeStateStore;

namespace {

qint64 fileSize(const QString& path) {
    return QFile(path).size();
}

// A store with sessions, orders, counters and a map of stock, as the module keeps them.
void fill(FakeStateStore& store) {
    Json& state = store.state();
    state["orders"] = Json::array();
    state["sessions"] = Json::array({{{"id", 1}, {"state", "opened"}}});
    state["stock_sold"] = Json::object();
    state["seed"] = 7;
    store.save();
}

}  // namespace

// Each save appends what changed: orders added, an order and a session changed in place, map members added,
// changed and removed, a member replaced. A new store reading the file finds the state exactly, and the file grows
// by what changed, not by what it holds.
TEST(FakeStateStore, ASaveAppendsWhatChangedAndAStartReplaysIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    FakeStateStore store(path);
    store.load();
    fill(store);
    Json& state = store.state();
    for (int i = 0; i < 200; ++i) {
        const int64_t id = store.nextId("order");  // may add the counters, moving the members
        state["orders"].push_back({{"id", id}, {"lines", Json::array({1, 2, 3})}, {"note", "x"}});
        state["stock_sold"][std::to_string(i % 7)] = i;
        store.save();
    }
    const qint64 before = fileSize(path);
    const int64_t last = store.nextId("order");
    state["orders"].push_back({{"id", last}, {"note", "last"}});
    store.save();
    EXPECT_LT(fileSize(path) - before, 200) << "a save rewrote more than its change";

    Json& order = state["orders"][10];
    store.touched(order);
    order["state"] = "refunded";
    Json& session = state["sessions"][0];
    store.touched(session);
    session["state"] = "closed";
    state["stock_sold"].erase("3");
    state["seed"] = "changed";
    state.erase("terminal");
    state["pin_failures"] = {{"4", 2}};
    store.save();
    store.save();  // nothing changed: nothing written

    FakeStateStore again(path);
    again.load();
    EXPECT_FALSE(again.isFresh());
    EXPECT_EQ(again.state(), state);
    EXPECT_EQ(FakeStateStore::read(path), state);
    // The start compacted the file to the state alone, and the replayed store goes on saving.
    QFile compacted(path);
    ASSERT_TRUE(compacted.open(QIODevice::ReadOnly));
    EXPECT_EQ(compacted.readAll().count('\n'), 1);
    const int64_t next = again.nextId("order");
    again.state()["orders"].push_back({{"id", next}});
    again.save();
    EXPECT_EQ(FakeStateStore::read(path), again.state());
}

// A kill in the middle of a save leaves its line cut short: that change's answer never left, so the start drops
// it and keeps every save before it. A file whose state cannot be read is set aside.
TEST(FakeStateStore, ALineCutShortByAKillIsDropped) {
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    {
        FakeStateStore store(path);
        store.load();
        fill(store);
        store.state()["orders"].push_back({{"id", 1}});
        store.save();
    }
    const Json kept = FakeStateStore::read(path);
    ASSERT_EQ(kept["orders"].size(), 1u);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(R"([["item","orders",1,{"id":2,"no)");
    }
    FakeStateStore store(path);
    store.load();
    EXPECT_EQ(store.state(), kept);
    store.state()["orders"].push_back({{"id", 2}});
    store.save();
    EXPECT_EQ(FakeStateStore::read(path)["orders"].size(), 2u);

    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not json\n");
    }
    FakeStateStore fresh(path);
    fresh.load();
    EXPECT_TRUE(fresh.isFresh());
    EXPECT_TRUE(QFile::exists(path + ".unreadable"));
}
