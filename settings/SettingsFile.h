#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// The settings file as a file that every user of a shared program folder may read,
// replace or tamper with. Folder and name are bytes, taken as they stand.
//
// Transactions are serialised by the writers' lock (settings/WritersLock.h), which no
// file left beside the settings file can hold up. Readers take no part in it: a replaced
// file is whole at every moment, and the rare rewrite in place is fenced by a short
// record lock on the file.
namespace settings {

// Larger files are not settings files: they read as missing and are never replaced.
constexpr std::size_t kMaxFileBytes = std::size_t(1) << 20;

// The bytes of a regular file of at most kMaxFileBytes, read under a shared lock; nullopt
// for a missing file, a link, a FIFO, a device, a directory, a larger or unreadable
// file, or an empty folder path. Never blocks on what stands at the name.
std::optional<std::string> ReadFile(const std::string& folder, const std::string& name);

// One transaction under the writers' lock: `change` gets the current bytes ("" when
// there is no file) and returns the new ones, or nullopt to refuse. The new bytes go
// to a fresh file in the folder that is written, synced and renamed over the name; where
// the folder forbids that (another user's file in a sticky folder), the file is
// rewritten in place, its room reserved before any old byte changes.
// False on any failure, and then the file is exactly as it was. A link, a non-regular
// or oversized file, or one the user may not write, is never replaced. A new file gets
// the group and other permissions the folder gives; a replaced one keeps its mode,
// owner group and (for root) owner.
bool UpdateFile(const std::string& folder, const std::string& name,
                const std::function<std::optional<std::string>(const std::string&)>& change);

}  // namespace settings
