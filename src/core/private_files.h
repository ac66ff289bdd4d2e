#pragma once

#include <string>

namespace corvel {

// The workstation's own files hold customers, sales and PIN and password hashes: only the account that runs the
// program may read them. Folders are made 0700 and files 0600; a path that does not exist is left alone.
class PrivateFiles {
public:
    // Creates the folder and its parents when missing, then limits the folder itself to its owner. False when the
    // folder cannot be made or limited.
    static bool makeFolder(const std::string& path);
    // Limits an existing file to its owner; false when it exists and cannot be limited.
    static bool restrictFile(const std::string& path);
    // Creates an empty file readable by its owner only, unless it exists already; false on failure. Files that
    // other code then fills (SQLite, a log) keep the mode they were created with.
    static bool createFile(const std::string& path);
};

}  // namespace corvel
