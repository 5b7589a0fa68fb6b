// Changes the user makes to entries in the panel beyond pin and delete: several marked
// texts merged into a new entry.
#pragma once

#include <optional>
#include <vector>

#include "core/Models.h"

namespace vellumor {

class AppModel;

namespace EntryEdits {

// One new text entry of the texts of these entries, in this order, joined by the
// separator the settings choose; the originals stay. It is highlighted. None when an
// entry is a picture or files, or when the joined text is over the size limit.
std::optional<UUID> merge(AppModel& model, const std::vector<UUID>& inOrder);

}  // namespace EntryEdits

}  // namespace vellumor
