// Starting with the desktop session, as an XDG autostart entry.
#pragma once

#include <filesystem>

namespace vellumor::platform {

class LoginItem {
public:
    enum class Status { notRegistered, enabled };

    // $XDG_CONFIG_HOME/autostart, where XDG_CONFIG_HOME defaults to ~/.config.
    static std::filesystem::path defaultFolder();

    // The entry that starts `program`, kept in `folder` as "<applicationID>.desktop".
    LoginItem(std::filesystem::path program, std::filesystem::path folder,
              std::string applicationID = "app.vellumor.Vellumor");

    // Both throw std::system_error (or std::filesystem::filesystem_error) when the entry
    // cannot be written or removed.
    void registerItem();
    void unregisterItem();
    Status status() const;

    std::filesystem::path entryPath() const;

private:
    std::filesystem::path program_, folder_;
    std::string applicationID_;
};

}  // namespace vellumor::platform
