// The entries marked in the panel to be pasted in order or merged. Marking is one set
// insertion however long the history, so that holding Shift+Down over thousands of rows
// stays one frame per key.
#pragma once

#include <QObject>
#include <cstddef>
#include <unordered_set>

#include "core/Models.h"

namespace vellumor {

class EntryMarks final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool isMarked(const UUID& id) const { return marked_.contains(id); }
    std::size_t count() const { return marked_.size(); }
    bool isEmpty() const { return marked_.empty(); }
    // Whether every marked entry can be merged: texts and links only.
    bool allMergeable() const { return unmergeable_.empty(); }
    // The marked entries that cannot be merged (pictures and files).
    std::size_t unmergeableCount() const { return unmergeable_.size(); }

    void mark(const ClipItem& item);
    void unmark(const UUID& id);
    void toggle(const ClipItem& item);
    void clear();

Q_SIGNALS:
    void changed();

private:
    std::unordered_set<UUID> marked_;
    std::unordered_set<UUID> unmergeable_;
};

}  // namespace vellumor
