// Vellumor: a clipboard history in the tray of an X11 or Wayland desktop.
//
// The program's own file answers the commands that ask the running copy (`vellumor list`,
// `get`...) and nothing else: a launcher's pipeline then starts a process that maps no
// Qt and no desktop library. Everything else is the application, a library beside the
// picture library, loaded here.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/CommandClient.h"
#include "app/shell/HistoryCommand.h"

namespace {

// Where it is built and installed, relative to the program's folder.
std::filesystem::path applicationLibrary() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return program.parent_path() / VELLUMOR_APPLICATION_LIBRARY_DIR / "libvellumor-application.so";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vellumor;
    if (argc > 1 && HistoryCommand::isCommand(argv[1]))
        return CommandClient::run(std::vector<std::string>(argv + 1, argv + argc), CommandClient::defaultSocket());

    const std::filesystem::path path = applicationLibrary();
    void* library = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    using Main = int (*)(int, char**);
    const auto run = library ? reinterpret_cast<Main>(::dlsym(library, "vellumorApplicationMain")) : nullptr;
    if (!run) {
        const char* why = library ? "its application library is not whole"
                          : path.empty() ? "it cannot tell where it is installed" : ::dlerror();
        std::fprintf(stderr, "Vellumor cannot start: %s\n", why);
        return 1;
    }
    // Never unloaded: its objects live until the process ends.
    return run(argc, argv);
}
