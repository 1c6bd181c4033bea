// The add-on's Node-API functions are bound lazily to "node.exe" (a
// delay-load import library), and this hook answers that name with the
// executable the add-on was loaded into, whatever its file is called: a
// renamed node.exe, or another program that hosts Node-API. Bound
// directly, Windows would look for a file called node.exe instead, and fail,
// or load a second copy of one found on the search path. The add-on's link
// asks for this file by the hook's name; nothing calls it directly.
#include <windows.h>
// After windows.h, which defines the types it uses.
#include <delayimp.h>
#include <string.h>

namespace {

FARPROC WINAPI hostForNodeExe(unsigned event, PDelayLoadInfo info) {
  if (event != dliNotePreLoadLibrary || _stricmp(info->szDll, "node.exe") != 0) return nullptr;
  return reinterpret_cast<FARPROC>(GetModuleHandleW(nullptr));
}

}  // namespace

// Read by the C runtime's delay-load helper (declared extern "C" by
// delayimp.h); replaces its empty default.
PfnDliHook __pfnDliNotifyHook2 = hostForNodeExe;
