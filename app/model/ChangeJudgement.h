// Whether a change of a selection may be read at all, and whom it is credited to, judged
// before any content is read on who made it as the desktop told when it announced it.
// The clipboard and the mouse selection are judged alike.
#pragma once

#include <optional>

#include "app/platform/Pasteboard.h"
#include "core/Classifier.h"
#include "core/Models.h"

namespace vellumor::ChangeJudgement {

// Whether the application is this program, by its process or, where the desktop names no
// process (a Wayland window list), its application id. Our own copies are never looked at,
// so a copy made while one of our windows (the welcome, the settings) is in front is
// someone else's.
bool isThisProgram(const std::optional<platform::RunningApplication>& application);

// The change's types and source, to be filled with its content; none when nothing more of
// it may be read (paused, an excluded application, a marked or own copy).
std::optional<ClipboardSnapshot> admit(const AppSettings& settings, const platform::ChangeOrigin& origin,
                                       platform::Pasteboard& pasteboard);

}  // namespace vellumor::ChangeJudgement
