// A plug-in library loaded by path, and its entry function.
#pragma once

#include <memory>
#include <string>

#include "frame/aeffect.h"

namespace envhost {

using PluginEntryProc = AEffect*(VSTCALL*)(audioMasterCallback);

class PluginLibrary {
public:
    // Loads the library and finds its entry: `VSTPluginMain` if it has one, else `main`, the
    // order Linux hosts use. Gives null and a reason in `error` on failure.
    static std::unique_ptr<PluginLibrary> open(const std::string& path, std::string* error);

    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    PluginEntryProc entry() const { return entry_; }
    const std::string& path() const { return path_; }

    // The address of an exported symbol, or null.
    void* symbol(const char* name) const;

private:
    PluginLibrary(void* handle, PluginEntryProc entry, std::string path);

    void* handle_;
    PluginEntryProc entry_;
    std::string path_;
};

}  // namespace envhost
