#include "app/platform/wayland/SwayGlobalShortcut.h"

#include <QJsonArray>
#include <algorithm>
#include <cctype>

namespace vellumor::platform {
namespace {

// sway parses the binding's command text (";" and "," start further commands, quotes
// group words) and then hands it to a shell: a program path of these characters alone
// cannot change what the binding does.
bool isSafeProgramPath(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    return std::all_of(path.begin(), path.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '+' || c == '-';
    });
}

std::vector<std::string> configTexts(const QJsonObject& answer) {
    std::vector<std::string> texts{answer.value(QLatin1String("config")).toString().toStdString()};
    for (const QJsonValue& included : answer.value(QLatin1String("included_configs")).toArray())
        texts.push_back(included.toObject().value(QLatin1String("raw_contents")).toString().toStdString());
    return texts;
}

}  // namespace

SwayGlobalShortcut::SwayGlobalShortcut(std::string socketPath, std::string programPath, std::string argument)
    : ipc_(std::move(socketPath)), programPath_(std::move(programPath)), argument_(std::move(argument)) {}

SwayGlobalShortcut::~SwayGlobalShortcut() { unregister(); }

void SwayGlobalShortcut::setOnPress(std::function<void()> onPress) { onPress_ = std::move(onPress); }

void SwayGlobalShortcut::press() {
    if (bound_ && onPress_) onPress_();
}

bool SwayGlobalShortcut::isTaken(const SwayBindings::Combination& combination) const {
    auto config = ipc_.config();
    // Unknown is as good as taken: sway would replace a binding of the user's silently.
    if (!config) return true;
    const auto bound = SwayBindings::boundCombinations(configTexts(*config));
    return std::find(bound.begin(), bound.end(), combination) != bound.end();
}

bool SwayGlobalShortcut::registerHotkey(const Hotkey& hotkey) {
    unregister();
    if (!isSafeProgramPath(programPath_)) return false;
    auto combination = SwayBindings::combination(hotkey);
    if (!combination || isTaken(*combination)) return false;
    // One level of quoting is lost on the way to the shell: the command stays unquoted.
    const std::string command = "bindcode --no-repeat " + SwayBindings::bindcodeText(*combination) + " exec " +
                                programPath_ + " " + argument_;
    if (!ipc_.runCommand(command).success) return false;
    bound_ = combination;
    return true;
}

void SwayGlobalShortcut::unregister() {
    if (!bound_) return;
    // A failure (sway gone or silent) leaves nothing to do: the binding goes with sway.
    ipc_.runCommand("unbindcode " + SwayBindings::bindcodeText(*bound_));
    bound_.reset();
}

}  // namespace vellumor::platform
