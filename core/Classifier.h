// What was on the clipboard at one change, which kind of entry it becomes, links and
// their labels, and the content hashes that recognise a copy already in the history.
#pragma once

#include "core/Models.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellumor {

// What the clipboard held at one change. Filled by the clipboard monitor, then only read.
struct ClipboardSnapshot {
    std::vector<std::string> types;  // type identifiers in the order the clipboard reported them
    std::optional<std::string> string;
    std::optional<std::vector<std::uint8_t>> rtf;
    std::optional<std::vector<std::uint8_t>> html;
    std::vector<std::string> fileURLs;  // URLs as written, e.g. "file:///home/ann/a.txt"
    std::optional<std::vector<std::uint8_t>> imageData;
    std::optional<std::string> sourceBundleID;
    std::optional<std::string> sourceAppName;

    friend bool operator==(const ClipboardSnapshot&, const ClipboardSnapshot&) = default;
};

namespace FileURL {
// Whether the URL's scheme is "file" (in any case).
bool isFileURL(std::string_view url);
// The file-system path of a file URL: its path part, percent-decoded, the host ignored.
// None for a URL that is not a file URL, and for one whose path is empty or holds a NUL.
std::optional<std::string> filePath(std::string_view url);
// The "file://" URL of an absolute path: every byte outside the unreserved characters and
// "/" is percent-encoded, so spaces, "#" and non-ASCII names survive; filePath reverses it.
std::string fromPath(std::string_view path);
}  // namespace FileURL

namespace Classifier {
// The kind of entry the snapshot becomes; none when it holds nothing that can be recorded.
// Files win over text, and text wins over a picture that came with it.
std::optional<ClipKind> kind(const ClipboardSnapshot& snapshot);
}  // namespace Classifier

namespace LinkDetector {
// Link schemes, compared in lower case.
inline constexpr std::array<std::string_view, 4> schemes{"http", "https", "ftp", "mailto"};
// The longest link, in characters, after trimming.
inline constexpr std::size_t maxCharacters = 4096;

// Whether the text, as a whole and trimmed, is one link.
bool isLink(std::string_view text);
// The label shown for a link: the host without a leading "www.", or what follows
// "mailto:"; none when the text yields neither.
std::optional<std::string> displayHost(std::string_view text);
}  // namespace LinkDetector

// Content hashes: a kind prefix and the 64 lower-case hex digits of a SHA-256 digest.
namespace ContentHash {
// "t:" and the digest of the text's bytes as they are (text and link entries).
std::string text(std::string_view text);
// "f:" and the digest of the paths joined with line feeds. A path may itself hold a line
// feed, which would make that join ambiguous; such lists are hashed in a length-prefixed
// form that no list of real paths can produce (it begins with a NUL byte).
std::string files(const std::vector<std::string>& paths);
// "i:" and the digest of the picture's bytes.
std::string image(std::span<const std::uint8_t> bytes);
}  // namespace ContentHash

}  // namespace vellumor
