// The clipboard the application works on, in the system's type identifiers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/Applications.h"

namespace vellumor::platform {

using Bytes = std::vector<std::uint8_t>;

// Which of the desktop's selections: the clipboard (copy and paste), or the mouse
// selection (select, then paste with the middle button; PRIMARY on X11).
enum class Selection { clipboard, primary };

// One representation of a write: a type identifier and its bytes.
struct PasteboardItem {
    std::string type;
    Bytes data;
    friend bool operator==(const PasteboardItem&, const PasteboardItem&) = default;
};

// Who made a change, as the desktop told at the moment it announced it.
struct ChangeOrigin {
    // The application that holds the new content, as far as it could be told; none when
    // the clipboard emptied. Without a bundle id it has no desktop entry, though its
    // window's other names may still be known.
    std::optional<RunningApplication> owner;
    // The application in front when the change was announced.
    std::optional<RunningApplication> front;
    friend bool operator==(const ChangeOrigin&, const ChangeOrigin&) = default;
};

class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Moves on every write by any process, this one included.
    virtual std::int64_t changeCount() = 0;
    // The type identifiers of the current content, in the clipboard's order.
    virtual std::vector<std::string> types() = 0;
    // The value of a type as UTF-8 text; none when the type is not there.
    virtual std::optional<std::string> string(const std::string& type) = 0;
    // The bytes of a type; none when the type is not there.
    virtual std::optional<Bytes> data(const std::string& type) = 0;
    // The copied files as "file://" URLs, in order; empty when none were copied.
    virtual std::vector<std::string> fileURLs() = 0;
    // Replaces the whole content with these representations at once. Files are written
    // as the file-URL type holding one "file://" URL per line.
    virtual void write(const std::vector<PasteboardItem>& items) = 0;
    // Empties the clipboard.
    virtual void clear() = 0;
    // Called on the main thread, outside any read, when the backend hears of a change by
    // another application as it happens; backends that only poll never call it. A backend
    // that hears of changes on a thread of its own queues the call to the event loop as
    // the change arrives, so it comes after what reached the event loop before the change
    // and before what came later.
    virtual void setOnChange(std::function<void()> onChange) { (void)onChange; }
    // Whether the changes to come will be looked at (not while recording is paused): a
    // backend may then ask an owner for the names of what it offers as soon as a change is
    // announced, never for its content.
    virtual void setChangesWanted(bool wanted) { (void)wanted; }
    // Who made the present change, noted when the change was announced; none from a
    // backend that cannot tell, and for our own writes.
    virtual std::optional<ChangeOrigin> changeOrigin() { return std::nullopt; }
    // Whether every change by another application is announced through setOnChange, so
    // that nobody needs to poll.
    virtual bool announcesChanges() const { return false; }
    // Whether what was read since the change count last moved still belongs to that
    // change: false when another owner may have taken the clipboard meanwhile, so the read
    // could mix its content with the judgement made on the announced one.
    virtual bool isChangeCurrent() { return true; }
};

// The watched clipboard: the named private clipboard when VELLUMOR_PASTEBOARD is set
// and not empty, otherwise the desktop's clipboard (which needs a QGuiApplication).
std::unique_ptr<Pasteboard> makeWatchedPasteboard();
// The mouse selection of the desktop in use, announcing its changes; none where there is
// none to watch (GNOME, the private clipboard of VELLUMOR_PASTEBOARD, the offscreen platform).
std::unique_ptr<Pasteboard> makeWatchedMouseSelection();

}  // namespace vellumor::platform
