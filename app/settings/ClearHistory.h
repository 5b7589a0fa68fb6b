// Clearing the history after asking: everything but the pinned entries goes.
#pragma once

#include <optional>
#include <string>

class QMessageBox;
class QWidget;

namespace vellumor {

class AppModel;
struct Strings;

namespace ClearHistory {

struct Question {
    std::size_t removable = 0;
    std::size_t pinned = 0;
    std::string title;
    std::string body;
};

// What the confirmation asks; none when there is nothing to remove.
std::optional<Question> question(const AppModel& model);
// The warning, its first button the destructive "Clear History", the second "Cancel".
QMessageBox* makeAlert(const Question& question, const Strings& strings, QWidget* parent = nullptr);
// Removes every entry that is not pinned, empties the picture cache and saves.
void clear(AppModel& model);
// Asks, modally and in front of other windows, and clears when the user agrees.
void confirm(AppModel& model);

}  // namespace ClearHistory
}  // namespace vellumor
