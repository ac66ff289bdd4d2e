#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace corvel {

// A failure of the local database (open, statement, transaction, file check).
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // code: SQLite's (extended) result code, when the failure came from SQLite.
    DbError(const std::string& message, int code) : std::runtime_error(message), m_code(code) {}

    // SQLite's result code, 0 when the failure did not come with one.
    int code() const { return m_code; }
    // The primary result code (SQLITE_CORRUPT, SQLITE_FULL...) without its extended part.
    int primaryCode() const { return m_code & 0xFF; }
    // SQLITE_FULL: the disk is full.
    static constexpr int kDiskFull = 13;
    // SQLITE_CORRUPT: a page of the file is damaged.
    static constexpr int kCorrupt = 11;
    // SQLITE_NOTADB: the file is no database at all, or its header is damaged.
    static constexpr int kNotADatabase = 26;

    // The file itself is damaged (SQLite found a bad page, or no database at all), as opposed to a failure of the
    // machine (a full disk, a read error) or of a statement.
    bool isDamage() const { return primaryCode() == kCorrupt || primaryCode() == kNotADatabase; }
    // The same for any error: false for anything that is not a DbError, and for none.
    static bool isDamage(const std::exception_ptr& error) {
        if (!error) {
            return false;
        }
        try {
            std::rethrow_exception(error);
        } catch (const DbError& e) {
            return e.isDamage();
        } catch (...) {
            return false;
        }
    }

private:
    int m_code = 0;
};

}  // namespace corvel
