// The library's entry notification on Windows: loading, unloading and every thread's start and
// end. The library keeps no state of its own there: it answers success and creates nothing.
// Instances come only from `main` and end only through effClose.
#include <windows.h>

// Loader lock held, any thread that the host starts or ends.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
