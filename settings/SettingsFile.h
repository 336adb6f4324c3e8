#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// The settings file as a file that every user of a shared program folder may read,
// replace or tamper with. Folder and name are bytes, taken as they stand.
//
// Transactions are serialised by an advisory lock on the folder itself: every user
// who can read the folder can lock it, it needs no extra file that another user could
// delete or swap for a link, and unlike a lock on the file it is not lost when the
// file is replaced by a rename.
namespace settings {

// Larger files are not settings files: they read as missing and are never replaced.
constexpr std::size_t kMaxFileBytes = std::size_t(1) << 20;

// The bytes of a regular file of at most kMaxFileBytes, read under a shared lock; nullopt
// for a missing file, a link, a FIFO, a device, a directory, a larger or unreadable
// file, or an empty folder path. Never blocks on what stands at the name.
std::optional<std::string> ReadFile(const std::string& folder, const std::string& name);

// One transaction under the exclusive lock: `change` gets the current bytes ("" when
// there is no file) and returns the new ones, or nullopt to refuse. The new bytes go
// to a fresh file in the folder that is written, synced and renamed over the name.
// False on any failure, and then the file is exactly as it was. A link, a non-regular
// or oversized file, or one the user may not write, is never replaced. A new file gets
// the group and other permissions the folder gives; a replaced one keeps its mode,
// owner group and (for root) owner.
bool UpdateFile(const std::string& folder, const std::string& name,
                const std::function<std::optional<std::string>(const std::string&)>& change);

}  // namespace settings
