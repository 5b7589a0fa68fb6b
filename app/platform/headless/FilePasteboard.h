// A named private clipboard kept in files, for tests and for running without a display.
// Every write makes a new generation folder and swaps the "current" link to it at once,
// so readers see either the old content or the new, never a mix; the generation number
// is the change count.
#pragma once

#include <filesystem>
#include <string_view>

#include "app/platform/Pasteboard.h"

namespace vellumor::platform {

class FilePasteboard final : public Pasteboard {
public:
    // The clipboard with this name: "pasteboards/<name>" in the runtime folder.
    // Throws std::system_error when no private folder can be made.
    static FilePasteboard named(std::string_view name);
    explicit FilePasteboard(std::filesystem::path folder);

    std::int64_t changeCount() override;
    std::vector<std::string> types() override;
    std::optional<std::string> string(const std::string& type) override;
    std::optional<Bytes> data(const std::string& type) override;
    std::vector<std::string> fileURLs() override;
    // Throws std::system_error when the files cannot be written.
    void write(const std::vector<PasteboardItem>& items) override;
    void clear() override;

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

}  // namespace vellumor::platform
