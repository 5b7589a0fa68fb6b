#include "core/Models.h"

namespace vellumor {

namespace {

// The ids a Linux desktop reports for the password managers: the desktop-entry id of the
// distribution's package, of the Flatpak and of the snap ("<snap>_<app>").
const std::vector<ExcludedApp>& linuxDefaults() {
    static const std::vector<ExcludedApp> list{
        {"org.keepassxc.KeePassXC", "KeePassXC"},
        {"keepassxc_keepassxc", "KeePassXC (Snap)"},
        {"bitwarden", "Bitwarden"},
        {"com.bitwarden.desktop", "Bitwarden (Flatpak)"},
        {"bitwarden_bitwarden", "Bitwarden (Snap)"},
        {"1password", "1Password"},
        {"com.onepassword.OnePassword", "1Password (Flatpak)"},
        {"1password_1password", "1Password (Snap)"},
        {"keepass2", "KeePass2"},
        {"org.gnome.seahorse.Application", "Passwords and Keys"},
        {"org.kde.kwalletmanager5", "KWalletManager"},
        {"org.kde.kwalletmanager", "KWalletManager (Plasma 6)"},
        {"qtpass", "QtPass"},
        {"org.gnome.World.Secrets", "Secrets"},
    };
    return list;
}

}  // namespace

const std::vector<ExcludedApp>& PasswordManagers::defaults(Platform platform) {
    return platform == Platform::linuxDesktop ? linuxDefaults() : defaults();
}

}  // namespace vellumor
