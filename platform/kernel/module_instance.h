#pragma once
// The program's module instance handle: the number a dialog record carries to say whose
// resources it may load. This platform loads no resources by handle, so the program's own
// handle is a fixed nonzero number and there is no other module. Any thread.

#include <cstdint>

using HINSTANCE = uintptr_t;

// The program's own instance handle.
constexpr HINSTANCE kProgramInstance = 0x00400000;

// The handle of a loaded module: the program's own for a null name, 0 for any other name.
HINSTANCE GetModuleHandleA(const char* moduleName);

namespace brisola::kernel {

// The instance handle of the running program (the forms run time's App.hInstance).
inline HINSTANCE programInstance() { return GetModuleHandleA(nullptr); }

}  // namespace brisola::kernel
