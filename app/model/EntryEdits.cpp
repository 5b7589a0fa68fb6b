#include "app/model/EntryEdits.h"

#include "app/model/AppModel.h"
#include "app/platform/PasteboardTypes.h"
#include "core/SeveralEntries.h"

namespace vellumor::EntryEdits {

std::optional<UUID> merge(AppModel& model, const std::vector<UUID>& inOrder) {
    const History& history = model.engine().history();
    std::vector<std::string> texts;
    for (const UUID& id : inOrder) {
        const std::optional<ClipItem> item = history.item(id);
        if (!item) continue;  // deleted meanwhile
        if (!SeveralEntries::canMerge(*item)) return std::nullopt;
        texts.push_back(item->text);
    }
    if (texts.empty()) return std::nullopt;
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    ClipboardSnapshot snapshot;
    snapshot.types = {platform::PasteboardTypes::string};
    snapshot.string = SeveralEntries::merged(views, model.settings().mergeSeparator);
    // Made here, not copied from another application: pausing and the excluded list,
    // which are about what others put on the clipboard, do not apply.
    AppSettings settings = model.settings();
    settings.isPaused = false;
    settings.excludedApps.clear();
    const CaptureResult result = model.engine().record(snapshot, settings, model.clockNow());
    if (!result.itemID()) return std::nullopt;
    model.reloadItems();
    model.scheduleSave();
    model.select(*result.itemID());
    return result.itemID();
}

}  // namespace vellumor::EntryEdits
