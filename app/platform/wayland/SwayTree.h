// The windows ("views") in sway's layout tree, as GET_TREE gives it.
#pragma once

#include <QJsonObject>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/platform/wayland/ViewIdentity.h"

namespace vellumor::platform::SwayTree {

struct View {
    std::int64_t conID = 0;
    ViewFacts facts;
    bool focused = false;
};

// Every view, tiled and floating, in the tree's order.
std::vector<View> views(const QJsonObject& tree);
// The view with the keyboard focus; none when a workspace or a container of several views
// has it.
std::optional<View> focusedView(const QJsonObject& tree);

}  // namespace vellumor::platform::SwayTree
