#pragma once
#include <string>

// Where a downloaded installer lives from its download to its start. The program folder
// may be writable by other users, so the download goes into a directory of the user's
// own instead, as a file without a name that nobody else can open, let alone change; its
// writer is closed before it is verified, and the descriptor verified is the one started.
namespace about {

inline constexpr char kPrivateDirName[] = "drovix-update";

// The user's own directory for downloads: "drovix-update" under $XDG_RUNTIME_DIR, else
// under the user's cache directory ($XDG_CACHE_HOME, else ~/.cache), made 0700 when new.
// Only a real directory owned by this user, that others cannot enter and whose files
// may run, is used; an O_RDONLY descriptor to it, or -1 when none is usable.
int OpenPrivateDownloadDir();

class InstallerFile {
public:
    // A new nameless file in the private directory; throws Failure when there is none.
    InstallerFile();
    ~InstallerFile();
    InstallerFile(const InstallerFile&) = delete;
    InstallerFile& operator=(const InstallerFile&) = delete;

    // Valid until Seal().
    int WriteFd() const { return writeFd_; }
    // Makes the file executable and keeps only a read-only descriptor to it, so no
    // writer is left and what is read from now on stays what it is. Throws Failure.
    void Seal();
    // The read-only descriptor, after Seal().
    int ReadFd() const { return readFd_; }

private:
    int writeFd_ = -1;
    int readFd_ = -1;
};

// Leaves a copy of the sealed file as "DrovixInstal.exe" in programDir (ending with its
// separator), through a temporary file renamed into place, mode 0644. Best effort, for
// users who look for it there: nothing ever starts it. False when it could not be left.
bool LeaveCopyBesideProgram(int readFd, const std::string& programDir);

// Removes this user's temporary files of an interrupted copy ("DrovixInstal.exe.XXXXXX")
// from programDir; an empty programDir is no folder at all.
void RemoveStaleCopies(const std::string& programDir);

}  // namespace about
