#pragma once
#include <string>

namespace platform {

// Directory of the running program file, ending with its separator.
std::string ProgramDir();

// Tests place the program elsewhere (settings file, installer, cursor folder).
// An empty path restores the real one.
void SetProgramDirForTesting(const std::string& dirWithSeparator);

}  // namespace platform
