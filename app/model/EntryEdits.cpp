#include "app/model/EntryEdits.h"

#include "app/model/AppModel.h"
#include "app/platform/PasteboardTypes.h"
#include "core/SeveralEntries.h"

namespace vellumor::EntryEdits {

std::optional<UUID> merge(AppModel& model, const std::vector<UUID>& inOrder) {
    const History& history = model.engine().history();
    std::vector<std::string_view> texts;
    for (const UUID& id : inOrder) {
        const ClipItem* item = history.find(id);
        if (!item) continue;  // deleted meanwhile
        if (!SeveralEntries::canMerge(*item)) return std::nullopt;
        texts.push_back(item->text);
    }
    if (texts.empty()) return std::nullopt;
    ClipboardSnapshot snapshot;
    snapshot.types = {platform::PasteboardTypes::string};
    // Joined before anything changes the history the texts are in.
    snapshot.string = SeveralEntries::merged(texts, model.settings().mergeSeparator);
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
