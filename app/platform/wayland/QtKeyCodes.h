// A hotkey as Qt key codes, the way KDE's shortcut service names shortcuts: the key the
// position types on the US layout, with Qt's modifiers (Meta for Super).
#pragma once

#include <optional>

#include "core/Models.h"

namespace vellumor::platform::QtKeyCodes {

// Qt::Key | Qt::KeyboardModifiers as one int; none for a key that types nothing Qt names.
std::optional<int> combination(const Hotkey& hotkey);

}  // namespace vellumor::platform::QtKeyCodes
