// The mouse selection (select to copy, middle-click to paste) is remade at every step of a
// drag, and some terminals take it again at every keystroke. It is recorded once per
// finished selection, by these rules:
// - It is read only once it has rested for `restTime`: a drag changes it every few
//   milliseconds, so a drag of any speed costs no read until it stops, and a selection
//   that changes 100 times a second costs nothing but noting the time.
// - A selection read within `growTime` of the one held before it, that contains that one
//   or is contained in it, is the same selection still being made (a slow drag that
//   pauses): it replaces the held one, so only the last is recorded.
// - The held selection is recorded once `growTime` passes with no change, or at once when
//   a different selection (or one that may not be read) comes after it.
// - A selection with the text last recorded is not recorded again: a terminal that takes
//   the selection anew at each keystroke gives no entries.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/Classifier.h"

namespace vellumor {

class MouseSelection {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds restTime{300};
    static constexpr std::chrono::milliseconds growTime{1500};

    // Whether `next` is `held` still being made: one contains the other.
    static bool continues(const std::string& held, const std::string& next);

    // The selection changed; nothing is read now.
    void changed(Clock::time_point now);
    // Whether a change is waiting to be read (it has not rested yet, or just has).
    bool changePending() const { return changedAt_.has_value(); }

    enum class Due { nothing, read, record };
    // What is to be done at `now`: read the selection that has rested, or record the held one.
    Due due(Clock::time_point now) const;
    // When `due` will next have something to do; none while nothing waits.
    std::optional<Clock::time_point> deadline() const;

    // The selection as read once it had rested, with its text; none when it could not or
    // may not be read. Gives the selection this finishes, to be recorded now.
    std::optional<ClipboardSnapshot> read(std::optional<ClipboardSnapshot> selection, Clock::time_point now);
    // The held selection, finished: to be recorded now.
    std::optional<ClipboardSnapshot> finish();

private:
    // Gives `selection`, remembering its text as the one recorded last.
    std::optional<ClipboardSnapshot> recorded(std::optional<ClipboardSnapshot> selection);

    std::optional<Clock::time_point> changedAt_;  // the latest change not yet read
    std::optional<ClipboardSnapshot> held_;
    Clock::time_point heldAt_{};
    std::optional<std::string> lastRecorded_;
};

}  // namespace vellumor
