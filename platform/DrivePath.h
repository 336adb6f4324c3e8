#pragma once
#include <string>

namespace platform {

// A Windows drive path such as "C:\windows\cursor.cur". On Windows it stands as it
// is; elsewhere it lies under the program directory: <ProgramDir>/C/windows/cursor.cur,
// each component matched regardless of case, as Windows matches names.
std::string ResolveDrivePath(const std::string& windowsPath);

}  // namespace platform
