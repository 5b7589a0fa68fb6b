// A desktop clipboard whose content is a list of offered targets (MIME types, X11 atoms),
// each read only when asked: X11, Wayland and GNOME alike. How type identifiers are read
// through those targets is the same for all of them, and is done here once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/Pasteboard.h"

namespace vellumor::platform {

class TargetedPasteboard : public Pasteboard {
public:
    std::vector<std::string> types() final;
    std::optional<std::string> string(const std::string& type) final;
    std::optional<Bytes> data(const std::string& type) final;
    std::vector<std::string> fileURLs() final;

protected:
    // The targets the present content offers, in the owner's order.
    virtual const std::vector<std::string>& offeredTargets() = 0;
    // One target's bytes; none when it cannot be read.
    virtual std::optional<Bytes> readTarget(const std::string& target) = 0;

private:
    std::function<std::optional<Bytes>(const std::string&)> reader();
};

}  // namespace vellumor::platform
