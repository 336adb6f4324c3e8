#pragma once
#include <string>

namespace platform {

// Directory of the running program file, ending with its separator, as bytes (a
// folder name need not be valid text). Empty when the program's own path cannot be
// had: callers must then treat the folder as unknown and neither read nor write
// anything relative to it, since "" + name would land in the current directory.
std::string ProgramDir();

// Tests place the program elsewhere (settings file, installer, cursor folder).
// An empty path restores the real one.
void SetProgramDirForTesting(const std::string& dirWithSeparator);

}  // namespace platform
