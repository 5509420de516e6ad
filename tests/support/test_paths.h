// Where the tests find the built plug-in and their data files.
//
// A relative path names a file beside the running test program, not in the current directory:
// the Windows build's tests run under wine, where the build tree's Unix paths are no Windows paths,
// and a path relative to the program holds wherever the build tree is seen from.
#pragma once

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifndef ENVFILTER_PLUGIN_PATH
#error "ENVFILTER_PLUGIN_PATH must name the built plug-in library"
#endif

namespace envtest {

inline bool isAbsolutePath(const std::string& path) {
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
        return true;
    }
    return path.size() >= 2 && path[1] == ':';  // a drive letter
}

// The folder of the running test program, ending with a separator.
inline std::string testProgramFolder() {
    char buffer[4096] = {};
#if defined(_WIN32)
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer - 1);
#else
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
#endif
    const std::string program(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    const std::string::size_type separator = program.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : program.substr(0, separator + 1);
}

inline std::string besideTestProgram(const std::string& path) {
    return isAbsolutePath(path) ? path : testProgramFolder() + path;
}

// The built plug-in library.
inline std::string pluginPath() { return besideTestProgram(ENVFILTER_PLUGIN_PATH); }

}  // namespace envtest
