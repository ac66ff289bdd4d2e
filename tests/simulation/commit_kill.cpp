#include "commit_kill.h"

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>

namespace corvel::sim {

namespace {

// The armed point, read from the database's worker threads.
struct Armed {
    std::mutex mutex;
    std::string table;
    int nth = 0;
    CommitKill::When when = CommitKill::When::before;
    int seen = 0;
    bool active = false;
    // Connections whose open transaction changed the table.
    std::set<sqlite3*> touched;
};

Armed& armed() {
    static Armed instance;
    return instance;
}

void die() {
    // Nothing of the process may run on: no destructor, no flush.
    ::kill(::getpid(), SIGKILL);
    for (;;) {
    }
}

int onWal(void*, sqlite3* db, const char* name, int pages);

void onUpdate(void* db, int, const char*, const char* table, sqlite3_int64) {
    Armed& a = armed();
    std::lock_guard lock(a.mutex);
    if (a.active && a.table == table) {
        a.touched.insert(static_cast<sqlite3*>(db));
        // SQLite sets its own automatic checkpoint as the WAL hook once the extensions of a connection have run,
        // and again at every "PRAGMA wal_autocheckpoint": the hook is taken back here, within the transaction
        // whose commit it waits for.
        sqlite3_wal_hook(static_cast<sqlite3*>(db), onWal, nullptr);
    }
}

// Counts a commit of db that changed the table, when it is counted at this moment; true at the armed one.
bool reached(sqlite3* db, CommitKill::When moment) {
    Armed& a = armed();
    std::lock_guard lock(a.mutex);
    if (!a.active || !a.touched.count(db)) {
        return false;
    }
    if (moment == CommitKill::When::after || a.when == CommitKill::When::after) {
        // Before the commit, an "after" point waits for the log; after it, the transaction is over.
        if (moment == CommitKill::When::before) {
            return false;
        }
        a.touched.erase(db);
        if (a.when == CommitKill::When::before) {
            return false;
        }
    }
    return ++a.seen == a.nth;
}

int onCommit(void* db) {
    if (reached(static_cast<sqlite3*>(db), CommitKill::When::before)) {
        die();
    }
    return 0;
}

void onRollback(void* db) {
    Armed& a = armed();
    std::lock_guard lock(a.mutex);
    a.touched.erase(static_cast<sqlite3*>(db));
}

// After the commit: the write-ahead log holds the transaction. The hook replaces SQLite's own automatic checkpoint,
// which it does again here as SQLite would (every 1000 pages of log).
int onWal(void*, sqlite3* db, const char* name, int pages) {
    if (reached(db, CommitKill::When::after)) {
        die();
    }
    if (pages >= 1000) {
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    return SQLITE_OK;
}

int watch(sqlite3* db, const char**, const struct sqlite3_api_routines*) {
    sqlite3_update_hook(db, onUpdate, db);
    sqlite3_commit_hook(db, onCommit, db);
    sqlite3_rollback_hook(db, onRollback, db);
    sqlite3_wal_hook(db, onWal, nullptr);
    return SQLITE_OK;
}

}  // namespace

void CommitKill::install() {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(watch));
}

void CommitKill::arm(std::string table, int nth, When when) {
    Armed& a = armed();
    std::lock_guard lock(a.mutex);
    a.table = std::move(table);
    a.nth = nth;
    a.when = when;
    a.seen = 0;
    a.touched.clear();
    a.active = nth > 0;
}

bool CommitKill::armedStill() {
    Armed& a = armed();
    std::lock_guard lock(a.mutex);
    return a.active;
}

void CommitKill::disarm() {
    Armed& a = armed();
    std::lock_guard lock(a.mutex);
    a.active = false;
    a.touched.clear();
}

}  // namespace corvel::sim
