// Every text the user sees, in English and Dutch, named by a key; the language choice;
// filling texts with arguments; the external links.
#pragma once

#include "core/Models.h"
#include "core/Platform.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vellumor {

enum class AppLanguage { en, nl };

inline constexpr std::array allAppLanguages{AppLanguage::en, AppLanguage::nl};

std::string_view rawValue(AppLanguage language);
template <> std::optional<AppLanguage> fromRawValue<AppLanguage>(std::string_view raw);

// The formatting locale of a language: "en_GB" or "nl_NL".
std::string_view locale(AppLanguage language);

// The language for a list of preferred language identifiers, most preferred first:
// only the first counts; Dutch when it begins with "nl" in any case, otherwise English.
AppLanguage appLanguage(const std::vector<std::string>& preferredLanguages);

// The user's preferred languages from the environment: the colon-separated list in
// LANGUAGE, else the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty.
// `lookup` reads one variable (nullptr when unset).
std::vector<std::string> preferredLanguages(const std::function<const char*(const char*)>& lookup);

// The language of this process, chosen from the environment.
AppLanguage currentAppLanguage();

// The keys of the user-visible texts, in declaration order. A key's code is its name
// (the key `delete_` has the code "delete").
enum class S {
    // General
    appName,
    cancel,
    delete_,
    done,
    // History panel
    searchPlaceholder,
    filterAll,
    filterPinned,
    filterText,
    filterLinks,
    filterImages,
    filterFiles,
    emptyTitle,
    emptyBody,
    noResults,
    emptyPinned,
    emptyFilter,
    hintPaste,
    hintCopy,
    hintPlainText,
    hintPin,
    hintUnpin,
    hintDelete,
    hintOpen,
    hintFilter,
    kindText,
    kindLink,
    kindImage,
    kindFile,
    kindFiles,
    statsLine,
    copiedFrom,
    copiedAt,
    fileMissing,
    imageInfo,
    showInFinderShort,
    openLink,
    copyRecognizedText,
    recognizedTextA11y,
    pausedBanner,
    resume,
    copiedToast,
    accessibilityHint,
    allowAccessibility,
    pinnedA11y,
    rowA11y,
    quickPasteA11y,
    // Status-bar menu
    menuOpen,
    menuPause,
    menuResume,
    menuClear,
    menuSettings,
    menuQuit,
    menuBarA11y,
    // Clear-history confirmation
    clearTitle,
    clearBodyKeepPinned,
    clearBodyAll,
    clearButton,
    // Settings window
    settingsTitle,
    general,
    history,
    privacy,
    about,
    launchAtLogin,
    launchAtLoginFailed,
    launchAtLoginApproval,
    shortcut,
    recordShortcut,
    changeShortcut,
    resetShortcut,
    shortcutInvalid,
    shortcutTaken,
    panelPosition,
    positionPointer,
    positionCenter,
    pasting,
    accessibilityOn,
    accessibilityOff,
    openAccessibility,
    keepHistory,
    retentionDay,
    retentionWeek,
    retentionMonth,
    retentionForever,
    retentionNote,
    findTextInPictures,
    findTextInPicturesNote,
    itemsStored,
    dataLocation,
    showInFinder,
    clearHistory,
    privacyIntro,
    privacyMarked,
    excludedApps,
    excludedAppsNote,
    addApp,
    removeApp,
    restoreDefaults,
    noExcludedApps,
    appAlreadyExcluded,
    notAnApp,
    // Storage messages
    errSave,
    recoveredCorrupt,
    historyUnreadable,
    historyNotSetAside,
    blobsKept,
    // About
    version,
    aboutBlurb,
    support,
    website,
    eula,
    // Welcome window
    welcomeTitle,
    welcomeBody,
    welcomePrivacy,
    welcomeAccessibilityTitle,
    welcomeAccessibilityBody,
    welcomeAllow,
    welcomeStart,
    accessibilityGranted,
    // Relative times
    justNow,
    minutesAgo,
    hoursAgo,
    yesterday,
    // Desktops that hold back what a clipboard history needs
    shortcutUnavailable,
    desktopUnsupportedTitle,
    desktopUnsupportedBody,
    noTrayTitle,
    noTrayBody,
    // GNOME, where the program works through its GNOME Shell extension
    gnomeExtensionOffTitle,
    gnomeExtensionOffBody,
    gnomeExtensionTurnOn,
    gnomeExtensionNewLogin,
    gnomeExtensionMissingTitle,
    gnomeExtensionMissingBody,
    gnomeExtensionOtherVersion,
    // Several entries at once
    markedCount,
    markedHint,
    hintMark,
    hintPasteInOrder,
    hintMerge,
    hintEdit,
    mergeNotPossible,
    queueProgress,
    queueProgressCopied,
    queueFinished,
    queueEmpty,
    collecting,
    menuCollect,
    pasteNextShortcut,
    mergeSeparator,
    separatorLineBreak,
    separatorSpace,
    separatorNothing,
    editHint,
    editDropsFormatting,
    editTooLong,
    resetPasteNextShortcut,
    // The mouse selection of X11 and Wayland
    recordMouseSelections,
    recordMouseSelectionsNote,
    gnomeExtensionNotLoadedTitle,
    gnomeExtensionOtherVersionTitle,
};

// Every key in declaration order.
const std::vector<S>& allStrings();

std::string_view rawValue(S key);
template <> std::optional<S> fromRawValue<S>(std::string_view raw);

// The English and the Dutch text of a key, in the macOS wording.
std::pair<std::string_view, std::string_view> texts(S key);
std::string_view text(S key, AppLanguage language);

// The same in a platform's wording. Linux desktops change only the texts that name
// things of a Mac (the Mac, Finder, System Settings, the Accessibility permission, ⌘).
// An empty text: the Linux program never shows the key (it has no such button).
std::pair<std::string_view, std::string_view> texts(S key, Platform platform);
std::string_view text(S key, AppLanguage language, Platform platform);

// The label of a retention period in the settings.
S titleKey(Retention retention);

// One argument of a formatted text: a string or an integer.
class FormatArgument {
public:
    FormatArgument(std::string value) : value_(std::move(value)) {}
    FormatArgument(std::string_view value) : value_(std::string(value)) {}
    FormatArgument(const char* value) : value_(std::string(value)) {}
    template <std::integral Integer>
        requires(!std::same_as<Integer, bool> && !std::same_as<Integer, char>)
    FormatArgument(Integer value) : value_(static_cast<std::int64_t>(value)) {}

    const std::string* string() const { return std::get_if<std::string>(&value_); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&value_); }

private:
    std::variant<std::string, std::int64_t> value_;
};

// Fills a text's placeholders: "%@" (a string; an integer is written in digits), "%d"
// (an integer, in plain decimal digits without grouping), their positional forms "%1$@",
// "%2$d", ..., and "%%". A placeholder whose argument is missing, or a "%d" given a
// string, is left as written; any other "%" is copied as it stands.
std::string formatText(std::string_view text, std::span<const FormatArgument> arguments);

// The texts of one language, in one platform's wording.
struct Strings {
    AppLanguage language = AppLanguage::en;
    Platform platform = Platform::macOS;

    Strings() = default;
    Strings(AppLanguage language, Platform platform = Platform::macOS) : language(language), platform(platform) {}

    std::string_view operator[](S key) const { return text(key, language, platform); }
    std::string format(S key, std::span<const FormatArgument> arguments) const;
    std::string format(S key, std::initializer_list<FormatArgument> arguments) const {
        return format(key, std::span<const FormatArgument>(arguments.begin(), arguments.size()));
    }

    friend bool operator==(const Strings&, const Strings&) = default;
};

namespace Links {
inline constexpr std::string_view website = "https://vellumor.app";
inline constexpr std::string_view support = "mailto:support@vellumor.app";
inline constexpr std::string_view supportEmail = "support@vellumor.app";
}  // namespace Links

}  // namespace vellumor
