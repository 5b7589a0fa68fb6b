/*
 * Holds the expected wording of the user interface in English and Dutch and checks the lookups
 * around it. The table in the first namespace is the reference: one test walks it beside
 * allStrings() to compare keys, codes and texts. A later one ties the macOS wording to those same
 * texts and then holds the Linux wording to their placeholders. Other tests cover how a language
 * is picked from the environment, how arguments fill placeholders, and how labels, links and
 * shortcuts agree with the values they describe. The tests share only constants, so they can run
 * in any order.
 */
#include "core/Strings.h"

#include "core/Hotkey.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace vellumor;

namespace {

// One entry of the reference table. The rows are filled by position, and the last three fields
// have the same type, so changing their order here would still compile but would compare codes and
// languages with each other.
struct Row {
    S key;
    // The text form of the key, which rawValue() and fromRawValue() convert to and from. It can
    // differ from the enumerator: S::delete_ needs its underscore because delete is a C++ keyword,
    // while its code is plain "delete".
    std::string code;
    // Placeholders are part of the text as written: %@ takes a string or a number, %d a whole
    // number, and a form such as %2$d names its argument by position, counted from 1.
    std::string english;
    std::string dutch;
};

// Every key in declaration order with its code and both texts, exactly as they must appear.
const std::vector<Row> expectedTexts = {
    {S::appName, "appName",
     "Vellumor",
     "Vellumor"},
    {S::cancel, "cancel",
     "Cancel",
     "Annuleren"},
    {S::delete_, "delete",
     "Delete",
     "Verwijderen"},
    {S::done, "done",
     "Done",
     "Gereed"},
    {S::searchPlaceholder, "searchPlaceholder",
     "Search your clipboard",
     "Zoek in je vellumor"},
    {S::filterAll, "filterAll",
     "All",
     "Alles"},
    {S::filterPinned, "filterPinned",
     "Pinned",
     "Vastgezet"},
    {S::filterText, "filterText",
     "Text",
     "Tekst"},
    {S::filterLinks, "filterLinks",
     "Links",
     "Links"},
    {S::filterImages, "filterImages",
     "Images",
     "Afbeeldingen"},
    {S::filterFiles, "filterFiles",
     "Files",
     "Bestanden"},
    {S::emptyTitle, "emptyTitle",
     "Nothing copied yet",
     "Nog niets gekopieerd"},
    {S::emptyBody, "emptyBody",
     "Copy something and it appears here. Open this panel from any app with %@.",
     "Kopieer iets, dan verschijnt het hier. Open dit paneel vanuit elke app met %@."},
    {S::noResults, "noResults",
     "Nothing matches “%@”.",
     "Niets gevonden voor “%@”."},
    {S::emptyPinned, "emptyPinned",
     "Pin the things you paste often. Pinned items are never removed.",
     "Zet vast wat je vaak plakt. Vastgezette items worden nooit verwijderd."},
    {S::emptyFilter, "emptyFilter",
     "Nothing here yet.",
     "Hier staat nog niets."},
    {S::hintPaste, "hintPaste",
     "Paste",
     "Plakken"},
    {S::hintCopy, "hintCopy",
     "Copy",
     "Kopiëren"},
    {S::hintPlainText, "hintPlainText",
     "As plain text",
     "Als platte tekst"},
    {S::hintPin, "hintPin",
     "Pin",
     "Vastzetten"},
    {S::hintUnpin, "hintUnpin",
     "Unpin",
     "Losmaken"},
    {S::hintDelete, "hintDelete",
     "Delete",
     "Verwijderen"},
    {S::hintOpen, "hintOpen",
     "Open",
     "Openen"},
    {S::hintFilter, "hintFilter",
     "Filter",
     "Filter"},
    {S::kindText, "kindText",
     "Text",
     "Tekst"},
    {S::kindLink, "kindLink",
     "Link",
     "Link"},
    {S::kindImage, "kindImage",
     "Image",
     "Afbeelding"},
    {S::kindFile, "kindFile",
     "File",
     "Bestand"},
    {S::kindFiles, "kindFiles",
     "%d files",
     "%d bestanden"},
    {S::statsLine, "statsLine",
     "%1$d characters · %2$d words · %3$d lines",
     "%1$d tekens · %2$d woorden · %3$d regels"},
    {S::copiedFrom, "copiedFrom",
     "From %@",
     "Uit %@"},
    {S::copiedAt, "copiedAt",
     "Copied %@",
     "Gekopieerd op %@"},
    {S::fileMissing, "fileMissing",
     "No longer at this location",
     "Staat niet meer op deze plek"},
    {S::imageInfo, "imageInfo",
     "%1$@ × %2$@ pixels · %3$@",
     "%1$@ × %2$@ pixels · %3$@"},
    {S::showInFinderShort, "showInFinderShort",
     "Show in Finder",
     "Toon in Finder"},
    {S::openLink, "openLink",
     "Open link",
     "Link openen"},
    {S::copyRecognizedText, "copyRecognizedText",
     "Copy Text",
     "Tekst kopiëren"},
    {S::recognizedTextA11y, "recognizedTextA11y",
     "Text in the picture",
     "Tekst in de afbeelding"},
    {S::pausedBanner, "pausedBanner",
     "Recording is paused.",
     "Opnemen is gepauzeerd."},
    {S::resume, "resume",
     "Resume",
     "Hervatten"},
    {S::copiedToast, "copiedToast",
     "Copied. Press ⌘V to paste.",
     "Gekopieerd. Druk op ⌘V om te plakken."},
    {S::accessibilityHint, "accessibilityHint",
     "Allow Accessibility access and Vellumor pastes for you.",
     "Geef toegang tot Toegankelijkheid, dan plakt Vellumor voor je."},
    {S::allowAccessibility, "allowAccessibility",
     "Allow…",
     "Toestaan…"},
    {S::pinnedA11y, "pinnedA11y",
     "Pinned",
     "Vastgezet"},
    {S::rowA11y, "rowA11y",
     "%1$@, copied %2$@",
     "%1$@, gekopieerd %2$@"},
    {S::quickPasteA11y, "quickPasteA11y",
     "Command %d",
     "Command %d"},
    {S::menuOpen, "menuOpen",
     "Open Vellumor",
     "Vellumor openen"},
    {S::menuPause, "menuPause",
     "Pause Recording",
     "Opnemen pauzeren"},
    {S::menuResume, "menuResume",
     "Resume Recording",
     "Opnemen hervatten"},
    {S::menuClear, "menuClear",
     "Clear History…",
     "Geschiedenis wissen…"},
    {S::menuSettings, "menuSettings",
     "Settings…",
     "Instellingen…"},
    {S::menuQuit, "menuQuit",
     "Quit Vellumor",
     "Stop Vellumor"},
    {S::menuBarA11y, "menuBarA11y",
     "Vellumor",
     "Vellumor"},
    {S::clearTitle, "clearTitle",
     "Clear the clipboard history?",
     "Vellumorgeschiedenis wissen?"},
    {S::clearBodyKeepPinned, "clearBodyKeepPinned",
     "This removes %d items from this Mac. Pinned items are kept. This cannot be undone.",
     "Dit verwijdert %d items van deze Mac. Vastgezette items blijven bewaard. Dit kan niet ongedaan worden gemaakt."},
    {S::clearBodyAll, "clearBodyAll",
     "This removes %d items from this Mac. This cannot be undone.",
     "Dit verwijdert %d items van deze Mac. Dit kan niet ongedaan worden gemaakt."},
    {S::clearButton, "clearButton",
     "Clear History",
     "Geschiedenis wissen"},
    {S::settingsTitle, "settingsTitle",
     "Vellumor Settings",
     "Vellumor-instellingen"},
    {S::general, "general",
     "General",
     "Algemeen"},
    {S::history, "history",
     "History",
     "Geschiedenis"},
    {S::privacy, "privacy",
     "Privacy",
     "Privacy"},
    {S::about, "about",
     "About",
     "Over"},
    {S::launchAtLogin, "launchAtLogin",
     "Open at login",
     "Open bij inloggen"},
    {S::launchAtLoginFailed, "launchAtLoginFailed",
     "Could not change the login item: %@",
     "Kon het inlogonderdeel niet wijzigen: %@"},
    {S::launchAtLoginApproval, "launchAtLoginApproval",
     "Allow Vellumor in System Settings › General › Login Items.",
     "Sta Vellumor toe in Systeeminstellingen › Algemeen › Inlogonderdelen."},
    {S::shortcut, "shortcut",
     "Open history with",
     "Geschiedenis openen met"},
    {S::recordShortcut, "recordShortcut",
     "Type a shortcut…",
     "Typ een sneltoets…"},
    {S::changeShortcut, "changeShortcut",
     "Change",
     "Wijzigen"},
    {S::resetShortcut, "resetShortcut",
     "Use ⇧⌘V",
     "Gebruik ⇧⌘V"},
    {S::shortcutInvalid, "shortcutInvalid",
     "Use ⌘, ⌃ or ⌥ together with a key.",
     "Gebruik ⌘, ⌃ of ⌥ samen met een toets."},
    {S::shortcutTaken, "shortcutTaken",
     "Another app already uses %@. Choose a different shortcut.",
     "Een andere app gebruikt %@ al. Kies een andere sneltoets."},
    {S::panelPosition, "panelPosition",
     "Open the panel",
     "Paneel openen"},
    {S::positionPointer, "positionPointer",
     "Near the pointer",
     "Bij de aanwijzer"},
    {S::positionCenter, "positionCenter",
     "In the centre of the screen",
     "In het midden van het scherm"},
    {S::pasting, "pasting",
     "Pasting",
     "Plakken"},
    {S::accessibilityOn, "accessibilityOn",
     "Vellumor pastes straight into the app you were using.",
     "Vellumor plakt direct in de app die je gebruikte."},
    {S::accessibilityOff, "accessibilityOff",
     "Without Accessibility access, Vellumor copies the item and you press ⌘V yourself.",
     "Zonder toegang tot Toegankelijkheid kopieert Vellumor het item en druk je zelf op ⌘V."},
    {S::openAccessibility, "openAccessibility",
     "Open Accessibility Settings…",
     "Toegankelijkheidsinstellingen openen…"},
    {S::keepHistory, "keepHistory",
     "Keep history for",
     "Geschiedenis bewaren"},
    {S::retentionDay, "retentionDay",
     "1 day",
     "1 dag"},
    {S::retentionWeek, "retentionWeek",
     "1 week",
     "1 week"},
    {S::retentionMonth, "retentionMonth",
     "1 month",
     "1 maand"},
    {S::retentionForever, "retentionForever",
     "Forever",
     "Altijd"},
    {S::retentionNote, "retentionNote",
     "Pinned items are always kept.",
     "Vastgezette items blijven altijd bewaard."},
    {S::findTextInPictures, "findTextInPictures",
     "Find text in pictures",
     "Tekst in afbeeldingen zoeken"},
    {S::findTextInPicturesNote, "findTextInPicturesNote",
     "Words in copied pictures become searchable. Pictures are read on this Mac and never leave it.",
     "Woorden in gekopieerde afbeeldingen worden doorzoekbaar. Afbeeldingen worden op deze Mac gelezen en gaan nergens heen."},
    {S::itemsStored, "itemsStored",
     "%d items, stored only on this Mac.",
     "%d items, alleen opgeslagen op deze Mac."},
    {S::dataLocation, "dataLocation",
     "Your history is stored only on this Mac.",
     "Je geschiedenis staat alleen op deze Mac."},
    {S::showInFinder, "showInFinder",
     "Show in Finder",
     "Toon in Finder"},
    {S::clearHistory, "clearHistory",
     "Clear History…",
     "Geschiedenis wissen…"},
    {S::privacyIntro, "privacyIntro",
     "Your history stays on this Mac. Vellumor sends it nowhere and has no analytics.",
     "Je geschiedenis blijft op deze Mac. Vellumor stuurt hem nergens heen en meet niets."},
    {S::privacyMarked, "privacyMarked",
     "Passwords and other content that apps mark as private or temporary are never recorded.",
     "Wachtwoorden en andere inhoud die apps als privé of tijdelijk markeren, worden nooit opgenomen."},
    {S::excludedApps, "excludedApps",
     "Ignore copies from these apps",
     "Negeer kopieën uit deze apps"},
    {S::excludedAppsNote, "excludedAppsNote",
     "Password managers are on the list from the start.",
     "Wachtwoordbeheerders staan vanaf het begin op de lijst."},
    {S::addApp, "addApp",
     "Add App…",
     "App toevoegen…"},
    {S::removeApp, "removeApp",
     "Remove",
     "Verwijderen"},
    {S::restoreDefaults, "restoreDefaults",
     "Restore Defaults",
     "Standaardlijst terugzetten"},
    {S::noExcludedApps, "noExcludedApps",
     "No apps are ignored.",
     "Er worden geen apps genegeerd."},
    {S::appAlreadyExcluded, "appAlreadyExcluded",
     "%@ is already on the list.",
     "%@ staat al op de lijst."},
    {S::notAnApp, "notAnApp",
     "Choose an app.",
     "Kies een app."},
    {S::errSave, "errSave",
     "Could not save your history: %@",
     "Kon je geschiedenis niet opslaan: %@"},
    {S::recoveredCorrupt, "recoveredCorrupt",
     "Your history file could not be read. It was kept as %@ and the last backup was loaded.",
     "Je geschiedenisbestand kon niet worden gelezen. Het is bewaard als %@ en de laatste back-up is geladen."},
    {S::historyUnreadable, "historyUnreadable",
     "Your history file could not be read (%@). Nothing is saved until it can be.",
     "Je geschiedenisbestand kon niet worden gelezen (%@). Er wordt niets opgeslagen tot dat lukt."},
    {S::historyNotSetAside, "historyNotSetAside",
     "Your history file is damaged and could not be moved aside (%@). Nothing is saved until it can be.",
     "Je geschiedenisbestand is beschadigd en kon niet opzij worden gezet (%@). Er wordt niets opgeslagen tot dat lukt."},
    {S::blobsKept, "blobsKept",
     "Pictures and styled text your history no longer lists were moved to %@.",
     "Afbeeldingen en opgemaakte tekst die niet meer in je geschiedenis staan, zijn verplaatst naar %@."},
    {S::version, "version",
     "Version %@",
     "Versie %@"},
    {S::aboutBlurb, "aboutBlurb",
     "A calm clipboard history for the menu bar. Everything you copy, one shortcut away, and only on your Mac.",
     "Een rustige vellumorgeschiedenis in de menubalk. Alles wat je kopieert, één sneltoets verderop, en alleen op je Mac."},
    {S::support, "support",
     "Support",
     "Ondersteuning"},
    {S::website, "website",
     "Website",
     "Website"},
    {S::eula, "eula",
     "License agreement",
     "Licentieovereenkomst"},
    {S::welcomeTitle, "welcomeTitle",
     "Welcome to Vellumor",
     "Welkom bij Vellumor"},
    {S::welcomeBody, "welcomeBody",
     "Vellumor keeps what you copy, so you can paste it again later. Press %@ in any app to open your history.",
     "Vellumor bewaart wat je kopieert, zodat je het later opnieuw kunt plakken. Druk in elke app op %@ om je geschiedenis te openen."},
    {S::welcomePrivacy, "welcomePrivacy",
     "Your history stays on this Mac. Passwords and copies from password managers are never recorded.",
     "Je geschiedenis blijft op deze Mac. Wachtwoorden en kopieën uit wachtwoordbeheerders worden nooit opgenomen."},
    {S::welcomeAccessibilityTitle, "welcomeAccessibilityTitle",
     "Paste with one key",
     "Plakken met één toets"},
    {S::welcomeAccessibilityBody, "welcomeAccessibilityBody",
     "To paste straight into the app you are using, Vellumor needs Accessibility access (System Settings › Privacy & Security › Accessibility). Without it, Vellumor copies the item and you press ⌘V yourself.",
     "Om direct te plakken in de app die je gebruikt, heeft Vellumor toegang tot Toegankelijkheid nodig (Systeeminstellingen › Privacy en beveiliging › Toegankelijkheid). Zonder die toegang kopieert Vellumor het item en druk je zelf op ⌘V."},
    {S::welcomeAllow, "welcomeAllow",
     "Open System Settings",
     "Systeeminstellingen openen"},
    {S::welcomeStart, "welcomeStart",
     "Get Started",
     "Aan de slag"},
    {S::accessibilityGranted, "accessibilityGranted",
     "Accessibility access is on.",
     "Toegang tot Toegankelijkheid staat aan."},
    {S::justNow, "justNow",
     "Just now",
     "Zojuist"},
    {S::minutesAgo, "minutesAgo",
     "%d min",
     "%d min"},
    {S::hoursAgo, "hoursAgo",
     "%d h",
     "%d u"},
    {S::yesterday, "yesterday",
     "Yesterday",
     "Gisteren"},
    {S::shortcutUnavailable, "shortcutUnavailable",
     "This desktop does not let apps add shortcuts. In its keyboard settings, add one that runs “vellumor --toggle-panel”.",
     "Deze desktop laat apps geen sneltoetsen toevoegen. Voeg in de toetsenbordinstellingen een sneltoets toe die “vellumor --toggle-panel” uitvoert."},
    {S::desktopUnsupportedTitle, "desktopUnsupportedTitle",
     "Vellumor can’t keep a clipboard history here",
     "Vellumor kan hier geen klembordgeschiedenis bijhouden"},
    {S::desktopUnsupportedBody, "desktopUnsupportedBody",
     "This desktop does not let applications keep a clipboard history. Vellumor works on X11 desktops, on sway and other wlroots compositors, and on KDE Plasma.",
     "Deze desktop laat apps geen klembordgeschiedenis bijhouden. Vellumor werkt op X11-desktops, op sway en andere wlroots-compositors en op KDE Plasma."},
    {S::noTrayTitle, "noTrayTitle",
     "Vellumor is running without a tray icon",
     "Vellumor draait zonder pictogram in het systeemvak"},
    {S::noTrayBody, "noTrayBody",
     "This desktop shows no tray icons. Press %@ to open your history; Pause Recording, Clear History, Settings and Quit are in the menu of the gear button at the bottom of the panel.",
     "Deze desktop toont geen pictogrammen in het systeemvak. Druk op %@ om je geschiedenis te openen; Opnemen pauzeren, Geschiedenis wissen, Instellingen en Stop vind je in het menu van de tandwielknop onderaan het paneel."},
    {S::gnomeExtensionOffTitle, "gnomeExtensionOffTitle",
     "Vellumor’s GNOME Shell extension is turned off",
     "De GNOME Shell-uitbreiding van Vellumor staat uit"},
    {S::gnomeExtensionOffBody, "gnomeExtensionOffBody",
     "On GNOME, Vellumor sees what you copy and pastes for you through a small extension of GNOME Shell. It is installed, but turned off, so Vellumor records nothing.",
     "Op GNOME ziet Vellumor wat je kopieert en plakt het voor je via een kleine uitbreiding van GNOME Shell. Die is geïnstalleerd maar staat uit, dus Vellumor neemt niets op."},
    {S::gnomeExtensionTurnOn, "gnomeExtensionTurnOn",
     "Turn On",
     "Aanzetten"},
    {S::gnomeExtensionNewLogin, "gnomeExtensionNewLogin",
     "GNOME Shell finds a newly installed extension only when you log in. Log out and in again, then start Vellumor.",
     "GNOME Shell vindt een nieuw geïnstalleerde uitbreiding pas als je inlogt. Log uit en weer in en start Vellumor dan opnieuw."},
    {S::gnomeExtensionMissingTitle, "gnomeExtensionMissingTitle",
     "Vellumor’s GNOME Shell extension is missing",
     "De GNOME Shell-uitbreiding van Vellumor ontbreekt"},
    {S::gnomeExtensionMissingBody, "gnomeExtensionMissingBody",
     "On GNOME, Vellumor needs its extension of GNOME Shell, which the vellumor package puts in /usr/share/gnome-shell/extensions. Install the package again, log out and in again, then start Vellumor. Until then it records nothing.",
     "Op GNOME heeft Vellumor zijn uitbreiding van GNOME Shell nodig, die het pakket vellumor in /usr/share/gnome-shell/extensions zet. Installeer het pakket opnieuw, log uit en weer in en start Vellumor dan opnieuw. Tot dan neemt het niets op."},
    {S::gnomeExtensionOtherVersion, "gnomeExtensionOtherVersion",
     "The installed extension does not fit this Vellumor or this GNOME Shell. Install the vellumor package made for your system, then log out and in again.",
     "De geïnstalleerde uitbreiding past niet bij deze Vellumor of deze GNOME Shell. Installeer het pakket vellumor voor je systeem en log daarna uit en weer in."},
    {S::markedCount, "markedCount",
     "%d marked",
     "%d gemarkeerd"},
    {S::markedHint, "markedHint",
     "Enter pastes them in the order they were copied; Paste next (%@) pastes the next one.",
     "Enter plakt ze in de volgorde waarin ze gekopieerd zijn; Volgende plakken (%@) plakt de volgende."},
    {S::hintMark, "hintMark",
     "Mark",
     "Markeren"},
    {S::hintPasteInOrder, "hintPasteInOrder",
     "Paste in order",
     "In volgorde plakken"},
    {S::hintMerge, "hintMerge",
     "Merge",
     "Samenvoegen"},
    {S::hintEdit, "hintEdit",
     "Edit",
     "Bewerken"},
    {S::mergeNotPossible, "mergeNotPossible",
     "Pictures and files cannot be merged.",
     "Afbeeldingen en bestanden kunnen niet worden samengevoegd."},
    {S::queueProgress, "queueProgress",
     "%1$d of %2$d",
     "%1$d van %2$d"},
    {S::queueProgressCopied, "queueProgressCopied",
     "%1$d of %2$d copied. Press ⌘V to paste.",
     "%1$d van %2$d gekopieerd. Druk op ⌘V om te plakken."},
    {S::queueFinished, "queueFinished",
     "Queue finished",
     "Wachtrij klaar"},
    {S::queueEmpty, "queueEmpty",
     "Nothing to paste next: mark entries or collect copies first.",
     "Niets om te plakken: markeer eerst items of verzamel kopieën."},
    {S::collecting, "collecting",
     "Collecting: each copy joins the paste queue.",
     "Verzamelen: elke kopie komt in de plakwachtrij."},
    {S::menuCollect, "menuCollect",
     "Collect Copies",
     "Kopieën verzamelen"},
    {S::pasteNextShortcut, "pasteNextShortcut",
     "Paste next",
     "Volgende plakken"},
    {S::mergeSeparator, "mergeSeparator",
     "Merge with",
     "Samenvoegen met"},
    {S::separatorLineBreak, "separatorLineBreak",
     "Line breaks",
     "Regeleinden"},
    {S::separatorSpace, "separatorSpace",
     "Spaces",
     "Spaties"},
    {S::separatorNothing, "separatorNothing",
     "Nothing in between",
     "Niets ertussen"},
    {S::editHint, "editHint",
     "⌘Return saves, Escape cancels.",
     "⌘Return bewaart, Escape annuleert."},
    {S::editDropsFormatting, "editDropsFormatting",
     "Saving keeps plain text only: the formatting no longer matches.",
     "Bij bewaren blijft alleen platte tekst over: de opmaak klopt niet meer."},
    {S::editTooLong, "editTooLong",
     "Too long to keep: an entry holds at most %@.",
     "Te lang om te bewaren: een item bevat hoogstens %@."},
    {S::resetPasteNextShortcut, "resetPasteNextShortcut",
     "Use ⇧⌘N",
     "Gebruik ⇧⌘N"},
    {S::recordMouseSelections, "recordMouseSelections",
     "Record mouse selections",
     "Muisselecties opnemen"},
    {S::recordMouseSelectionsNote, "recordMouseSelectionsNote",
     "Text you select with the mouse, which the middle button pastes, is recorded once the selection is finished. Excluded apps and secret copies are left out, as on the clipboard.",
     "Tekst die je met de muis selecteert en met de middelste knop plakt, wordt opgenomen zodra de selectie af is. Uitgesloten apps en geheime kopieën blijven erbuiten, net als bij het klembord."},
    {S::gnomeExtensionNotLoadedTitle, "gnomeExtensionNotLoadedTitle",
     "Vellumor’s GNOME Shell extension is not loaded yet",
     "De GNOME Shell-uitbreiding van Vellumor is nog niet geladen"},
    {S::gnomeExtensionOtherVersionTitle, "gnomeExtensionOtherVersionTitle",
     "Vellumor’s GNOME Shell extension does not fit",
     "De GNOME Shell-uitbreiding van Vellumor past niet"},
};

}  // namespace

// A new key needs its row at the same place in the table as in allStrings(), and a higher count
// below. A row put elsewhere makes the key comparison fail for the rows in between as well.
TEST(Strings, EveryKeyHasItsCodeAndBothTextsInDeclarationOrder) {
    // The lengths are asserted rather than expected because the loop uses one index for both
    // lists: if allStrings() were shorter, going on would read past its end.
    ASSERT_EQ(allStrings().size(), expectedTexts.size());
    // The literal count catches a key added or removed on both sides at once, which the comparison
    // above lets through.
    ASSERT_EQ(expectedTexts.size(), 160u);
    for (std::size_t index = 0; index < expectedTexts.size(); ++index) {
        const Row& row = expectedTexts[index];
        // Puts the code into each failure message of this pass, since a differing text alone need
        // not show which key it belongs to: "Delete", for one, is the English text of two keys.
        SCOPED_TRACE(row.code);
        EXPECT_EQ(allStrings()[index], row.key);
        EXPECT_EQ(rawValue(row.key), row.code);
        // The way back from the code must give the same key, so if two keys shared one code, at
        // least one of them would fail here.
        EXPECT_EQ(fromRawValue<S>(row.code), row.key);
        // texts() returns a pair with English first and Dutch second. The lookups below reach the
        // same texts by language, through a Strings object or the free function, and must agree
        // with it. None of them names a platform, and the ⌘V and "this Mac" in the table show that
        // they then give the macOS wording.
        EXPECT_EQ(texts(row.key).first, row.english);
        EXPECT_EQ(texts(row.key).second, row.dutch);
        EXPECT_EQ(Strings{AppLanguage::en}[row.key], row.english);
        EXPECT_EQ(Strings{AppLanguage::nl}[row.key], row.dutch);
        EXPECT_EQ(text(row.key, AppLanguage::nl), row.dutch);
    }
}

// Codes are matched exactly, without trimming spaces or folding case, and an unknown one gives no
// key instead of a substitute.
TEST(Strings, KeysAreBuiltOnlyFromTheirExactCode) {
    // Apart from the empty one, these are near misses of real codes: "Delete" and "menuquit"
    // differ in case, "delete_" is the enumerator's spelling instead of the code, and the last two
    // add a space in front or behind.
    for (const char* code : {"", "Delete", "delete_", "menuquit", " menuQuit", "menuQuit "}) {
        EXPECT_EQ(fromRawValue<S>(code), std::nullopt) << code;
    }
    // The counterpart to "delete_" above: without the underscore the key is found.
    EXPECT_EQ(fromRawValue<S>("delete"), S::delete_);
}

// Only the first preference decides: Dutch when its language part is nl, English for the rest,
// even when Dutch follows further down the list.
TEST(Strings, LanguageIsChosenByTheFirstPreferredLanguage) {
    const struct {
        // In order of preference. Language tags with a hyphen and locale names with an underscore
        // and a charset both have to work, because preferredLanguages() passes locale names on as
        // they are.
        std::vector<std::string> preferred;
        // The region has no say: "en-NL" gives English and "nl-BE" gives Dutch. An empty first
        // entry is not skipped, so {"", "nl"} gives English, and so does an empty list.
        AppLanguage expected;
    } cases[] = {
        {{"nl-NL"}, AppLanguage::nl},
        {{"nl"}, AppLanguage::nl},
        {{"NL"}, AppLanguage::nl},
        {{"nl-BE", "en"}, AppLanguage::nl},
        {{"nl_NL.UTF-8"}, AppLanguage::nl},
        {{"en-NL"}, AppLanguage::en},
        {{"fr-FR"}, AppLanguage::en},
        {{"de"}, AppLanguage::en},
        {{"C"}, AppLanguage::en},
        {{}, AppLanguage::en},
        {{"fr-FR", "nl-NL"}, AppLanguage::en},
        {{"", "nl"}, AppLanguage::en},
    };
    for (const auto& c : cases) {
        // front() on an empty vector is undefined behaviour, so the case without preferences
        // prints a fixed label instead.
        EXPECT_EQ(appLanguage(c.preferred), c.expected) << (c.preferred.empty() ? "(empty)" : c.preferred.front());
    }
}

// LANGUAGE comes first and may hold several languages separated by colons. When it yields none,
// the value of a single locale variable is used and kept whole, charset included.
TEST(Strings, PreferredLanguagesComeFromLanguageThenTheLocaleVariables) {
    const struct {
        // A name missing from the map is an unset variable, an empty value one that is set but
        // blank. Both are passed over: with LC_ALL and LC_MESSAGES blank, the value of LANG is
        // taken.
        std::map<std::string, std::string> environment;
        // Empty parts between colons are dropped, so "nl:en_GB::fr" gives three languages, and
        // LANG is not added after them. A LANGUAGE of ":" has nothing but empty parts and counts
        // as not set, which lets LC_MESSAGES decide, ahead of LANG.
        std::vector<std::string> expected;
    } cases[] = {
        {{}, {}},
        {{{"LANGUAGE", "nl:en_GB::fr"}, {"LANG", "de_DE.UTF-8"}}, {"nl", "en_GB", "fr"}},
        {{{"LANGUAGE", ""}, {"LC_ALL", "nl_BE.UTF-8"}, {"LANG", "en_US.UTF-8"}}, {"nl_BE.UTF-8"}},
        {{{"LANGUAGE", ":"}, {"LC_MESSAGES", "nl_NL"}, {"LANG", "en_US"}}, {"nl_NL"}},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "nl_NL.UTF-8"}}, {"nl_NL.UTF-8"}},
    };
    for (const auto& c : cases) {
        // Takes the place of getenv() and keeps its contract: a null pointer for an unset name,
        // otherwise a C string. The test can thus try different environments without touching that
        // of the process, which the other tests share.
        const auto lookup = [&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            // The pointer leads into the map of the current case, which outlives the call to
            // preferredLanguages(), so it stays valid while the list is built.
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(preferredLanguages(lookup), c.expected);
    }
}

TEST(Strings, LanguagesHaveCodesAndLocales) {
    EXPECT_EQ(rawValue(AppLanguage::en), "en");
    EXPECT_EQ(rawValue(AppLanguage::nl), "nl");
    EXPECT_EQ(fromRawValue<AppLanguage>("nl"), AppLanguage::nl);
    // Stricter than appLanguage(), which takes "NL" as Dutch: a code that is read back must match
    // in case too.
    EXPECT_EQ(fromRawValue<AppLanguage>("NL"), std::nullopt);
    // English goes with the British locale, in line with spellings such as "centre" in the table.
    EXPECT_EQ(locale(AppLanguage::en), "en_GB");
    EXPECT_EQ(locale(AppLanguage::nl), "nl_NL");
}

// format() looks up the text in the language of its Strings object and then fills in the
// arguments, so one key with one set of arguments gives a sentence in either language.
TEST(Strings, FormatFillsPlaceholdersInEitherLanguage) {
    const Strings english{AppLanguage::en};
    const Strings dutch{AppLanguage::nl};
    // The words do not bend to the number: a count of 1 still reads "1 lines". The escape is the
    // same middle dot that the table has as a plain character.
    EXPECT_EQ(english.format(S::statsLine, {12, 3, 1}), "12 characters \u00B7 3 words \u00B7 1 lines");
    EXPECT_EQ(dutch.format(S::statsLine, {12, 3, 1}), "12 tekens \u00B7 3 woorden \u00B7 1 regels");
    EXPECT_EQ(english.format(S::hoursAgo, {5}), "5 h");
    EXPECT_EQ(dutch.format(S::hoursAgo, {5}), "5 u");
    // The search term lands between the curly quotes unchanged, its non-ASCII letter included.
    EXPECT_EQ(english.format(S::noResults, {"m\u00FCsli"}), "Nothing matches \u201Cm\u00FCsli\u201D.");
    EXPECT_EQ(english.format(S::rowA11y, {"Report.pdf", "2 min"}), "Report.pdf, copied 2 min");
    // The size arrives as finished text, with a Dutch decimal comma already in it. format() puts
    // strings in place as they are, so a caller has to write such numbers in the right notation
    // first.
    EXPECT_EQ(dutch.format(S::imageInfo, {"1920", "1080", "2,1 MB"}), "1920 \u00D7 1080 pixels \u00B7 2,1 MB");
    // Integers are plain digits, never grouped, in both locales.
    EXPECT_EQ(english.format(S::clearBodyAll, {1234567}), "This removes 1234567 items from this Mac. This cannot be undone.");
    // The minus sign stays in front of the digits, and no dot marks the thousands as Dutch
    // notation would have it: -12000, not -12.000.
    EXPECT_EQ(dutch.format(S::kindFiles, {-12000}), "-12000 bestanden");
}

// A placeholder that cannot be filled stays in the output as it was written. A text and arguments
// that do not fit together therefore give a readable result instead of an exception or a read
// beyond the list.
TEST(Strings, FormatNeverReadsPastItsArguments) {
    const struct {
        // Placeholders without a number take the arguments in turn, numbered ones by position from
        // 1. A position may be used twice, as in "%1$d and %1$d", or out of order: "%2$@ before
        // %1$@" turns {a, b} into "b before a".
        const char* text;
        // Strings and whole numbers are exchangeable in one direction only: %@ writes the number
        // 42 as "42", but %d does not accept the string "many" and stays as it is.
        std::vector<FormatArgument> arguments;
        // Each placeholder is settled by itself: in "%3$d of %1$d" with {1, 2} there is no third
        // argument, so the first part stays while the second becomes 1. Position 0, a position far
        // beyond the list and a $ without a position leave the placeholder alone, as does a text
        // that ends before the letter, such as "%1$". A doubled percent sign becomes a single one,
        // even without arguments.
        std::string expected;
    } cases[] = {
        {"%2$@ before %1$@", {"a", "b"}, "b before a"},
        {"%1$d and %1$d", {7}, "7 and 7"},
        {"%@ and %@", {"one"}, "one and %@"},          // too few
        {"%3$d of %1$d", {1, 2}, "%3$d of 1"},
        {"%d items", {}, "%d items"},
        {"%d items", {"many"}, "%d items"},             // a string for a number
        {"%@ items", {42}, "42 items"},                 // a number for a string is written in digits
        {"100%% sure, %s %", {}, "100% sure, %s %"},    // other percent signs stay as written
        {"%0$@ %99999999999999999999$d %$@", {"x"}, "%0$@ %99999999999999999999$d %$@"},
        {"%", {"x"}, "%"},
        {"%1$", {"x"}, "%1$"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatText(c.text, c.arguments), c.expected) << c.text;
    }
}

// titleKey() gives the key of a label and not its text, so the choice of language and platform
// stays with the caller.
TEST(Strings, RetentionPeriodsNameTheirLabels) {
    EXPECT_EQ(titleKey(Retention::day), S::retentionDay);
    EXPECT_EQ(titleKey(Retention::week), S::retentionWeek);
    EXPECT_EQ(titleKey(Retention::month), S::retentionMonth);
    EXPECT_EQ(titleKey(Retention::forever), S::retentionForever);
}

TEST(Strings, LinksPointAtTheProductAndItsSupportAddress) {
    EXPECT_EQ(Links::website, "https://vellumor.app");
    EXPECT_EQ(Links::supportEmail, "support@vellumor.app");
    // The link is the support address with the mailto: scheme in front. It is written out in full
    // here, so a change of address has to show up in both expectations.
    EXPECT_EQ(Links::support, "mailto:support@vellumor.app");
}

namespace {

// The placeholders of a text, in order: "%@", "%d", "%1$@", ...
std::vector<std::string> placeholders(std::string_view text) {
    // Collected in reading order, with repeats and position numbers kept. Comparing two results
    // therefore also notices swapped placeholders: "%1$@ %2$@" and "%2$@ %1$@" differ, although
    // format() could fill either.
    std::vector<std::string> found;
    // The search resumes one character after the last percent sign, not after the whole
    // placeholder. For the forms in the table that makes no difference, since the digits, $ and
    // letter that follow contain no percent sign.
    for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
        // end moves over digits and $ and stops at the letter. For "%1$@" at position 0 it goes
        // from 1 to 3, and the 4 characters from 0 are kept. The cast to unsigned char is needed
        // because isdigit() is undefined for negative values other than EOF, and bytes of UTF-8
        // characters can be negative in a plain char.
        std::size_t end = at + 1;
        while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '$')) ++end;
        // When the text ends before a letter is reached, there is nothing complete to record and
        // the percent sign is left out. substr() takes a length, hence end + 1 - at, which
        // includes the letter itself.
        if (end < text.size()) found.emplace_back(text.substr(at, end + 1 - at));
    }
    return found;
}

// The keys of the buttons the Linux program does not have: they asked for a permission
// Linux desktops do not know.
const std::set<S> withoutTextOnLinux{S::accessibilityHint, S::allowAccessibility, S::openAccessibility,
                                     S::welcomeAllow};

}  // namespace

// The macOS wording is the yardstick. It is first tied to the lookups without a platform, which
// the table test compares with the expected texts, and the Linux wording is then measured against
// it.
TEST(Strings, EveryKeyHasATextInBothLanguagesInBothWordings) {
    for (const S key : allStrings()) {
        SCOPED_TRACE(std::string(rawValue(key)));
        // The macOS wording is the table above, unchanged.
        EXPECT_EQ(texts(key, Platform::macOS), texts(key));
        for (const AppLanguage language : allAppLanguages) {
            // The extra parentheses are needed because the preprocessor does not treat braces as
            // grouping: the comma inside Strings{...} would otherwise split the macro argument in
            // two.
            EXPECT_EQ((Strings{language, Platform::macOS}[key]), text(key, language));
            // The view is used after the temporary Strings object is gone, so operator[] has to
            // return text that does not live inside that object.
            const std::string_view onLinux = Strings{language, Platform::linuxDesktop}[key];
            // This holds in both directions: a key in the set must be blank on Linux, and a key
            // outside it must not be. A forgotten Linux text fails just as a text for one of the
            // listed buttons does, and each language is checked separately.
            EXPECT_EQ(onLinux.empty(), withoutTextOnLinux.contains(key)) << rawValue(language);
            // The same arguments fill both wordings.
            if (!onLinux.empty()) EXPECT_EQ(placeholders(onLinux), placeholders(text(key, language)));
        }
    }
}

// The search is case-sensitive and looks for parts of words too, so "Mac" would also be found
// inside "Macs", while a lower-case "command" would pass.
TEST(Strings, NoLinuxTextNamesThingsOfAMac) {
    // The escapes are key symbols, such as the ⌘ and ⇧ of the shortcuts in the table; the rest are
    // English and Dutch names. "Command" catches the macOS text of quickPasteA11y, "Command %d",
    // which therefore needs a different text on Linux.
    const std::string_view macWords[] = {"\u2318", "\u2325", "\u21E7", "\u2303", "\u21A9", "\u232B",
                                         "Mac",    "Finder", "System Settings", "Systeeminstellingen",
                                         "Accessibility", "Toegankelijkheid", "menu bar", "menubalk",
                                         "Command"};
    for (const S key : allStrings()) {
        for (const AppLanguage language : allAppLanguages) {
            // A text that is blank on Linux contains none of the words and passes here; which keys
            // may be blank is settled by the test before this one.
            const std::string_view shown = text(key, language, Platform::linuxDesktop);
            // The whole list is tried on both languages, so a Dutch name that ended up in an
            // English text is found as well.
            for (const std::string_view word : macWords)
                EXPECT_EQ(shown.find(word), std::string_view::npos)
                    << rawValue(key) << " (" << rawValue(language) << ") says " << word;
        }
    }
}

// The search for Mac words shows only that they are gone; these samples fix what is said in their
// place, word for word.
TEST(Strings, LinuxWordingNamesTheComputerTheFileManagerAndCtrl) {
    const struct {
        S key;
        AppLanguage language;
        // ⌘ has no single replacement. Pasting with ⌘V becomes Ctrl+V in copiedToast, while ⇧⌘V in
        // resetShortcut becomes Super+Shift+V. Exchanging the symbol in the same way everywhere
        // would get one of the two wrong.
        std::string shown;
    } cases[] = {
        {S::showInFinder, AppLanguage::en, "Show in File Manager"},
        {S::showInFinderShort, AppLanguage::nl, "Toon in bestandsbeheer"},
        {S::dataLocation, AppLanguage::en, "Your history is stored only on this computer."},
        {S::privacyIntro, AppLanguage::nl,
         "Je geschiedenis blijft op deze computer. Vellumor stuurt hem nergens heen en meet niets."},
        {S::copiedToast, AppLanguage::en, "Copied. Press Ctrl+V to paste."},
        {S::resetShortcut, AppLanguage::nl, "Gebruik Super+Shift+V"},
        {S::findTextInPicturesNote, AppLanguage::nl,
         "Woorden in gekopieerde afbeeldingen worden doorzoekbaar. Afbeeldingen worden op deze computer gelezen en "
         "gaan nergens heen."},
        {S::hintPaste, AppLanguage::nl, "Plakken"},  // a text without Mac words reads the same
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(c.key, c.language, Platform::linuxDesktop), c.shown) << rawValue(c.key);
    }
    // The platform given to Strings counts for format() as well: the filled-in text must speak of
    // this computer, where the macOS wording of the same key has "deze Mac".
    const Strings dutch{AppLanguage::nl, Platform::linuxDesktop};
    EXPECT_EQ(dutch.format(S::itemsStored, {12}), "12 items, alleen opgeslagen op deze computer.");
}

// The texts contain the shortcut as plain characters, separate from Hotkey::defaultHotkey(), so
// nothing but this comparison keeps the button in step with the key it restores.
TEST(Strings, TheResetButtonNamesTheDefaultShortcutAsItIsWritten) {
    for (const Platform platform : {Platform::macOS, Platform::linuxDesktop}) {
        // To match the texts, this has to be "⇧⌘V" for macOS and "Super+Shift+V" for Linux. A new
        // default hotkey, or another way of writing one, therefore needs the button's text changed
        // in both languages and both wordings.
        const std::string shortcut = displayString(Hotkey::defaultHotkey(), platform);
        // The whole text is compared, not just searched for the shortcut, so the verb in front and
        // the single space are fixed too.
        EXPECT_EQ(text(S::resetShortcut, AppLanguage::en, platform), "Use " + shortcut);
        EXPECT_EQ(text(S::resetShortcut, AppLanguage::nl, platform), "Gebruik " + shortcut);
    }
}
