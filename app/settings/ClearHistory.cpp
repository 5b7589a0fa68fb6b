/*
 * Counts what clearing would remove, asks the user about it, and clears on agreement. confirm()
 * runs the whole sequence: it waits for the history, takes the counts and texts from question(),
 * shows the box of makeAlert() and calls clear(). The other functions don't ask or wait by
 * themselves.
 */
#include "app/settings/ClearHistory.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <memory>

#include "app/model/AppModel.h"
#include "app/settings/SettingsLook.h"
#include "app/shared/ThumbnailCache.h"

namespace vellumor::ClearHistory {

using SettingsLook::text;

std::optional<Question> question(const AppModel& model) {
    const std::size_t pinned = model.history().pinnedCount();
    const std::size_t total = model.items().size();
    // Also keeps the unsigned subtraction below from wrapping round.
    if (total <= pinned) return std::nullopt;
    const std::size_t removable = total - pinned;
    const Strings& strings = model.strings();
    // With 12 entries of which 3 are pinned, removable is 9 and the text is the one that mentions
    // the pinned entries.
    return Question{removable, pinned, std::string(strings[S::clearTitle]),
                    strings.format(pinned == 0 ? S::clearBodyAll : S::clearBodyKeepPinned, {removable})};
}

QMessageBox* makeAlert(const Question& question, const Strings& strings, QWidget* parent) {
    auto* alert = new QMessageBox(parent);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(text(strings[S::appName]));
    alert->setText(text(question.title));
    alert->setInformativeText(text(question.body));
    QPushButton* clear = alert->addButton(text(strings[S::clearButton]), QMessageBox::DestructiveRole);
    QPushButton* cancel = alert->addButton(text(strings[S::cancel]), QMessageBox::RejectRole);
    alert->setDefaultButton(clear);
    // Escape or closing the box counts as Cancel.
    alert->setEscapeButton(cancel);
    alert->setObjectName(QStringLiteral("Vellumor.clearHistory"));
    return alert;
}

void clear(AppModel& model) {
    model.clearHistory(true);
    ThumbnailCache::shared().clear();
}

void confirm(AppModel& model) {
    // Asked about the whole history, not about the part read so far.
    model.waitForHistory();
    const std::optional<Question> asked = question(model);
    if (!asked) return;
    // The alert has no parent here, so this pointer is its only owner.
    std::unique_ptr<QMessageBox> alert(makeAlert(*asked, model.strings()));
    alert->setWindowModality(Qt::ApplicationModal);
    alert->setWindowFlag(Qt::WindowStaysOnTopHint);
    alert->exec();
    QAbstractButton* chosen = alert->clickedButton();
    if (chosen && alert->buttonRole(chosen) == QMessageBox::DestructiveRole) clear(model);
}

}  // namespace vellumor::ClearHistory
