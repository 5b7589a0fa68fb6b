/*
 * A small state machine that owns no timer: the caller reports changes, sleeps until `deadline`,
 * and asks `due` whether to call `read` or `finish`. At most one selection is held, and it leaves
 * through `recorded`, whose remembered text filters later reads.
 */
#include "core/MouseSelection.h"

#include <utility>

namespace vellumor {

bool MouseSelection::continues(const std::string& held, const std::string& next) {
    if (held.empty() || next.empty()) return false;
    return next.find(held) != std::string::npos || held.find(next) != std::string::npos;
}

void MouseSelection::changed(Clock::time_point now) { changedAt_ = now; }

MouseSelection::Due MouseSelection::due(Clock::time_point now) const {
    // While a change waits to rest, the held selection waits with it: the change may be
    // the same selection growing.
    if (changedAt_) return now >= *changedAt_ + restTime ? Due::read : Due::nothing;
    if (held_ && now >= heldAt_ + growTime) return Due::record;
    return Due::nothing;
}

std::optional<MouseSelection::Clock::time_point> MouseSelection::deadline() const {
    if (changedAt_) return *changedAt_ + restTime;
    if (held_) return heldAt_ + growTime;
    return std::nullopt;
}

std::optional<ClipboardSnapshot> MouseSelection::read(std::optional<ClipboardSnapshot> selection,
                                                      Clock::time_point now) {
    // Cleared even when nothing could be read; otherwise `due` would keep asking for the same
    // read.
    changedAt_.reset();
    // The text recorded last, taken again, is nothing new.
    if (selection && (!selection->string || selection->string == lastRecorded_)) selection.reset();
    // Both texts exist here, since a selection without one was dropped above and so never held.
    // With "he" held, "hello" read 1500 ms later still replaces it; at 1501 ms "he" is given out
    // as finished.
    if (selection && held_ && now <= heldAt_ + growTime && continues(*held_->string, *selection->string)) {
        held_ = std::move(selection);
        heldAt_ = now;
        return std::nullopt;
    }
    std::optional<ClipboardSnapshot> finished = std::exchange(held_, std::move(selection));
    heldAt_ = now;
    return recorded(std::move(finished));
}

std::optional<ClipboardSnapshot> MouseSelection::finish() { return recorded(std::exchange(held_, std::nullopt)); }

std::optional<ClipboardSnapshot> MouseSelection::recorded(std::optional<ClipboardSnapshot> selection) {
    if (selection) lastRecorded_ = selection->string;
    return selection;
}

}  // namespace vellumor
