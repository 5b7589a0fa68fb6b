#include "core/PictureLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <system_error>

namespace vellumor::PictureLibrary {

namespace {

using EntryPoint = const Functions* (*)();

const Functions* load() {
    // Tests and benchmarks have the library linked in.
    if (auto* linked = reinterpret_cast<EntryPoint>(::dlsym(RTLD_DEFAULT, entryPoint))) return linked();
    ::dlerror();  // that lookup's failure is not the one to report
    const auto place = folder();
    const auto path = place.empty() ? place : place / fileName;
    void* library = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* entry = library ? reinterpret_cast<EntryPoint>(::dlsym(library, entryPoint)) : nullptr;
    if (!entry) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "vellumor: pictures cannot be read, the picture library did not load: %s\n",
                     why ? why : "the program's own path is unknown");
        return nullptr;
    }
    return entry();
}

}  // namespace

// At VELLUMOR_PICTURE_LIBRARY_DIR from the folder of the program: a path of our own, never
// one searched through the environment.
std::filesystem::path folder() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return program.parent_path() / VELLUMOR_PICTURE_LIBRARY_DIR;
}

const Functions* functions() {
    static const Functions* const loaded = load();
    return loaded;
}

}  // namespace vellumor::PictureLibrary
