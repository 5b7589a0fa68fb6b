// A desktop whose compositor does not let applications watch the clipboard: the program
// says so once, in a window, and quits.
#pragma once

#include <QString>
#include <filesystem>

#include "core/Strings.h"

class QMessageBox;

namespace vellumor::UnsupportedDesktop {

// The window that explains it.
QMessageBox* makeAlert(const Strings& strings);

// Shows the window the first time (remembered by a file in `dataFolder`); later starts
// only write the explanation to standard error. Needs the QApplication. Gives the exit status.
int tell(const Strings& strings, const std::filesystem::path& dataFolder);

}  // namespace vellumor::UnsupportedDesktop
