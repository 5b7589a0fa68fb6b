// The standard editing keys (cut, copy, paste, select all, undo, redo), closing a window
// (Ctrl+W, Escape) and moving between its tabs (Ctrl+Tab, Ctrl+Page Down and back), for
// the application's own windows, with Ctrl or Super as the command key.
// The panel handles its keys itself and is left alone.
#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

namespace vellumor::EditShortcuts {

// Installs the application-wide key filter once; later calls do nothing.
void install();
// While set (the shortcut recorder is listening) every key passes untouched.
void setSuspended(bool suspended);
bool isSuspended();
// Marks a window whose keys are never handled here.
void exclude(QWidget* window);

// The decision for one key press aimed at `target`: true when it was handled and must
// not travel further.
bool handle(QWidget* target, const QKeyEvent& event);

}  // namespace vellumor::EditShortcuts
