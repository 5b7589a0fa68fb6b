/*
 * Answers every question about the clipboard's content from two things the subclass supplies: the
 * list of offered targets and a way to read one of them. Both go to ClipboardTargets anew at each
 * call, and no result is kept here.
 */
#include "app/platform/TargetedPasteboard.h"

#include "app/platform/x11/ClipboardTargets.h"

namespace vellumor::platform {

std::function<std::optional<Bytes>(const std::string&)> TargetedPasteboard::reader() {
    // The callback holds a bare this, so it must not outlive the object.
    return [this](const std::string& target) { return readTarget(target); };
}

std::vector<std::string> TargetedPasteboard::types() {
    return ClipboardTargets::typesForTargets(offeredTargets(), reader());
}

std::optional<std::string> TargetedPasteboard::string(const std::string& type) {
    return ClipboardTargets::readText(type, offeredTargets(), reader());
}

std::optional<Bytes> TargetedPasteboard::data(const std::string& type) {
    auto value = ClipboardTargets::readType(type, offeredTargets(), reader());
    if (!value) return std::nullopt;
    // The value is a pair, and only its second half, the bytes, goes to the caller.
    return std::move(value->second);
}

std::vector<std::string> TargetedPasteboard::fileURLs() {
    return ClipboardTargets::readFileURLs(offeredTargets(), reader());
}

}  // namespace vellumor::platform
