// Hears of every new owner of the CLIPBOARD selection (or PRIMARY), on an X connection and a thread of
// its own, and notes at that moment which application holds the new content and which
// window is in front. The event loop may be busy with a slow owner for seconds, and the
// focus may move on a few milliseconds after a copy: asking later would name the wrong one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/platform/Pasteboard.h"
#include "app/platform/x11/X11Windows.h"

namespace vellumor::platform {

class SelectionWatcher {
public:
    struct Notice {
        // The window of the application that owns the new content: the front window when
        // it belongs to the owner, else another of the owner's windows, else the owner's
        // own (often hidden) window. None when the clipboard emptied.
        std::optional<X11Windows::Window> owner;
        std::optional<X11Windows::Window> front;
        // The window that took the selection; none when the clipboard emptied.
        std::uint32_t ownerWindow = 0;
    };
    // Called on the watcher's thread, once per change, in order: `heard` the moment the
    // change is heard of, `deliver` once who made it has been noted.
    using Heard = std::function<void()>;
    using Deliver = std::function<void(Notice)>;

    // Changes made by the X client whose resources start at `ownResourceBase` (the
    // application's own connection) are not reported.
    SelectionWatcher(std::uint32_t ownResourceBase, Heard heard, Deliver deliver,
                     Selection which = Selection::clipboard);
    ~SelectionWatcher();
    SelectionWatcher(const SelectionWatcher&) = delete;
    SelectionWatcher& operator=(const SelectionWatcher&) = delete;

    // False when there is no X server or it cannot announce owners (no XFixes).
    bool isWatching() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace vellumor::platform
