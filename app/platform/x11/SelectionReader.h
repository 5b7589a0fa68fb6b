// Reads the CLIPBOARD selection (or PRIMARY) on a connection of its own, waiting for the owner only
// within fixed bounds, so an owner that never answers cannot freeze the event loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/Pasteboard.h"

namespace vellumor::platform {

class SelectionReader {
public:
    struct Bounds {
        // How long one step of a transfer may go unanswered.
        std::chrono::milliseconds silence{1000};
        // How long all reads of one clipboard change may take together.
        std::chrono::milliseconds total{5000};
    };

    explicit SelectionReader(Bounds bounds, Selection which = Selection::clipboard);
    ~SelectionReader();
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    bool isConnected() const;
    // The next reads belong to a new clipboard change: a fresh budget, and an owner that
    // did not answer before is asked again.
    void beginChange();
    // The offered target names; none when nobody owns the clipboard or the owner did not
    // answer (then every further read of this change gives none at once).
    std::optional<std::vector<std::string>> targets();
    // Asks the owner for the names of what it offers (never for content) for the change
    // `serial`, the moment it is heard of; callable from any thread. The answer waits for
    // targetsAskedAhead with the same serial, however many other reads come between.
    void askTargetsAhead(std::uint64_t serial);
    // As targets(), from the answer to askTargetsAhead(serial).
    std::optional<std::vector<std::string>> targetsAskedAhead(std::uint64_t serial);
    std::optional<Bytes> read(const std::string& target);
    // The window that owns the clipboard now, as the X server answers; none when nobody
    // does or the server cannot be asked.
    std::optional<std::uint32_t> owner();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace vellumor::platform
