#include "app/platform/wayland/KWinScript.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vellumor::platform::KWinScript {
namespace {

// KWin 5 announces `clientActivated` and holds `activeClient`; KWin 6 renamed them
// `windowActivated` and `activeWindow`. The values are passed as arguments, never
// joined into code, and as strings, which both versions send the same way. Each script
// runs in an engine of its own: other scripts cannot read the secret.
constexpr std::string_view scriptText = R"js((function () {
    var service = "@SERVICE@", path = "@PATH@", iface = "@INTERFACE@", secret = "@SECRET@";
    function text(value) { return value === undefined || value === null ? "" : String(value); }
    function report(window) {
        if (!window) {
            callDBus(service, path, iface, "activated", secret, "", "", "", "");
            return;
        }
        callDBus(service, path, iface, "activated", secret, text(window.desktopFileName),
                 text(window.resourceClass), text(window.resourceName), text(window.pid));
    }
    var activatedSignal = workspace.windowActivated || workspace.clientActivated;
    activatedSignal.connect(report);
    report(workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient);
})();
)js";

// The characters of bus names, object paths and interface names: none can end a string.
bool isPlainName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.' || c == ':' || c == '/';
    });
}

void replace(std::string& text, std::string_view placeholder, const std::string& value) {
    const auto at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

}  // namespace

std::optional<std::string> activeWindowReporter(const Callback& callback) {
    for (const std::string* name :
         std::array{&callback.service, &callback.path, &callback.interface, &callback.secret})
        if (!isPlainName(*name)) return std::nullopt;
    std::string text(scriptText);
    replace(text, "@SERVICE@", callback.service);
    replace(text, "@PATH@", callback.path);
    replace(text, "@INTERFACE@", callback.interface);
    replace(text, "@SECRET@", callback.secret);
    return text;
}

}  // namespace vellumor::platform::KWinScript
