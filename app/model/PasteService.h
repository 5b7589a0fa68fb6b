// Putting a history entry back on the clipboard in the richest form it was recorded in,
// and the paste keystroke that drops it into the application the user works in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/platform/Applications.h"
#include "app/platform/KeySender.h"
#include "app/platform/Pasteboard.h"
#include "core/HistoryEngine.h"
#include "core/Models.h"

namespace vellumor {

namespace PasteService {

// The representations written for an entry, in order; every list carries the own-item
// marker. Empty for a picture whose stored file is gone or unreadable.
std::vector<platform::PasteboardItem> representations(const ClipItem& item, const HistoryEngine& engine,
                                                      bool plainText);

// Replaces the clipboard's content with the entry; the clipboard is left empty when the
// entry's picture cannot be read.
void write(const ClipItem& item, const HistoryEngine& engine, bool plainText, platform::Pasteboard& pasteboard);

// Whether the application is a terminal: its desktop entry says so (TerminalEmulator), or
// its id or window class is that of a common terminal.
bool isTerminal(const platform::RunningApplication& application, platform::Applications& applications);
// The paste shortcut the application listens to: Ctrl+Shift+V in terminals, else Ctrl+V.
platform::PasteShortcut pasteShortcut(const std::optional<platform::RunningApplication>& target,
                                      platform::Applications& applications);
// The paste shortcut, on the key that types "v". A backend that must ask the user first
// types it once allowed, when `stillInFront` says the window meant is in front then; without
// it, a paste that would come late is not typed.
void sendPaste(platform::KeySender& keys, platform::PasteShortcut shortcut, std::function<bool()> stillInFront = {});

}  // namespace PasteService

namespace KeyboardLayout {
// The key code of the key that types the character without modifiers in the current
// layout, or none.
std::optional<std::uint32_t> keyCode(char32_t character, platform::KeySender& keys);
}  // namespace KeyboardLayout

}  // namespace vellumor
