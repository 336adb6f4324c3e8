#pragma once
// The program's own shared modules (libdrovix-*.so), loaded when first needed so that
// the libraries they bring cost nothing at start.

namespace platform {

// dlopen of the module `file` beside the running program, where the program is
// installed: opened once and checked through that one descriptor (a regular file of the
// program's owner or root that nobody else may write); failing that, by its name through
// the library search path. Null when neither loads.
void* LoadProgramModule(const char* file);

}  // namespace platform
