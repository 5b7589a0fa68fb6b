/*
 * Maps keys of S to English and Dutch wording and fills arguments into that wording. A lookup goes
 * from the key's numeric value to a row of one constant table; for the Linux desktop a second,
 * sparse table is searched first and its row wins. The language to show comes from the
 * environment: preferredLanguages gathers locale names and appLanguage reduces them to English or
 * Dutch. Strings::format joins the two halves, passing the chosen text to formatText. The tables
 * are compile-time constants over string literals, so the views handed out stay valid for the life
 * of the program.
 */
#include "core/Strings.h"

#include "core/Text.h"

#include <array>
#include <charconv>
#include <cstdlib>

namespace vellumor {

namespace {

// The wording of one key in both languages. formatText is given the same arguments whichever
// language is shown, so both texts of a row must use the same placeholders with the same meaning.
// Numbered ones such as "%1$d" allow a translation to change their order; plain "%@" and "%d" are
// filled strictly from left to right.
struct Entry {
    // The key's spelling as text, returned by rawValue and matched exactly by fromRawValue. It
    // must be unique: the search stops at the first match, so a second row with the same code
    // could not be found by name.
    std::string_view code;
    std::string_view en;
    std::string_view nl;
};

// One row per key of S, in declaration order.
constexpr Entry table[] = {
    // General
    {"appName", "Vellumor",
     "Vellumor"},
    {"cancel", "Cancel",
     "Annuleren"},
    {"delete", "Delete",
     "Verwijderen"},
    {"done", "Done",
     "Gereed"},
    // History panel
    {"searchPlaceholder", "Search your clipboard",
     "Zoek in je vellumor"},
    {"filterAll", "All",
     "Alles"},
    {"filterPinned", "Pinned",
     "Vastgezet"},
    {"filterText", "Text",
     "Tekst"},
    {"filterLinks", "Links",
     "Links"},
    {"filterImages", "Images",
     "Afbeeldingen"},
    {"filterFiles", "Files",
     "Bestanden"},
    {"emptyTitle", "Nothing copied yet",
     "Nog niets gekopieerd"},
    {"emptyBody", "Copy something and it appears here. Open this panel from any app with %@.",
     "Kopieer iets, dan verschijnt het hier. Open dit paneel vanuit elke app met %@."},
    {"noResults", "Nothing matches “%@”.",
     "Niets gevonden voor “%@”."},
    {"emptyPinned", "Pin the things you paste often. Pinned items are never removed.",
     "Zet vast wat je vaak plakt. Vastgezette items worden nooit verwijderd."},
    {"emptyFilter", "Nothing here yet.",
     "Hier staat nog niets."},
    {"hintPaste", "Paste",
     "Plakken"},
    {"hintCopy", "Copy",
     "Kopiëren"},
    {"hintPlainText", "As plain text",
     "Als platte tekst"},
    {"hintPin", "Pin",
     "Vastzetten"},
    {"hintUnpin", "Unpin",
     "Losmaken"},
    {"hintDelete", "Delete",
     "Verwijderen"},
    {"hintOpen", "Open",
     "Openen"},
    {"hintFilter", "Filter",
     "Filter"},
    {"kindText", "Text",
     "Tekst"},
    {"kindLink", "Link",
     "Link"},
    {"kindImage", "Image",
     "Afbeelding"},
    {"kindFile", "File",
     "Bestand"},
    {"kindFiles", "%d files",
     "%d bestanden"},
    {"statsLine", "%1$d characters · %2$d words · %3$d lines",
     "%1$d tekens · %2$d woorden · %3$d regels"},
    {"copiedFrom", "From %@",
     "Uit %@"},
    {"copiedAt", "Copied %@",
     "Gekopieerd op %@"},
    {"fileMissing", "No longer at this location",
     "Staat niet meer op deze plek"},
    {"imageInfo", "%1$@ × %2$@ pixels · %3$@",
     "%1$@ × %2$@ pixels · %3$@"},
    {"showInFinderShort", "Show in Finder",
     "Toon in Finder"},
    {"openLink", "Open link",
     "Link openen"},
    {"copyRecognizedText", "Copy Text",
     "Tekst kopiëren"},
    {"recognizedTextA11y", "Text in the picture",
     "Tekst in de afbeelding"},
    {"pausedBanner", "Recording is paused.",
     "Opnemen is gepauzeerd."},
    {"resume", "Resume",
     "Hervatten"},
    {"copiedToast", "Copied. Press ⌘V to paste.",
     "Gekopieerd. Druk op ⌘V om te plakken."},
    {"accessibilityHint", "Allow Accessibility access and Vellumor pastes for you.",
     "Geef toegang tot Toegankelijkheid, dan plakt Vellumor voor je."},
    {"allowAccessibility", "Allow…",
     "Toestaan…"},
    {"pinnedA11y", "Pinned",
     "Vastgezet"},
    {"rowA11y", "%1$@, copied %2$@",
     "%1$@, gekopieerd %2$@"},
    {"quickPasteA11y", "Command %d",
     "Command %d"},
    // Status-bar menu
    {"menuOpen", "Open Vellumor",
     "Vellumor openen"},
    {"menuPause", "Pause Recording",
     "Opnemen pauzeren"},
    {"menuResume", "Resume Recording",
     "Opnemen hervatten"},
    {"menuClear", "Clear History…",
     "Geschiedenis wissen…"},
    {"menuSettings", "Settings…",
     "Instellingen…"},
    {"menuQuit", "Quit Vellumor",
     "Stop Vellumor"},
    {"menuBarA11y", "Vellumor",
     "Vellumor"},
    // Clear-history confirmation
    {"clearTitle", "Clear the clipboard history?",
     "Vellumorgeschiedenis wissen?"},
    {"clearBodyKeepPinned", "This removes %d items from this Mac. Pinned items are kept. This cannot be undone.",
     "Dit verwijdert %d items van deze Mac. Vastgezette items blijven bewaard. Dit kan niet ongedaan worden gemaakt."},
    {"clearBodyAll", "This removes %d items from this Mac. This cannot be undone.",
     "Dit verwijdert %d items van deze Mac. Dit kan niet ongedaan worden gemaakt."},
    {"clearButton", "Clear History",
     "Geschiedenis wissen"},
    // Settings window
    {"settingsTitle", "Vellumor Settings",
     "Vellumor-instellingen"},
    {"general", "General",
     "Algemeen"},
    {"history", "History",
     "Geschiedenis"},
    {"privacy", "Privacy",
     "Privacy"},
    {"about", "About",
     "Over"},
    {"launchAtLogin", "Open at login",
     "Open bij inloggen"},
    {"launchAtLoginFailed", "Could not change the login item: %@",
     "Kon het inlogonderdeel niet wijzigen: %@"},
    {"launchAtLoginApproval", "Allow Vellumor in System Settings › General › Login Items.",
     "Sta Vellumor toe in Systeeminstellingen › Algemeen › Inlogonderdelen."},
    {"shortcut", "Open history with",
     "Geschiedenis openen met"},
    {"recordShortcut", "Type a shortcut…",
     "Typ een sneltoets…"},
    {"changeShortcut", "Change",
     "Wijzigen"},
    {"resetShortcut", "Use ⇧⌘V",
     "Gebruik ⇧⌘V"},
    {"shortcutInvalid", "Use ⌘, ⌃ or ⌥ together with a key.",
     "Gebruik ⌘, ⌃ of ⌥ samen met een toets."},
    {"shortcutTaken", "Another app already uses %@. Choose a different shortcut.",
     "Een andere app gebruikt %@ al. Kies een andere sneltoets."},
    {"panelPosition", "Open the panel",
     "Paneel openen"},
    {"positionPointer", "Near the pointer",
     "Bij de aanwijzer"},
    {"positionCenter", "In the centre of the screen",
     "In het midden van het scherm"},
    {"pasting", "Pasting",
     "Plakken"},
    {"accessibilityOn", "Vellumor pastes straight into the app you were using.",
     "Vellumor plakt direct in de app die je gebruikte."},
    {"accessibilityOff", "Without Accessibility access, Vellumor copies the item and you press ⌘V yourself.",
     "Zonder toegang tot Toegankelijkheid kopieert Vellumor het item en druk je zelf op ⌘V."},
    {"openAccessibility", "Open Accessibility Settings…",
     "Toegankelijkheidsinstellingen openen…"},
    {"keepHistory", "Keep history for",
     "Geschiedenis bewaren"},
    {"retentionDay", "1 day",
     "1 dag"},
    {"retentionWeek", "1 week",
     "1 week"},
    {"retentionMonth", "1 month",
     "1 maand"},
    {"retentionForever", "Forever",
     "Altijd"},
    {"retentionNote", "Pinned items are always kept.",
     "Vastgezette items blijven altijd bewaard."},
    {"findTextInPictures", "Find text in pictures",
     "Tekst in afbeeldingen zoeken"},
    {"findTextInPicturesNote", "Words in copied pictures become searchable. Pictures are read on this Mac and never leave it.",
     "Woorden in gekopieerde afbeeldingen worden doorzoekbaar. Afbeeldingen worden op deze Mac gelezen en gaan nergens heen."},
    {"itemsStored", "%d items, stored only on this Mac.",
     "%d items, alleen opgeslagen op deze Mac."},
    {"dataLocation", "Your history is stored only on this Mac.",
     "Je geschiedenis staat alleen op deze Mac."},
    {"showInFinder", "Show in Finder",
     "Toon in Finder"},
    {"clearHistory", "Clear History…",
     "Geschiedenis wissen…"},
    {"privacyIntro", "Your history stays on this Mac. Vellumor sends it nowhere and has no analytics.",
     "Je geschiedenis blijft op deze Mac. Vellumor stuurt hem nergens heen en meet niets."},
    {"privacyMarked", "Passwords and other content that apps mark as private or temporary are never recorded.",
     "Wachtwoorden en andere inhoud die apps als privé of tijdelijk markeren, worden nooit opgenomen."},
    {"excludedApps", "Ignore copies from these apps",
     "Negeer kopieën uit deze apps"},
    {"excludedAppsNote", "Password managers are on the list from the start.",
     "Wachtwoordbeheerders staan vanaf het begin op de lijst."},
    {"addApp", "Add App…",
     "App toevoegen…"},
    {"removeApp", "Remove",
     "Verwijderen"},
    {"restoreDefaults", "Restore Defaults",
     "Standaardlijst terugzetten"},
    {"noExcludedApps", "No apps are ignored.",
     "Er worden geen apps genegeerd."},
    {"appAlreadyExcluded", "%@ is already on the list.",
     "%@ staat al op de lijst."},
    {"notAnApp", "Choose an app.",
     "Kies een app."},
    // Storage messages
    {"errSave", "Could not save your history: %@",
     "Kon je geschiedenis niet opslaan: %@"},
    {"recoveredCorrupt", "Your history file could not be read. It was kept as %@ and the last backup was loaded.",
     "Je geschiedenisbestand kon niet worden gelezen. Het is bewaard als %@ en de laatste back-up is geladen."},
    {"historyUnreadable", "Your history file could not be read (%@). Nothing is saved until it can be.",
     "Je geschiedenisbestand kon niet worden gelezen (%@). Er wordt niets opgeslagen tot dat lukt."},
    {"historyNotSetAside", "Your history file is damaged and could not be moved aside (%@). Nothing is saved until it can be.",
     "Je geschiedenisbestand is beschadigd en kon niet opzij worden gezet (%@). Er wordt niets opgeslagen tot dat lukt."},
    {"blobsKept", "Pictures and styled text your history no longer lists were moved to %@.",
     "Afbeeldingen en opgemaakte tekst die niet meer in je geschiedenis staan, zijn verplaatst naar %@."},
    // About
    {"version", "Version %@",
     "Versie %@"},
    {"aboutBlurb", "A calm clipboard history for the menu bar. Everything you copy, one shortcut away, and only on your Mac.",
     "Een rustige vellumorgeschiedenis in de menubalk. Alles wat je kopieert, één sneltoets verderop, en alleen op je Mac."},
    {"support", "Support",
     "Ondersteuning"},
    {"website", "Website",
     "Website"},
    {"eula", "License agreement",
     "Licentieovereenkomst"},
    // Welcome window
    {"welcomeTitle", "Welcome to Vellumor",
     "Welkom bij Vellumor"},
    {"welcomeBody", "Vellumor keeps what you copy, so you can paste it again later. Press %@ in any app to open your history.",
     "Vellumor bewaart wat je kopieert, zodat je het later opnieuw kunt plakken. Druk in elke app op %@ om je geschiedenis te openen."},
    {"welcomePrivacy", "Your history stays on this Mac. Passwords and copies from password managers are never recorded.",
     "Je geschiedenis blijft op deze Mac. Wachtwoorden en kopieën uit wachtwoordbeheerders worden nooit opgenomen."},
    {"welcomeAccessibilityTitle", "Paste with one key",
     "Plakken met één toets"},
    {"welcomeAccessibilityBody", "To paste straight into the app you are using, Vellumor needs Accessibility access (System Settings › Privacy & Security › Accessibility). Without it, Vellumor copies the item and you press ⌘V yourself.",
     "Om direct te plakken in de app die je gebruikt, heeft Vellumor toegang tot Toegankelijkheid nodig (Systeeminstellingen › Privacy en beveiliging › Toegankelijkheid). Zonder die toegang kopieert Vellumor het item en druk je zelf op ⌘V."},
    {"welcomeAllow", "Open System Settings",
     "Systeeminstellingen openen"},
    {"welcomeStart", "Get Started",
     "Aan de slag"},
    {"accessibilityGranted", "Accessibility access is on.",
     "Toegang tot Toegankelijkheid staat aan."},
    // Relative times
    {"justNow", "Just now",
     "Zojuist"},
    {"minutesAgo", "%d min",
     "%d min"},
    {"hoursAgo", "%d h",
     "%d u"},
    {"yesterday", "Yesterday",
     "Gisteren"},
    {"shortcutUnavailable", "This desktop does not let apps add shortcuts. In its keyboard settings, add one that runs “vellumor --toggle-panel”.",
     "Deze desktop laat apps geen sneltoetsen toevoegen. Voeg in de toetsenbordinstellingen een sneltoets toe die “vellumor --toggle-panel” uitvoert."},
    {"desktopUnsupportedTitle", "Vellumor can’t keep a clipboard history here",
     "Vellumor kan hier geen klembordgeschiedenis bijhouden"},
    {"desktopUnsupportedBody", "This desktop does not let applications keep a clipboard history. Vellumor works on X11 desktops, on sway and other wlroots compositors, and on KDE Plasma.",
     "Deze desktop laat apps geen klembordgeschiedenis bijhouden. Vellumor werkt op X11-desktops, op sway en andere wlroots-compositors en op KDE Plasma."},
    {"noTrayTitle", "Vellumor is running without a tray icon",
     "Vellumor draait zonder pictogram in het systeemvak"},
    {"noTrayBody", "This desktop shows no tray icons. Press %@ to open your history; Pause Recording, Clear History, Settings and Quit are in the menu of the gear button at the bottom of the panel.",
     "Deze desktop toont geen pictogrammen in het systeemvak. Druk op %@ om je geschiedenis te openen; Opnemen pauzeren, Geschiedenis wissen, Instellingen en Stop vind je in het menu van de tandwielknop onderaan het paneel."},
    {"gnomeExtensionOffTitle", "Vellumor’s GNOME Shell extension is turned off",
     "De GNOME Shell-uitbreiding van Vellumor staat uit"},
    {"gnomeExtensionOffBody", "On GNOME, Vellumor sees what you copy and pastes for you through a small extension of GNOME Shell. It is installed, but turned off, so Vellumor records nothing.",
     "Op GNOME ziet Vellumor wat je kopieert en plakt het voor je via een kleine uitbreiding van GNOME Shell. Die is geïnstalleerd maar staat uit, dus Vellumor neemt niets op."},
    {"gnomeExtensionTurnOn", "Turn On",
     "Aanzetten"},
    {"gnomeExtensionNewLogin", "GNOME Shell finds a newly installed extension only when you log in. Log out and in again, then start Vellumor.",
     "GNOME Shell vindt een nieuw geïnstalleerde uitbreiding pas als je inlogt. Log uit en weer in en start Vellumor dan opnieuw."},
    {"gnomeExtensionMissingTitle", "Vellumor’s GNOME Shell extension is missing",
     "De GNOME Shell-uitbreiding van Vellumor ontbreekt"},
    {"gnomeExtensionMissingBody", "On GNOME, Vellumor needs its extension of GNOME Shell, which the vellumor package puts in /usr/share/gnome-shell/extensions. Install the package again, log out and in again, then start Vellumor. Until then it records nothing.",
     "Op GNOME heeft Vellumor zijn uitbreiding van GNOME Shell nodig, die het pakket vellumor in /usr/share/gnome-shell/extensions zet. Installeer het pakket opnieuw, log uit en weer in en start Vellumor dan opnieuw. Tot dan neemt het niets op."},
    {"gnomeExtensionOtherVersion", "The installed extension does not fit this Vellumor or this GNOME Shell. Install the vellumor package made for your system, then log out and in again.",
     "De geïnstalleerde uitbreiding past niet bij deze Vellumor of deze GNOME Shell. Installeer het pakket vellumor voor je systeem en log daarna uit en weer in."},
    // Several entries at once
    {"markedCount", "%d marked",
     "%d gemarkeerd"},
    {"markedHint", "Enter pastes them in the order they were copied; Paste next (%@) pastes the next one.",
     "Enter plakt ze in de volgorde waarin ze gekopieerd zijn; Volgende plakken (%@) plakt de volgende."},
    {"hintMark", "Mark",
     "Markeren"},
    {"hintPasteInOrder", "Paste in order",
     "In volgorde plakken"},
    {"hintMerge", "Merge",
     "Samenvoegen"},
    {"hintEdit", "Edit",
     "Bewerken"},
    {"mergeNotPossible", "Pictures and files cannot be merged.",
     "Afbeeldingen en bestanden kunnen niet worden samengevoegd."},
    {"queueProgress", "%1$d of %2$d",
     "%1$d van %2$d"},
    {"queueProgressCopied", "%1$d of %2$d copied. Press ⌘V to paste.",
     "%1$d van %2$d gekopieerd. Druk op ⌘V om te plakken."},
    {"queueFinished", "Queue finished",
     "Wachtrij klaar"},
    {"queueEmpty", "Nothing to paste next: mark entries or collect copies first.",
     "Niets om te plakken: markeer eerst items of verzamel kopieën."},
    {"collecting", "Collecting: each copy joins the paste queue.",
     "Verzamelen: elke kopie komt in de plakwachtrij."},
    {"menuCollect", "Collect Copies",
     "Kopieën verzamelen"},
    {"pasteNextShortcut", "Paste next",
     "Volgende plakken"},
    {"mergeSeparator", "Merge with",
     "Samenvoegen met"},
    {"separatorLineBreak", "Line breaks",
     "Regeleinden"},
    {"separatorSpace", "Spaces",
     "Spaties"},
    {"separatorNothing", "Nothing in between",
     "Niets ertussen"},
    {"editHint", "⌘Return saves, Escape cancels.",
     "⌘Return bewaart, Escape annuleert."},
    {"editDropsFormatting", "Saving keeps plain text only: the formatting no longer matches.",
     "Bij bewaren blijft alleen platte tekst over: de opmaak klopt niet meer."},
    {"editTooLong", "Too long to keep: an entry holds at most %@.",
     "Te lang om te bewaren: een item bevat hoogstens %@."},
    {"resetPasteNextShortcut", "Use ⇧⌘N",
     "Gebruik ⇧⌘N"},
    {"recordMouseSelections", "Record mouse selections",
     "Muisselecties opnemen"},
    {"recordMouseSelectionsNote", "Text you select with the mouse, which the middle button pastes, is recorded once the selection is finished. Excluded apps and secret copies are left out, as on the clipboard.",
     "Tekst die je met de muis selecteert en met de middelste knop plakt, wordt opgenomen zodra de selectie af is. Uitgesloten apps en geheime kopieën blijven erbuiten, net als bij het klembord."},
    {"gnomeExtensionNotLoadedTitle", "Vellumor’s GNOME Shell extension is not loaded yet",
     "De GNOME Shell-uitbreiding van Vellumor is nog niet geladen"},
    {"gnomeExtensionOtherVersionTitle", "Vellumor’s GNOME Shell extension does not fit",
     "De GNOME Shell-uitbreiding van Vellumor past niet"},
};

// A replacement for both languages of one key. There is no fallback for a single language: when a
// row matches, its two texts are used as they stand, so both must be filled in even if only one
// differs from the main table. Placeholders must match those of the row replaced, since callers
// pass the same arguments on either platform.
struct Override {
    // Rows are found by comparing this key, not by position, so their order is free and keys may
    // be left out. If a key were listed twice, the first row would be used.
    S key;
    std::string_view en;
    std::string_view nl;
};

// The Linux wording of the keys whose text above names things of a Mac. Keys not
// listed read the same on both.
constexpr Override linuxTable[] = {
    {S::showInFinderShort, "Show in File Manager",
     "Toon in bestandsbeheer"},
    {S::copiedToast, "Copied. Press Ctrl+V to paste.",
     "Gekopieerd. Druk op Ctrl+V om te plakken."},
    // The panel's button that asked for a permission: Linux desktops have none to ask for.
    {S::accessibilityHint, "", ""},
    {S::allowAccessibility, "", ""},
    {S::quickPasteA11y, "Ctrl+%d",
     "Ctrl+%d"},
    {S::clearBodyKeepPinned, "This removes %d items from this computer. Pinned items are kept. This cannot be undone.",
     "Dit verwijdert %d items van deze computer. Vastgezette items blijven bewaard. Dit kan niet ongedaan worden gemaakt."},
    {S::clearBodyAll, "This removes %d items from this computer. This cannot be undone.",
     "Dit verwijdert %d items van deze computer. Dit kan niet ongedaan worden gemaakt."},
    {S::launchAtLoginApproval, "Allow Vellumor to start at login in your desktop’s settings.",
     "Sta in de instellingen van je desktop toe dat Vellumor start bij het inloggen."},
    {S::resetShortcut, "Use Super+Shift+V",
     "Gebruik Super+Shift+V"},
    {S::shortcutInvalid, "Use Super, Ctrl or Alt together with a key.",
     "Gebruik Super, Ctrl of Alt samen met een toets."},
    {S::accessibilityOn, "Pasting works on this desktop: Vellumor pastes straight into the app you were using.",
     "Plakken werkt op deze desktop: Vellumor plakt direct in de app die je gebruikte."},
    {S::accessibilityOff, "This desktop does not let apps paste for you, so Vellumor copies the item and you press Ctrl+V yourself.",
     "Deze desktop laat apps niet voor je plakken. Vellumor kopieert het item en je drukt zelf op Ctrl+V."},
    {S::openAccessibility, "", ""},
    {S::findTextInPicturesNote, "Words in copied pictures become searchable. Pictures are read on this computer and never leave it.",
     "Woorden in gekopieerde afbeeldingen worden doorzoekbaar. Afbeeldingen worden op deze computer gelezen en gaan nergens heen."},
    {S::itemsStored, "%d items, stored only on this computer.",
     "%d items, alleen opgeslagen op deze computer."},
    {S::dataLocation, "Your history is stored only on this computer.",
     "Je geschiedenis staat alleen op deze computer."},
    {S::showInFinder, "Show in File Manager",
     "Toon in bestandsbeheer"},
    {S::privacyIntro, "Your history stays on this computer. Vellumor sends it nowhere and has no analytics.",
     "Je geschiedenis blijft op deze computer. Vellumor stuurt hem nergens heen en meet niets."},
    {S::aboutBlurb, "A calm clipboard history in the tray. Everything you copy, one shortcut away, and only on your computer.",
     "Een rustige klembordgeschiedenis in het systeemvak. Alles wat je kopieert, één sneltoets verderop, en alleen op je computer."},
    {S::welcomePrivacy, "Your history stays on this computer. Passwords and copies from password managers are never recorded.",
     "Je geschiedenis blijft op deze computer. Wachtwoorden en kopieën uit wachtwoordbeheerders worden nooit opgenomen."},
    {S::welcomeAccessibilityBody, "Choose an entry and press Enter: Vellumor pastes it straight into the app you were using.",
     "Kies een item en druk op Enter: Vellumor plakt het direct in de app die je gebruikte."},
    {S::welcomeAllow, "", ""},
    {S::accessibilityGranted, "Pasting works on this desktop.",
     "Plakken werkt op deze desktop."},
    {S::queueProgressCopied, "%1$d of %2$d copied. Press Ctrl+V to paste.",
     "%1$d van %2$d gekopieerd. Druk op Ctrl+V om te plakken."},
    {S::editHint, "Ctrl+Enter saves, Escape cancels.",
     "Ctrl+Enter bewaart, Escape annuleert."},
    {S::resetPasteNextShortcut, "Use Super+Shift+N",
     "Gebruik Super+Shift+N"},
};

// Counted from the table itself, so the loops over the keys below follow when rows are added or
// removed.
constexpr std::size_t keyCount = sizeof(table) / sizeof(table[0]);
// The lookup uses a key's number as the row index, so a missing or extra row would shift or
// overrun it. This compares the row count with the number of the last key; when a key is added
// after that one, the name here has to move on to the new last key. It checks the count only: two
// rows swapped by accident still compile and would exchange their texts.
static_assert(keyCount == static_cast<std::size_t>(S::gnomeExtensionOtherVersionTitle) + 1, "one row per key");

// Direct indexing without a range check: the key must be a declared enumerator. Names from outside
// go through fromRawValue, which yields only keys that have a row.
const Entry& entry(S key) { return table[static_cast<std::size_t>(key)]; }

// Writes plain decimal digits with an optional minus sign. std::to_chars ignores the locale, so
// 12000 becomes "12000", without a grouping mark.
void appendInteger(std::string& out, std::int64_t value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion
    // always fits and its error code needs no test.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    // to_chars writes no terminating zero; the end of the digits is known only from result.ptr.
    out.append(digits, result.ptr);
}

}  // namespace

// Anything other than nl gives "en", so a language added later needs its own case here, or
// fromRawValue could not tell it from English.
std::string_view rawValue(AppLanguage language) { return language == AppLanguage::nl ? "nl" : "en"; }

// The inverse of rawValue, built on it so that each code is spelled in one place. The match is
// exact and case-sensitive: "nl" is accepted, while "NL" and "nl_NL" give no value. Loose locale
// names belong in appLanguage instead.
template <> std::optional<AppLanguage> fromRawValue<AppLanguage>(std::string_view raw) {
    for (const AppLanguage language : allAppLanguages) {
        if (rawValue(language) == raw) {
            return language;
        }
    }
    return std::nullopt;
}

// A language with its region, for code that needs a full locale name. It is not interchangeable
// with rawValue: fromRawValue does not accept "nl_NL" or "en_GB".
std::string_view locale(AppLanguage language) { return language == AppLanguage::nl ? "nl_NL" : "en_GB"; }

// Only the first preference decides. With {"de_DE", "nl_NL"} the result is English, although Dutch
// is in the list, because the later entries are not looked at.
AppLanguage appLanguage(const std::vector<std::string>& preferredLanguages) {
    // front() on an empty vector is undefined, so this test has to come first. An environment that
    // names no language ends up here and gets English.
    if (preferredLanguages.empty()) {
        return AppLanguage::en;
    }
    // A prefix test on the lowercased name, so region, encoding and separator do not matter: "nl",
    // "NL", "nl-BE" and "nl_NL.UTF-8" are all Dutch. Names such as "C" or "fr_FR" fall to English.
    return Text::lowercased(preferredLanguages.front()).starts_with("nl") ? AppLanguage::nl : AppLanguage::en;
}

// Gives locale names in order of preference, exactly as the variables spell them. The environment
// is reached through `lookup`, which returns null for an unset variable; this lets a caller supply
// values without changing the process environment. The names are copied into strings, so the
// result does not depend on the returned pointers staying valid.
std::vector<std::string> preferredLanguages(const std::function<const char*(const char*)>& lookup) {
    std::vector<std::string> languages;
    // LANGUAGE holds a colon-separated list and goes before the locale variables. With "nl:en_GB"
    // the result is {"nl", "en_GB"} and LC_ALL is not consulted at all.
    if (const char* list = lookup("LANGUAGE"); list != nullptr) {
        std::string_view rest(list);
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            // For the last part there is no colon and `colon` is npos; substr then takes
            // everything that is left.
            const auto part = rest.substr(0, colon);
            // Empty parts are skipped, so that "::nl" still puts "nl" first, the only place
            // appLanguage looks.
            if (!part.empty()) {
                languages.emplace_back(part);
            }
            // The npos case needs its own branch, because npos + 1 wraps to 0 and would hand back
            // the same text forever. A colon at the very end is fine: for "nl:" the call is
            // substr(3) on three characters, which is allowed and gives an empty view that ends
            // the loop.
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
        // A LANGUAGE that is empty or holds only colons counts as unset, and the search goes on
        // below.
        if (!languages.empty()) {
            return languages;
        }
    }
    // The usual POSIX precedence for the language of messages: LC_ALL overrides LC_MESSAGES, which
    // overrides LANG.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // An empty value is treated like an unset one, so LC_ALL="" does not hide a filled LANG.
        // The null test must come first, as the second test reads through the pointer.
        if (const char* value = lookup(name); value != nullptr && *value != '\0') {
            languages.emplace_back(value);
            // Stops at the first variable that is set, so this part adds at most one name.
            // Collecting more would list names that the stronger variable overrides.
            break;
        }
    }
    return languages;
}

// Reads the environment anew at each call and keeps nothing. For example, with LANGUAGE, LC_ALL
// and LC_MESSAGES unset and LANG=nl_BE.UTF-8, the list is {"nl_BE.UTF-8"} and the answer is Dutch.
// std::getenv must not run while another thread changes the environment.
AppLanguage currentAppLanguage() {
    return appLanguage(preferredLanguages([](const char* name) -> const char* { return std::getenv(name); }));
}

// The keys in table order. The list is built on the first call and shared afterwards; C++
// guarantees that a local static is initialised once even when threads arrive together, and the
// reference stays valid until the program ends.
const std::vector<S>& allStrings() {
    static const std::vector<S> keys = [] {
        std::vector<S> all;
        for (std::size_t index = 0; index < keyCount; ++index) {
            // The cast relies on the keys being numbered from 0 without gaps, the same condition
            // entry() needs.
            all.push_back(static_cast<S>(index));
        }
        return all;
    }();
    return keys;
}

std::string_view rawValue(S key) { return entry(key).code; }

// Finds the key whose code equals `raw`, by a linear search through the table. The row number is
// the key, so no separate map has to be kept in step. An unknown name, or one in different case,
// gives no value.
template <> std::optional<S> fromRawValue<S>(std::string_view raw) {
    for (std::size_t index = 0; index < keyCount; ++index) {
        if (table[index].code == raw) {
            return static_cast<S>(index);
        }
    }
    return std::nullopt;
}

// The wording of the main table as an English and Dutch pair, in that order. No platform is
// involved, so for keys with a Linux row this still gives the Mac text.
std::pair<std::string_view, std::string_view> texts(S key) { return {entry(key).en, entry(key).nl}; }

std::string_view text(S key, AppLanguage language) {
    return language == AppLanguage::nl ? entry(key).nl : entry(key).en;
}

// The wording for a platform. On the Linux desktop copiedToast gives the text with Ctrl+V, while
// cancel has no row there and falls through to the main table. Other platforms skip the search
// entirely.
std::pair<std::string_view, std::string_view> texts(S key, Platform platform) {
    if (platform == Platform::linuxDesktop) {
        for (const Override& row : linuxTable) {
            if (row.key == key) {
                return {row.en, row.nl};
            }
        }
    }
    // Reached both for other platforms and for Linux keys without a row, so leaving a key out of
    // the Linux table is enough to share its wording.
    return texts(key);
}

// Goes through the pair, so that the choice between the two tables is made in one place and both
// languages follow the same rule.
std::string_view text(S key, AppLanguage language, Platform platform) {
    const auto [english, dutch] = texts(key, platform);
    return language == AppLanguage::nl ? dutch : english;
}

// The switch has no default, which lets compilers warn when a new retention lacks a title. The
// return after it serves a value outside the enumerators, such as one made by a cast, and keeps
// the function from running off its end.
S titleKey(Retention retention) {
    switch (retention) {
    case Retention::day: return S::retentionDay;
    case Retention::week: return S::retentionWeek;
    case Retention::month: return S::retentionMonth;
    case Retention::forever: return S::retentionForever;
    }
    return S::retentionMonth;
}

// Replaces placeholders in a single pass from left to right. Output is never scanned again, so a
// "%@" inside an inserted string, for instance in a file name, stays as it is. Nothing is reported
// as an error: a percent sign that starts no known placeholder is copied, and a placeholder
// without a fitting argument stays visible in the result.
std::string formatText(std::string_view text, std::span<const FormatArgument> arguments) {
    std::string out;
    // Only a first estimate; the string grows when the arguments are longer than their
    // placeholders.
    out.reserve(text.size());
    // The argument the next unnumbered placeholder takes. Numbered ones do not move it: in "%2$@
    // %@" the second placeholder still takes the first argument.
    std::size_t nextSequential = 0;
    std::size_t index = 0;
    while (index < text.size()) {
        const char c = text[index];
        if (c != '%') {
            out.push_back(c);
            ++index;
            continue;
        }
        // Tested before placeholders, and both characters are consumed together. "%%d" therefore
        // gives the literal "%d", where stepping over one character would turn the rest into a
        // placeholder.
        if (index + 1 < text.size() && text[index + 1] == '%') {
            out.push_back('%');
            index += 2;
            continue;
        }
        // "%" [digits "$"] ("@" | "d")
        std::size_t cursor = index + 1;
        std::optional<std::size_t> position;
        // A separate cursor for the digits, because they count only when "$" follows. In "%5d"
        // none does, `cursor` stays on the 5, and the text is copied literally: widths are not
        // supported.
        std::size_t digitsEnd = cursor;
        while (digitsEnd < text.size() && text[digitsEnd] >= '0' && text[digitsEnd] <= '9') {
            ++digitsEnd;
        }
        // For "%2$d" at index 0, `cursor` is 1, `digitsEnd` stops at 2 on the "$", the number is 2
        // and the position becomes 1.
        if (digitsEnd > cursor && digitsEnd < text.size() && text[digitsEnd] == '$') {
            std::size_t number = 0;
            const auto parsed = std::from_chars(text.data() + cursor, text.data() + digitsEnd, number);
            // Numbers in the text count from 1, positions from 0. Zero is refused because
            // subtracting 1 would wrap to a huge index, and a number too large for size_t leaves
            // an error code in `parsed`. In both cases `position` stays empty.
            if (parsed.ec == std::errc() && number >= 1) {
                position = number - 1;
            }
            // Moves past the "$" even when the number was refused; that shift is how the next test
            // recognises the refusal.
            cursor = digitsEnd + 1;
        }
        // The last condition separates "no number given" from "number refused". For "%0$d" there
        // is no position, yet `cursor` has moved from 1 to 3, so it is not taken for a plain "%d"
        // and does not use up an argument.
        const bool known = cursor < text.size() && (text[cursor] == '@' || text[cursor] == 'd') &&
                           (position.has_value() || cursor == index + 1);
        // Only the percent sign is copied and the scan resumes right after it, so "%0$d" comes out
        // unchanged and a real placeholder further on is still found. A "%" at the end of the
        // text, as in "100%", also lands here.
        if (!known) {
            out.push_back('%');
            ++index;
            continue;
        }
        const char conversion = text[cursor];
        // Kept whole, from the "%" to the conversion letter, for the case below that puts it back.
        // It must be taken before `index` moves on.
        const std::string_view placeholder = text.substr(index, cursor + 1 - index);
        index = cursor + 1;
        // The counter advances even if the argument turns out to be missing or of the wrong kind,
        // so later placeholders keep their own arguments.
        const std::size_t argumentIndex = position ? *position : nextSequential++;
        // Null when there are fewer arguments than the text asks for, which avoids indexing past
        // the span.
        const FormatArgument* argument = argumentIndex < arguments.size() ? &arguments[argumentIndex] : nullptr;
        // An integer is accepted for "%@" as well as "%d". That is what lets "%1$@ × %2$@ pixels"
        // take its sizes as plain numbers.
        if (argument != nullptr && argument->integer() != nullptr) {
            appendInteger(out, *argument->integer());
        } else if (argument != nullptr && conversion == '@') {
            // Reached only when the argument holds no integer, so it must hold a string; the
            // pointer is dereferenced on that ground.
            out.append(*argument->string());
        } else {
            // Either the argument is missing or a string was given for "%d". With one argument, 3,
            // "%1$d of %2$d" becomes "3 of %2$d".
            out.append(placeholder);
        }
    }
    return out;
}

// Picks the wording by this object's language and platform, then fills it in. On the Linux desktop
// in English, quickPasteA11y with the argument 4 gives "Ctrl+4"; in Dutch, markedCount with 3
// gives "3 gemarkeerd". Arguments are matched by position and not checked against the key, so a
// caller has to follow the placeholders of the row it asks for.
std::string Strings::format(S key, std::span<const FormatArgument> arguments) const {
    // Integers are written in plain digits in both locales, so the text needs no locale.
    return formatText(text(key, language, platform), arguments);
}

}  // namespace vellumor
