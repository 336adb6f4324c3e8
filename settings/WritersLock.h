#pragma once
#include <string>
#include <sys/stat.h>
#include <vector>

#include "settings/FileHandles.h"

// Writers of one settings file take turns through lock files beside it, ".<name>.lock",
// ".<name>.lock2" and on. Any user who may write the folder could leave a file at such a
// name, or hold one, so no single name decides: the lock is a majority of three members,
// the first three names that are missing or hold a file as writers make it (write-only,
// for exactly the writers the folder admits). Every writer sees the same three, so two
// majorities always share a file and cannot both be held; a name that holds anything
// else is passed over at once, and one member held by somebody else still leaves two.
// Readers take no part: they cannot open these files at all.
namespace settings {

class WritersLock {
public:
    WritersLock(int folder, const std::string& fileName, const struct stat& folderStat);
    ~WritersLock();
    WritersLock(const WritersLock&) = delete;
    WritersLock& operator=(const WritersLock&) = delete;
    bool held() const { return !members_.empty(); }

    // The name of member-candidate i (from 0).
    static std::string NameOf(const std::string& fileName, int i);

    struct Member {
        std::string name;
        Fd fd;
        struct stat st {};
    };

private:
    int folder_;
    std::vector<Member> members_;
};

}  // namespace settings
