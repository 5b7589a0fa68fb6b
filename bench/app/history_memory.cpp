// Where a long history's memory goes once loaded: the heap bytes the list of entries and
// the search index hold, per entry. history_memory FOLDER (a folder history_generator filled)
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/HistoryEngine.h"
#include "core/Search.h"

namespace {
// The anonymous memory the process holds (what the allocator has in use and has not given
// back), after it gave back what it could.
std::size_t heapInUse() {
    malloc_trim(0);
    std::ifstream rollup("/proc/self/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.starts_with("Anonymous:")) return std::stoull(line.substr(10)) * 1024;
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    using namespace vellumor;
    if (argc != 2) {
        std::fputs("usage: history_memory FOLDER\n", stderr);
        return 2;
    }
    const std::size_t before = heapInUse();
    HistoryEngine engine{Store(argv[1])};
    const std::size_t loaded = heapInUse();
    SearchIndex index(engine.history().items);
    const std::size_t indexed = heapInUse();
    const double count = static_cast<double>(engine.history().count());
    std::size_t texts = 0;
    for (const ClipItem& item : engine.history().items) texts += item.text.size();
    std::printf("entries %.0f, sizeof(ClipItem) %zu, text bytes %.0f per entry\n", count, sizeof(ClipItem),
                texts / count);
    std::size_t same = 0, sameBytes = 0, files = 0, images = 0, long_ = 0, longBytes = 0;
    for (const ClipItem& item : engine.history().items) {
        if (item.kind == ClipKind::file) ++files;
        if (item.kind == ClipKind::image) ++images;
        if (item.text.size() >= 1000) ++long_, longBytes += item.text.size();
        if ((item.kind == ClipKind::text || item.kind == ClipKind::link) && SearchIndex::fold(item.text) == item.text)
            ++same, sameBytes += item.text.size();
    }
    std::printf("folded as written: %zu entries, %zu bytes; files %zu, pictures %zu, long texts %zu (%zu bytes)\n",
                same, sameBytes, files, images, long_, longBytes);
    std::printf("history  %8.1f MiB  %6.0f bytes per entry\n", (loaded - before) / 1048576.0, (loaded - before) / count);
    std::printf("index    %8.1f MiB  %6.0f bytes per entry\n", (indexed - loaded) / 1048576.0,
                (indexed - loaded) / count);
    return 0;
}
