// A plug-in library loaded by path, and its entry function.
#include "host/plugin_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace envhost {

namespace {

#if defined(_WIN32)
void* loadLibrary(const std::string& path, std::string* error) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr && error != nullptr) {
        *error = "cannot load " + path + " (Windows error " + std::to_string(GetLastError()) + ")";
    }
    return reinterpret_cast<void*>(module);
}
void* findSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* loadLibrary(const std::string& path, std::string* error) {
    // A bare file name would make dlopen search the library path instead of loading that file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves every undefined function while loading, so a missing one fails here with a
    // reason, not at its first call. RTLD_LOCAL keeps this library's exports from satisfying
    // symbols in libraries loaded later.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr && error != nullptr) {
        // dlerror clears its message as it returns it, so it is called once and the pointer kept
        // for both the test and the copy.
        const char* reason = dlerror();
        *error = reason != nullptr ? reason : "cannot load " + path;
    }
    return handle;
}
void* findSymbol(void* handle, const char* name) { return dlsym(handle, name); }
void closeLibrary(void* handle) { dlclose(handle); }
#endif

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::open(const std::string& path, std::string* error) {
    void* handle = loadLibrary(path, error);
    if (handle == nullptr) {
        // loadLibrary has already put the reason in `error`.
        return nullptr;
    }
    void* entry = findSymbol(handle, "VSTPluginMain");
    if (entry == nullptr) {
        entry = findSymbol(handle, "main");
    }
    if (entry == nullptr) {
        if (error != nullptr) {
            *error = path + " exports neither VSTPluginMain nor main: not a plug-in";
        }
        // No PluginLibrary owns the handle yet, so no destructor would release it on this path.
        closeLibrary(handle);
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it. From here the object owns
    // the handle.
    return std::unique_ptr<PluginLibrary>(
        new PluginLibrary(handle, reinterpret_cast<PluginEntryProc>(entry), path));
}

PluginLibrary::PluginLibrary(void* handle, PluginEntryProc entry, std::string path)
    : handle_(handle), entry_(entry), path_(std::move(path)) {}

// open() passes on only a non-null handle, and copying is deleted, so each successful load is
// released once. Addresses from entry() and symbol() must not be used after this.
PluginLibrary::~PluginLibrary() { closeLibrary(handle_); }

void* PluginLibrary::symbol(const char* name) const { return findSymbol(handle_, name); }

}  // namespace envhost
