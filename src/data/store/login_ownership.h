#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace corvel {

class SqliteConnection;

// Whose login numbers a database file keeps. The server gives each workstation its own login number in a session,
// and a workstation numbers its sales offline only under its own: a backup of another workstation carries that
// workstation's numbers, which it may still be using, and selling under them would give its receipt numbers twice.
//
// The file names the workstation whose login numbers ("login_number.<session>") it saves, under "workstation.id".
// The login numbers it holds traces of (sales, sequences) that are another's are listed by session under
// "logins_of_others.<session>", so that no repair ever takes one of them for this workstation's.
class LoginOwnership {
public:
    static constexpr const char* kOwnerKey = "workstation.id";
    static constexpr const char* kOthersPrefix = "logins_of_others.";
    static constexpr const char* kLoginPrefix = "login_number.";

    // Session -> login numbers.
    using Logins = std::map<int64_t, std::set<int64_t>>;

    static std::string othersKey(int64_t session);
    // The workstation the file names; none when it names none (a file made before files named theirs).
    static std::optional<std::string> owner(SqliteConnection& c);
    // The login numbers saved as the file's owner's, by session.
    static std::map<int64_t, int64_t> saved(SqliteConnection& c);
    // The login numbers the file lists as another workstation's.
    static Logins others(SqliteConnection& c);
    static std::set<int64_t> othersOf(SqliteConnection& c, int64_t session);
    // Every login number the file holds a trace of: its sales (their references, else their payloads), its
    // sequences, its saved login numbers and its lists of others'. A part that cannot be read is left out and
    // named in problem.
    static Logins traces(SqliteConnection& c, std::string& problem);
    // Replaces the file's lists of others' login numbers.
    static void writeOthers(SqliteConnection& c, const Logins& others);

    enum class Claim {
        ours,     // the file named this workstation already
        named,    // it named none and is this workstation's own (the live file of an earlier version)
        disowned  // it was another's, or its owner is unknown: its login numbers are listed as others'
    };
    // Makes the file this workstation's: the login numbers of a file that is not its own become others' (and its
    // saved login numbers go), so that none is ever numbered under here. unnamedIsOurs: a file that names no
    // workstation is this one's (the live database, never a restored one). Runs in one transaction.
    static Claim claim(SqliteConnection& c, const std::string& identity, bool unnamedIsOurs);
};

}  // namespace corvel
