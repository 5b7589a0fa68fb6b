/*
 * Answers application queries from lists filled by launch() and install(), and records each
 * request to activate, open or reveal instead of carrying it out.
 */
#include "app/platform/headless/HeadlessApplications.h"

#include <algorithm>
#include <cctype>

namespace vellumor::platform {
namespace {

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    // Sizes are compared first because this form of std::equal would read past the end of a
    // shorter second string.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

std::optional<RunningApplication> HeadlessApplications::running(const std::string& bundleID) {
    // Applications without a bundle ID never match; among duplicates the earliest launched wins.
    for (const auto& application : running_)
        if (application.bundleID && equalIgnoringCase(*application.bundleID, bundleID)) return application;
    return std::nullopt;
}

std::optional<InstalledApplication> HeadlessApplications::installed(const std::string& bundleID) {
    for (const auto& application : installed_)
        if (equalIgnoringCase(application.bundleID, bundleID)) return application;
    return std::nullopt;
}

void HeadlessApplications::install(InstalledApplication application) {
    installed_.push_back(std::move(application));
}

bool HeadlessApplications::activate(const RunningApplication& application) {
    // Recorded before the failure check, so refused attempts show up too; those leave the
    // frontmost application as it was.
    activated.push_back(application);
    if (activationFails) return false;
    frontmost_ = application;
    return true;
}

bool HeadlessApplications::openURL(const std::string& url) {
    openedURLs.push_back(url);
    return true;
}

bool HeadlessApplications::revealFiles(const std::vector<std::string>& paths) {
    revealed.push_back(paths);
    return true;
}

}  // namespace vellumor::platform
