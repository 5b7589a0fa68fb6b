// Applications without a desktop: what tests set up, and a record of what was asked.
#pragma once

#include <map>

#include "app/platform/Applications.h"

namespace vellumor::platform {

class HeadlessApplications final : public Applications {
public:
    std::optional<RunningApplication> frontmost() override { return frontmost_; }
    std::optional<RunningApplication> running(const std::string& bundleID) override;
    std::optional<InstalledApplication> installed(const std::string& bundleID) override;
    bool activate(const RunningApplication& application) override;
    bool openURL(const std::string& url) override;
    bool revealFiles(const std::vector<std::string>& paths) override;

    void setFrontmost(std::optional<RunningApplication> application) { frontmost_ = std::move(application); }
    void install(InstalledApplication application);
    void launch(RunningApplication application) { running_.push_back(std::move(application)); }

    std::vector<RunningApplication> activated;
    bool activationFails = false;  // the window is gone: activating it does nothing
    std::vector<std::string> openedURLs;
    std::vector<std::vector<std::string>> revealed;

private:
    std::optional<RunningApplication> frontmost_;
    std::vector<RunningApplication> running_;
    std::vector<InstalledApplication> installed_;
};

}  // namespace vellumor::platform
