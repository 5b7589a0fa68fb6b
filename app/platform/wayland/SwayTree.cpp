/*
 * Flattens sway's JSON tree into a list of its views, with the facts needed to identify each one's
 * application. The walk goes depth first and lists a node before its children, and focusedView()
 * picks from the same list.
 */
#include "app/platform/wayland/SwayTree.h"

#include <QJsonArray>

namespace vellumor::platform::SwayTree {
namespace {

// Missing, null and empty values all become none, so callers have one case to handle.
std::optional<std::string> text(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (!value.isString() || value.toString().isEmpty()) return std::nullopt;
    return value.toString().toStdString();
}

// Only views carry the process of their client; outputs, workspaces and containers do not.
bool isView(const QJsonObject& node) { return node.contains(QLatin1String("pid")); }

View viewOf(const QJsonObject& node) {
    View view;
    // A missing id reads as 0, the token that SwayApplications::activate() refuses.
    view.conID = node.value(QLatin1String("id")).toInteger();
    view.focused = node.value(QLatin1String("focused")).toBool();
    view.facts.pid = node.value(QLatin1String("pid")).toInteger();
    view.facts.appID = text(node, QLatin1String("app_id"));
    // Without window_properties this is an empty object, and both X11 names are none.
    const QJsonObject x11 = node.value(QLatin1String("window_properties")).toObject();
    view.facts.x11Class = text(x11, QLatin1String("class"));
    view.facts.x11Instance = text(x11, QLatin1String("instance"));
    return view;
}

void collect(const QJsonObject& node, std::vector<View>& found, int depth) {
    // sway's tree is a handful of levels deep; a deeper one is not sway's.
    if (depth > 64) return;
    if (isView(node)) found.push_back(viewOf(node));
    // Tiled children come before floating ones, which sway keeps in a separate array.
    for (QLatin1String children : {QLatin1String("nodes"), QLatin1String("floating_nodes")})
        for (const QJsonValue& child : node.value(children).toArray()) collect(child.toObject(), found, depth + 1);
}

}  // namespace

std::vector<View> views(const QJsonObject& tree) {
    std::vector<View> found;
    collect(tree, found, 0);
    return found;
}

std::optional<View> focusedView(const QJsonObject& tree) {
    for (View& view : views(tree))
        if (view.focused) return std::move(view);
    return std::nullopt;
}

}  // namespace vellumor::platform::SwayTree
