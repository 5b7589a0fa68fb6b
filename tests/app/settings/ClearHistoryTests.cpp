/*
 * Tests clearing the history: the question that is asked, the alert built from it, and what
 * confirming does to the model, the thumbnail cache and the file on disk. A history is first
 * written to the fixture's store and then loaded, since the model sees the written entries through
 * load(). ClearHistory::question yields nothing when there is nothing to remove, and otherwise
 * makeAlert turns its result into a message box. Tests that go through ClearHistory::confirm must
 * queue the answer beforehand, because confirm returns after the alert has been answered.
 */
#include "app/settings/ClearHistory.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "SettingsFixture.h"
#include "app/settings/HistorySettings.h"

namespace vellumor {
namespace {

// A history of `count` texts, the first `pinned` of them pinned.
void writeHistory(sample::Fixture& fixture, int count, int pinned) {
    // The builder collects entries in memory; the store has them after write().
    sample::Builder history(fixture.store);
    for (int i = 0; i < count; ++i) {
        // Entry i is i + 1 minutes old, so the entries run from newest to oldest and the pinned
        // ones are the newest.
        history.text("entry " + std::to_string(i), fixture.time - std::chrono::minutes(i + 1));
        history.items().back().isPinned = i < pinned;
    }
    history.write();
}

// One history and the question expected for it. The counts in the body are count minus pinned, so
// 12 entries with 2 pinned must announce 10.
struct Case {
    int count, pinned;
    AppLanguage language;
    std::optional<std::string> body;  // none: nothing to ask
};

TEST(ClearHistoryTest, AsksWithTheCountOfWhatGoesAndMentionsPinnedEntriesOnlyWhenThereAreSome) {
    const std::vector<Case> cases{
        {10, 3, AppLanguage::en, "This removes 7 items from this computer. Pinned items are kept. This cannot be undone."},
        {5, 0, AppLanguage::en, "This removes 5 items from this computer. This cannot be undone."},
        {12, 2, AppLanguage::nl, "Dit verwijdert 10 items van deze computer. Vastgezette items blijven bewaard. Dit kan niet ongedaan worden gemaakt."},
        {4, 4, AppLanguage::en, std::nullopt},
        {0, 0, AppLanguage::en, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the entries and the language of one case out of the
        // next.
        sample::Fixture fixture;
        writeHistory(fixture, c.count, c.pinned);
        fixture.load(c.language);
        const auto question = ClearHistory::question(*fixture.model);
        // Must stop the test on a mismatch, because the lines below dereference both optionals.
        ASSERT_EQ(question.has_value(), c.body.has_value()) << c.count << "/" << c.pinned;
        if (!question) continue;
        EXPECT_EQ(question->removable, static_cast<std::size_t>(c.count - c.pinned));
        EXPECT_EQ(question->title, text(S::clearTitle, c.language));
        EXPECT_EQ(question->body, *c.body);
    }
}

TEST(ClearHistoryTest, TheAlertLeadsWithTheDestructiveButton) {
    sample::Fixture fixture;
    writeHistory(fixture, 2, 0);
    fixture.load();
    const auto question = ClearHistory::question(*fixture.model);
    ASSERT_TRUE(question);
    // The caller owns the alert. It is inspected here without being shown, so no answer has to be
    // queued.
    std::unique_ptr<QMessageBox> alert(ClearHistory::makeAlert(*question, fixture.model->strings()));
    const QList<QAbstractButton*> buttons = alert->buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(alert->text(), "Clear the clipboard history?");
    EXPECT_EQ(alert->informativeText().toStdString(), question->body);
    EXPECT_EQ(alert->icon(), QMessageBox::Warning);
    QAbstractButton* clear = nullptr;
    // The button is found by its role, so the test does not depend on the order in which the
    // platform style arranges the buttons.
    for (QAbstractButton* button : buttons)
        if (alert->buttonRole(button) == QMessageBox::DestructiveRole) clear = button;
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->text(), "Clear History");
    // Return triggers the destructive button, while Escape leads to Cancel.
    EXPECT_EQ(alert->defaultButton(), clear);
    EXPECT_EQ(alert->escapeButton()->text(), "Cancel");
}

// Answers the alert that `confirm` opens with the button of this role.
void answerNextAlert(QMessageBox::ButtonRole role) {
    // A zero timer fires once an event loop runs, which here is the one that waits inside the
    // alert. Call this before confirm: afterwards would be too late, as confirm would still be
    // waiting for a click.
    QTimer::singleShot(0, [role] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible())
                for (QAbstractButton* button : alert->buttons())
                    if (alert->buttonRole(button) == role) return button->click();
    });
}

TEST(ClearHistoryTest, ConfirmingKeepsThePinnedEntriesEmptiesThePictureCacheAndSaves) {
    testing::SettingsFixture app;
    {
        sample::Builder history(app.fixture.store);
        history.text("pinned", app.fixture.time - std::chrono::minutes(1)).isPinned = true;
        history.text("loose", app.fixture.time - std::chrono::minutes(2));
        history.image(64, 48, app.fixture.time - std::chrono::minutes(3));
        history.write();
    }
    app.fixture.load();
    AppModel& model = app.model();
    // Index 2 is the picture, the oldest of the three entries at three minutes.
    const std::string thumbnail = model.store().blobURL(*model.items()[2].image->thumbnailFileName).string();
    // Loading the thumbnail puts it in the shared cache. Without this the later check for an empty
    // cache would prove nothing.
    ASSERT_TRUE(ThumbnailCache::shared().image(QString::fromStdString(thumbnail)));
    ASSERT_GT(ThumbnailCache::shared().count(), 0);

    answerNextAlert(QMessageBox::RejectRole);
    ClearHistory::confirm(model);
    EXPECT_EQ(model.items().size(), 3u) << "cancel changes nothing";
    EXPECT_GT(ThumbnailCache::shared().count(), 0);

    answerNextAlert(QMessageBox::DestructiveRole);
    ClearHistory::confirm(model);
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items()[0].text, "pinned");
    EXPECT_EQ(ThumbnailCache::shared().count(), 0);
    EXPECT_TRUE(model.hasPendingSave());
    // The removal is at first only pending. saveNow starts the write and waitForSaves lets it
    // finish, so that the store read below sees the new file.
    model.saveNow();
    model.waitForSaves();
    EXPECT_EQ(app.fixture.store.loadHistory().history.count(), 1u);
}

TEST(ClearHistoryTest, TheHistoryTabCountsEveryEntryAndDisablesClearingAnEmptyHistory) {
    testing::SettingsFixture app;
    writeHistory(app.fixture, 3, 3);
    app.fixture.load();
    HistorySettings tab(app.model(), app.applications);
    EXPECT_EQ(tab.itemCount().text(), "3 items, stored only on this computer.");
    EXPECT_TRUE(tab.clearHistory().isEnabled());
    // No answer is queued here, so an alert opened by mistake would leave the test waiting.
    ClearHistory::confirm(app.model());  // only pinned entries: nothing is asked or removed
    EXPECT_EQ(app.model().items().size(), 3u);

    // A second fixture with nothing written to its store gives the empty history; the first one
    // still holds its three pinned entries.
    sample::Fixture empty;
    empty.load();
    HistorySettings emptyTab(*empty.model, app.applications);
    EXPECT_EQ(emptyTab.itemCount().text(), "0 items, stored only on this computer.");
    EXPECT_FALSE(emptyTab.clearHistory().isEnabled());
}

}  // namespace
}  // namespace vellumor
