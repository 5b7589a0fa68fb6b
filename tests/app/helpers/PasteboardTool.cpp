// vellumor-pasteboard: writes and reads a named private clipboard from the command line,
// for tests and for trying the application by hand without touching the desktop's
// clipboard (start it with VELLUMOR_PASTEBOARD set to the same name).
//
//   vellumor-pasteboard [--name NAME] write [-t TYPE TEXT | -f TYPE FILE | -e TYPE]...
//   vellumor-pasteboard [--name NAME] read TYPE      the bytes, on standard output
//   vellumor-pasteboard [--name NAME] types | count | clear
//
// NAME defaults to $VELLUMOR_PASTEBOARD. Exit status: 0 done, 1 no such type, 2 misuse
// or failure.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "app/platform/headless/FilePasteboard.h"

using vellumor::platform::Bytes;
using vellumor::platform::FilePasteboard;
using vellumor::platform::PasteboardItem;

namespace {

int usage() {
    std::fputs("usage: vellumor-pasteboard [--name NAME] write [-t TYPE TEXT | -f TYPE FILE | -e TYPE]...\n"
               "       vellumor-pasteboard [--name NAME] read TYPE | types | count | clear\n",
               stderr);
    return 2;
}

int write(FilePasteboard& pasteboard, const std::vector<std::string>& arguments) {
    std::vector<PasteboardItem> items;
    for (std::size_t i = 0; i < arguments.size();) {
        const std::string& flag = arguments[i];
        if (flag == "-e" && i + 1 < arguments.size()) {
            items.push_back({arguments[i + 1], {}});
            i += 2;
        } else if (flag == "-t" && i + 2 < arguments.size()) {
            const std::string& text = arguments[i + 2];
            items.push_back({arguments[i + 1], Bytes(text.begin(), text.end())});
            i += 3;
        } else if (flag == "-f" && i + 2 < arguments.size()) {
            std::ifstream in(arguments[i + 2], std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "vellumor-pasteboard: cannot read %s\n", arguments[i + 2].c_str());
                return 2;
            }
            items.push_back({arguments[i + 1], Bytes(std::istreambuf_iterator<char>(in), {})});
            i += 3;
        } else {
            return usage();
        }
    }
    pasteboard.write(items);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const char* fromEnvironment = std::getenv("VELLUMOR_PASTEBOARD");
    std::string name = fromEnvironment ? fromEnvironment : "";
    if (arguments.size() >= 2 && arguments[0] == "--name") {
        name = arguments[1];
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    if (name.empty() || arguments.empty()) return usage();
    try {
        FilePasteboard pasteboard = FilePasteboard::named(name);
        const std::string command = arguments[0];
        const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
        if (command == "write") return write(pasteboard, rest);
        if (command == "clear" && rest.empty()) {
            pasteboard.clear();
            return 0;
        }
        if (command == "count" && rest.empty()) {
            std::printf("%lld\n", static_cast<long long>(pasteboard.changeCount()));
            return 0;
        }
        if (command == "types" && rest.empty()) {
            for (const auto& type : pasteboard.types()) std::printf("%s\n", type.c_str());
            return 0;
        }
        if (command == "read" && rest.size() == 1) {
            auto bytes = pasteboard.data(rest[0]);
            if (!bytes) return 1;
            std::fwrite(bytes->data(), 1, bytes->size(), stdout);
            return 0;
        }
        return usage();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "vellumor-pasteboard: %s\n", error.what());
        return 2;
    }
}
