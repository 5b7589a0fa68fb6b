// Arbitrary bytes as the history document, through the whole load path: the file is
// read, decoded, normalised, backed up or set aside. Whatever the bytes, loading gives a
// history; one that was read must have no two entries with the same content and must
// write and read back unchanged. Reading the bytes in pieces gives what reading them
// whole gives, or leaves them to that.
#include "core/Store.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

using namespace vellumor;
namespace fs = std::filesystem;

namespace {

fs::path scratchFolder() {
    // A memory-backed folder keeps the per-run writes and syncs cheap.
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path folder = base / ("vellumor-fuzz-history-" + std::to_string(getpid()));
    fs::create_directories(folder);
    static const fs::path removedAtExit = folder;
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(removedAtExit, ignored);
    });
    return folder;
}

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path folder = scratchFolder();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    Store store(folder);
    std::ofstream(store.historyURL(), std::ios::binary).write(reinterpret_cast<const char*>(data), size);

    // Reading in pieces gives what reading the document whole gives, or leaves it to that.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    const std::size_t pieceBytes = size == 0 ? 1 : 1 + data[0] % 64;
    const std::optional<History> inPieces = decodeHistoryInPieces(
        [&](char* into, std::size_t room) {
            const std::size_t count = std::min({room, pieceBytes, size - at});
            std::memcpy(into, bytes.data() + at, count);
            at += count;
            return count;
        },
        size);
    if (inPieces) check(*inPieces == Store::makeDecoder().decode<History>(bytes));  // a throw fails the run too

    Store::LoadResult result = store.loadHistory();
    if (result.movedCorruptFileTo) {
        check(result.history.items.empty());
        check(!fs::exists(store.historyURL()));
        return 0;
    }
    std::set<std::string> hashes;
    for (const ClipItem& item : result.history.items) check(hashes.insert(item.contentHash.string()).second);
    History again = Store::makeDecoder().decode<History>(Store::encode(result.history));
    check(again == result.history);
    return 0;
}
