// Arbitrary entries and queries through folding and ranking. The input is split at
// 0x1e bytes: the first piece is the query, each further piece an entry whose first
// byte picks its kind and whether it has a source application.
#include "core/Search.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace vellumor;

namespace {

std::vector<std::string_view> split(std::string_view input) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t end; (end = input.find('\x1e', start)) != std::string_view::npos; start = end + 1)
        pieces.push_back(input.substr(start, end - start));
    pieces.push_back(input.substr(start));
    return pieces;
}

ClipItem makeItem(std::string_view piece, std::size_t index) {
    unsigned char flags = piece.empty() ? 0 : static_cast<unsigned char>(piece.front());
    ClipItem item;
    item.id.bytes[0] = static_cast<std::uint8_t>(index);
    item.id.bytes[1] = static_cast<std::uint8_t>(index >> 8);
    item.kind = allClipKinds[flags % allClipKinds.size()];
    item.text = std::string(piece.substr(piece.empty() ? 0 : 1));
    if (item.kind == ClipKind::file) item.filePaths = {item.text};
    if (flags & 0x10) item.sourceAppName = item.text.substr(0, 12);
    item.isPinned = flags & 0x20;
    item.contentHash = "t:" + std::to_string(index);
    return item;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string_view> pieces = split({reinterpret_cast<const char*>(data), size});
    std::vector<ClipItem> items;
    for (std::size_t i = 1; i < pieces.size() && i < 64; ++i) items.push_back(makeItem(pieces[i], i));

    (void)SearchIndex::fold(pieces[0]);
    SearchIndex index(items);
    for (ClipFilter filter : allClipFilters) {
        std::vector<std::size_t> ranked = index.rankedPositions(pieces[0], filter, items);
        for (std::size_t position : ranked) {
            if (position >= items.size() || !matches(filter, items[position])) __builtin_trap();
        }
        std::sort(ranked.begin(), ranked.end());
        if (std::adjacent_find(ranked.begin(), ranked.end()) != ranked.end()) __builtin_trap();
    }
    // Updating with a changed list reuses entries and must rank the same as a fresh index.
    std::vector<ClipItem> shorter(items.begin(), items.begin() + items.size() / 2);
    index.update(shorter);
    if (index.rankedPositions(pieces[0], ClipFilter::all, shorter) !=
        SearchIndex(shorter).rankedPositions(pieces[0], ClipFilter::all, shorter))
        __builtin_trap();
    return 0;
}
