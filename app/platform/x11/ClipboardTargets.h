// How the X11 clipboard's targets (MIME types and atoms) translate to type identifiers.
// Pure functions: no X11 here, so the table can be checked without a display.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/Pasteboard.h"

namespace vellumor::platform::ClipboardTargets {

// More targets than this are not looked at: applications offer a few dozen at most, and
// each costs a lookup.
inline constexpr std::size_t maxTargets = 256;

// Nothing on a clipboard is worth more than this; a larger transfer is abandoned.
inline constexpr std::size_t largestValue = 64u * 1024 * 1024;

// Reads one target's bytes; none when it cannot.
using TargetReader = std::function<std::optional<Bytes>(const std::string& target)>;

// The type identifiers for the offered targets, in the owner's order, each once.
// Housekeeping targets are dropped; a target without a translation keeps its own name.
// Only the first `maxTargets` targets are looked at.
// Two translations depend on content, which `read` is asked for: a password manager's
// hint counts as concealed only when it says "secret", and a URI list gives files only
// when it holds "file://" URIs.
std::vector<std::string> typesForTargets(const std::vector<std::string>& targets,
                                         const TargetReader& read);

// Of the offered targets, those that hold a type, best first.
std::vector<std::string> offeredTargetsForType(const std::string& type,
                                               const std::vector<std::string>& offered);

// A target's bytes as UTF-8 text (STRING is Latin-1; the rest is taken as UTF-8).
std::string textFromTarget(const std::string& target, const Bytes& bytes);

// The "file://" URLs in a URI list or a file manager's copied-files list.
std::vector<std::string> fileURLsFromTarget(const std::string& target, const Bytes& bytes);

// Reading through the offered targets, as every desktop's clipboard does: the first of a
// type's targets (best first) that can be read gives the value.
std::optional<std::pair<std::string, Bytes>> readType(const std::string& type, const std::vector<std::string>& offered,
                                                      const TargetReader& read);
std::optional<std::string> readText(const std::string& type, const std::vector<std::string>& offered,
                                    const TargetReader& read);
// The copied files, from the first target that lists any.
std::vector<std::string> readFileURLs(const std::vector<std::string>& offered, const TargetReader& read);

// What to offer for a write: targets with their bytes, in order, each target once.
std::vector<PasteboardItem> targetsForWrite(const std::vector<PasteboardItem>& items);

}  // namespace vellumor::platform::ClipboardTargets
