/*
 * Describes the menus as plain values, without making any widget. entries() derives the tray menu
 * from the settings, the history and the collecting flag, and gearEntries() filters that same
 * list, so an item changed in one changes in both. The function that renames the Super key stands
 * apart: it installs a translator for the whole process.
 */
#include "app/shell/StatusMenu.h"

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

#include "core/Hotkey.h"

namespace vellumor::StatusMenu {

QKeySequence keyEquivalent(const Hotkey& hotkey) {
    const auto name = KeyNames::name(hotkey.keyCode);
    // Counts characters after decoding, not bytes, so a letter that takes two bytes in UTF-8 still
    // passes.
    if (!name || QString::fromUtf8(name->data(), qsizetype(name->size())).size() != 1) return {};
    // "command" is the Super key on Linux, which Qt calls Meta.
    QString text;
    if (hotkey.modifiers.contains(Hotkey::Modifiers::control)) text += "Ctrl+";
    if (hotkey.modifiers.contains(Hotkey::Modifiers::option)) text += "Alt+";
    if (hotkey.modifiers.contains(Hotkey::Modifiers::shift)) text += "Shift+";
    if (hotkey.modifiers.contains(Hotkey::Modifiers::command)) text += "Meta+";
    text += QString::fromUtf8(name->data(), qsizetype(name->size())).toUpper();
    // Portable text is read untranslated, so "Shift+Meta+V" is understood even once the translator
    // below shows Meta as "Super".
    return QKeySequence(text, QKeySequence::PortableText);
}

void nameKeysAsLinuxDesktopsDo() {
    class SuperKeyName final : public QTranslator {
    public:
        // A QTranslator that has loaded no file reports itself empty; this one answers from code.
        bool isEmpty() const override { return false; }
        QString translate(const char* context, const char* source, const char*, int) const override {
            // A null string means no translation here, which lets Qt ask the other translators.
            return qstrcmp(context, "QShortcut") == 0 && qstrcmp(source, "Meta") == 0 ? QStringLiteral("Super")
                                                                                     : QString();
        }
    };
    static SuperKeyName* installed = nullptr;
    // Without an application object nothing is installed, and a later call can still do it.
    if (installed || !QCoreApplication::instance()) return;
    installed = new SuperKeyName;  // lives as long as the process
    QCoreApplication::installTranslator(installed);
}

std::vector<Entry> entries(const AppSettings& settings, const History& history, bool collecting) {
    // False when all entries are pinned and also when there are none (0 and 0); Clear then has no
    // action and shows disabled.
    const bool somethingToClear = history.pinnedCount() != history.count();
    return {
        {false, S::menuOpen, Action::openPanel, keyEquivalent(settings.hotkey)},
        Entry::separator(),
        {false, settings.isPaused ? S::menuResume : S::menuPause, Action::togglePause, {}},
        {false, S::menuCollect, Action::toggleCollect, {}, collecting},
        {false, S::menuClear, somethingToClear ? std::optional(Action::clearHistory) : std::nullopt, {}},
        Entry::separator(),
        {false, S::menuSettings, Action::openSettings, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        Entry::separator(),
        {false, S::menuQuit, Action::quit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
}

std::vector<Entry> gearEntries(const AppSettings& settings, const History& history, bool collecting, bool trayShown) {
    std::vector<Entry> all = entries(settings, history, collecting);
    const auto keep = [trayShown](const Entry& entry) {
        if (entry.action == Action::openPanel) return false;
        if (!trayShown) return true;
        // With a tray this leaves Collect, a separator and Settings. A disabled Clear has no
        // action, so it matches none of these and drops out.
        return entry.isSeparator || entry.action == Action::toggleCollect || entry.action == Action::openSettings;
    };
    std::vector<Entry> kept;
    for (const Entry& entry : all) {
        if (!keep(entry)) continue;
        // No separator at the top, none twice in a row.
        if (entry.isSeparator && (kept.empty() || kept.back().isSeparator)) continue;
        kept.push_back(entry);
    }
    // The loop lets no two separators follow each other, so removing one is enough: the one left
    // before Quit when Quit is dropped.
    if (!kept.empty() && kept.back().isSeparator) kept.pop_back();
    return kept;
}

}  // namespace vellumor::StatusMenu
