// The RemoteDesktop portal's grant, remembered between runs: the restore token its last
// session gave, in a file of its own in the data folder, readable by its owner only. The
// token lets the portal start the next session without asking the user; it is no secret
// from the user's other programs (which can ask the portal themselves) but is never
// logged, and never widened to other users.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vellumor::platform {

class RemoteDesktopGrant {
public:
    static constexpr const char* fileName = "remote-desktop-grant";
    // A token longer than this, or with bytes other than printable ASCII, is none of the
    // portal's (they are UUIDs).
    static constexpr std::size_t maxTokenLength = 256;

    explicit RemoteDesktopGrant(std::filesystem::path dataFolder);

    // The remembered token; none when there is no file, or it holds no token.
    std::optional<std::string> token() const;
    // Replaces the remembered token (a token is good for one start); false when it could not
    // be written, or is not a token.
    bool remember(const std::string& token) const;
    void forget() const;

    std::filesystem::path file() const { return folder_ / fileName; }

private:
    std::filesystem::path folder_;
};

}  // namespace vellumor::platform
