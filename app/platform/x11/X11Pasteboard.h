// The X11 CLIPBOARD selection. Qt announces changes and serves our writes; reads go
// through a SelectionReader, and what one change offers is read at most once.
#pragma once

#include <QObject>
#include <map>

#include "app/platform/Pasteboard.h"
#include "app/platform/x11/ClipboardTargets.h"
#include "app/platform/x11/SelectionReader.h"

namespace vellumor::platform {

class X11Pasteboard final : public QObject, public Pasteboard {
public:
    explicit X11Pasteboard(SelectionReader::Bounds bounds = {});

    std::int64_t changeCount() override;
    std::vector<std::string> types() override;
    std::optional<std::string> string(const std::string& type) override;
    std::optional<Bytes> data(const std::string& type) override;
    std::vector<std::string> fileURLs() override;
    void write(const std::vector<PasteboardItem>& items) override;
    void clear() override;

private:
    struct Change {
        std::int64_t count = -1;
        std::optional<std::vector<std::string>> targets;
        std::map<std::string, std::optional<Bytes>> values;
    };

    void startChangeIfNeeded();
    const std::vector<std::string>& offeredTargets();
    std::optional<Bytes> readTarget(const std::string& target);
    ClipboardTargets::TargetReader reader();

    SelectionReader reader_;
    std::int64_t count_ = 0;
    Change change_;
};

}  // namespace vellumor::platform
