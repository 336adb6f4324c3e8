#pragma once
#include <string>

namespace platform {

// A Windows drive path such as "C:\windows\cursor.cur". On Windows it stands as it
// is; elsewhere it lies under the program directory: <ProgramDir>/C/windows/cursor.cur,
// each component matched regardless of case, as Windows matches names.
// A folder is listed only where the spelling asked for is missing, and what a listing
// found is kept while the folder stays unchanged, so a large folder is not listed again
// at every pointer movement.
std::string ResolveDrivePath(const std::string& windowsPath);

// How many folder listings resolving has made so far.
long DrivePathListingsForTesting();

}  // namespace platform
