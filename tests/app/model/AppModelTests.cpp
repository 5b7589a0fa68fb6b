/*
 * Exercises AppModel against a real folder on disk: what it records, lists, saves, prunes and
 * reports in its banner, and how it behaves while the history is loading or cannot be read or
 * written. The tests share one fixture with a scratch folder, a settable clock and helpers that
 * build a model, feed it copies and decode the document. The usual path is to record, call
 * saveNow() and then waitForSaves(), and only then read the disk, because a write may still be
 * running when the call that asked for it returns. Several tests damage or replace the files by
 * hand between two models, which stands for a restart after a failure. Durations are measured with
 * the steady clock, while the dates of entries come from the fixture's clock, which tests advance
 * by hand.
 */
#include "app/model/AppModel.h"

#include <gtest/gtest.h>

#include <QThreadPool>
#include <fstream>
#include <regex>

#include "ModelTestSupport.h"
#include "app/platform/LoginItem.h"
#include "core/Json.h"

namespace vellumor::testing {
namespace {

using namespace std::chrono;

// The helpers work out their folder from data() on each call, so setting dataName redirects
// makeModel, saveHistory and historyOnDisk together. While dataName is empty they use the scratch
// folder itself, which is why tests without a table of cases can name folder.path() directly.
class AppModelTest : public ::testing::Test {
protected:
    // The data folder; a table of cases gives each case its own.
    fs::path data() const { return dataName.empty() ? folder.path() : folder.path() / dataName; }
    // The history, or the banner about it, is in place when this returns, unlike with
    // makeLoadingModel. A second call builds another model over the same files, as a restart
    // would.
    std::unique_ptr<AppModel> makeModel(bool screenshot = false) {
        return std::make_unique<AppModel>(Store(data()), AppLanguage::en, clock.function(), screenshot);
    }
    // As the program starts: the history comes from a worker, and is taken in when the
    // event loop next runs (or when something waits for it).
    std::unique_ptr<AppModel> makeLoadingModel() {
        return std::make_unique<AppModel>(Store(data()), AppLanguage::en, clock.function(), false,
                                          AppModel::Services{}, AppModel::HistoryLoading::inBackground);
    }
    // Saves these texts, oldest first, as the history on disk; the first is pinned.
    void saveHistory(std::initializer_list<const char*> texts) {
        // The newest entry is at the front, so items().back() is the first text given: {"a", "b"}
        // lists as b, a, and "a" gets the pin. The model is gone on return, leaving just its files
        // for the next one, and the clock has moved an hour per text.
        auto model = makeModel();
        recordTexts(*model, texts);
        model->togglePin(model->items().back().id);
        model->saveNow();
        model->waitForSaves();
    }
    std::vector<std::string> textsOnDisk() {
        std::vector<std::string> texts;
        for (const ClipItem& item : historyOnDisk().items) texts.push_back(item.text);
        return texts;
    }
    // Records texts oldest first, an hour apart, so the last one is at the top.
    void recordTexts(AppModel& model, std::initializer_list<const char*> texts) {
        for (const char* text : texts) {
            model.record(textSnapshot(text));
            // The clock also moves after the last text: three texts are recorded at 0, 1 and 2
            // hours and leave the clock at 3, so whatever is recorded next is newer still.
            clock.time += hours{1};
        }
    }
    // Reads the result rows, top first, which are the rows the selection moves over, and not
    // items().
    std::vector<std::string> listedTexts(const AppModel& model) {
        std::vector<std::string> texts;
        for (std::size_t row = 0; row < model.resultCount(); ++row) texts.push_back(model.result(row).text);
        return texts;
    }
    // Decodes the document itself instead of loading it through Store, so no backup or recovery
    // can take part in the answer. It reads whatever is on disk at that moment: wait for the saves
    // first, or the state before them is what you get.
    History historyOnDisk() {
        std::ifstream file(Store(data()).historyURL(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return JsonDecoder().decode<History>(bytes);
    }

    ScratchFolder folder;
    // Set it before building the model, since the Store is given its folder at that point.
    std::string dataName;
    TestClock clock;
};

TEST_F(AppModelTest, RecordingSavesOnceAfterTheLastChangeOfABurst) {
    auto model = makeModel();
    const auto start = steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        // The first copy has no wait before it, so ten copies have nine gaps and the burst lasts
        // about 900 ms.
        if (i > 0) settle(milliseconds{100});
        model->record(textSnapshot("copy " + std::to_string(i)));
    }
    const auto lastChange = steady_clock::now();
    EXPECT_EQ(model->historyWrites(), 0) << "a burst is written once, after it ends";
    ASSERT_TRUE(waitUntil([&] { return model->historyWrites() == 1; }));
    const auto written = steady_clock::now();
    model->waitForSaves();
    // The least quiet time that must pass before a write. Added to the 900 ms of the burst it
    // gives the 1250 ms below, which would fail if the wait ran from the first copy and not from
    // the last.
    EXPECT_GE(written - lastChange, milliseconds{350});
    EXPECT_GE(written - start, milliseconds{1250});
    // Waits well past the quiet time again, so that a second write from a timer left running would
    // show in the count.
    settle(milliseconds{600});
    EXPECT_EQ(model->historyWrites(), 1);
    EXPECT_EQ(historyOnDisk().count(), 10u);
}

TEST_F(AppModelTest, CopiesThatNeverRestStillReachTheDiskEverySoOften) {
    auto model = makeModel();
    const auto start = steady_clock::now();
    int copies = 0;
    // Copies 100 ms apart leave no gap as long as the quiet time checked in the test above, so a
    // write during this loop has to come from the upper limit on the wait.
    while (steady_clock::now() - start < AppModel::longestSaveWait * 2) {
        model->record(textSnapshot("copy " + std::to_string(copies++)));
        settle(milliseconds{100});
    }
    EXPECT_GE(model->historyWrites(), 1) << "a save put off for ever by a busy clipboard";
    model->waitForSaves();
    // The write may have happened part way through the loop, before the last copies were made, so
    // only a lower bound can be expected of the document.
    EXPECT_GE(historyOnDisk().count(), 1u);
}

TEST_F(AppModelTest, ASaveTakenInSlicesIsNotStartedAgainForEverByCopiesThatKeepComing) {
    // The entries are saved straight through Store, an hour older than the clock, so the copies
    // made below are newer. There are thousands of them to make the snapshot need many turns.
    std::vector<ClipItem> saved;
    for (int i = 0; i < 3000; ++i) {
        const std::string text = "saved " + std::to_string(i);
        saved.push_back(ClipItem::make(UUID::random(), ClipKind::text, text, {}, std::nullopt, {}, std::nullopt,
                                       std::nullopt, clock.time - hours{1}, std::nullopt, false,
                                       ContentHash::text(text)));
    }
    Store(folder.path()).saveHistory(History(saved));
    auto model = makeModel();
    // A slice per turn writes an entry or so: each copy would start the snapshot again.
    model->setSaveSlice(nanoseconds{1});
    const auto start = steady_clock::now();
    int copies = 0;
    // One longestSaveWait may pass before the save begins; the rest of the time is for the
    // snapshot to complete in slices, with a new copy arriving about every 5 ms.
    while (steady_clock::now() - start < AppModel::longestSaveWait * 3) {
        model->record(textSnapshot("copy " + std::to_string(copies++)));
        settle(milliseconds{5});
    }
    EXPECT_GE(model->historyWrites(), 1);
    model->waitForSaves();
    // More than the 3000 entries saved at the start means that copies made during the loop reached
    // the document too.
    EXPECT_GT(historyOnDisk().count(), 3000u);
}

// Whatever changes while the snapshot is being taken, the document written is the history
// as it is when the snapshot completes: new copies on top are taken along, any other
// change starts it again.
TEST_F(AppModelTest, ASaveTakenInSlicesWritesTheHistoryAsItIsWhenItCompletes) {
    struct Case {
        const char* name;
        std::function<void(AppModel&)> change;
        const char* first;
    };
    // The last field is the text expected on top afterwards. Index 0 is the newest, so
    // items()[2000] is "entry 999" and pinning it leaves "entry 2999" first, while deleting
    // items()[0] brings up "entry 2998".
    const Case cases[] = {
        {"a new copy", [](AppModel& model) { model.record(textSnapshot("copied while saving")); },
         "copied while saving"},
        {"three new copies",
         [](AppModel& model) {
             for (const char* text : {"one", "two", "three"}) model.record(textSnapshot(text));
         },
         "three"},
        {"a copy of an entry far down", [](AppModel& model) { model.record(textSnapshot("entry 5")); }, "entry 5"},
        {"a pin", [](AppModel& model) { model.togglePin(model.items()[2000].id); }, "entry 2999"},
        {"a deletion", [](AppModel& model) { model.deleteItem(model.items()[0].id); }, "entry 2998"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case; in a shared one the next model would load the entries of the
        // case before.
        dataName = c.name;
        auto model = makeModel();
        // Fills the engine directly, past the model's own record(), so reloadItems() has to follow
        // before the cases can index into items(). All entries carry the same time, so their order
        // rests on the order of recording.
        for (int i = 0; i < 3000; ++i)
            model->engine().record(textSnapshot("entry " + std::to_string(i)), model->settings(), clock.time);
        model->reloadItems();
        model->setSaveSlice(nanoseconds{0});
        model->beginSave();
        ASSERT_TRUE(model->hasPendingSave()) << "a slice of no time leaves the rest for later turns";
        // Gives some slices the chance to run, so that the change falls in the middle of the
        // snapshot and not right at its start.
        settle(milliseconds{5});
        c.change(*model);
        // Both conditions are needed: after a first write a further save may still be due, and the
        // document would then be a step behind the engine's history it is compared with.
        ASSERT_TRUE(waitUntil([&] { return model->historyWrites() >= 1 && !model->hasPendingSave(); }));
        model->waitForSaves();
        EXPECT_EQ(historyOnDisk(), model->engine().history());
        EXPECT_EQ(historyOnDisk().items[0].text, c.first);
    }
}

// Paused, a secret marker, an excluded application: a picture is refused like a text,
// before it is hashed or prepared.
TEST_F(AppModelTest, ARefusedCopyChangesNothing) {
    struct Case {
        const char* name;
        bool paused;
        bool concealed;
        std::optional<std::string> app;
    };
    // Each case gives a single ground for refusal, so one that stopped working could not hide
    // behind another.
    const Case cases[] = {
        {"paused", true, false, std::nullopt},
        {"concealed", false, true, std::nullopt},
        {"from an excluded application", false, false, "org.keepassxc.KeePassXC"},
    };
    for (const Case& c : cases) {
        for (const bool isPicture : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (isPicture ? ", a picture" : ", a text"));
            dataName = std::string(c.name) + (isPicture ? " picture" : " text");
            auto model = makeModel();
            model->setPaused(c.paused);
            ClipboardSnapshot copy = textSnapshot("secret", c.app);
            if (isPicture) {
                // The string has to go as well: a copy that holds both text and a picture becomes
                // a text entry, and the refusal of a picture would not be tested.
                copy.types = {platform::PasteboardTypes::png};
                copy.string.reset();
                copy.imageData = picture(7);
            }
            // Comes after the picture branch, which assigns the types anew and would drop the
            // marker.
            if (c.concealed) copy.types.push_back(std::string(PasteboardMarkers::concealed));
            model->record(copy);
            // An accepted picture appears in the list only once prepared, so looking at once could
            // find an empty list for the wrong reason.
            ASSERT_TRUE(waitForImages(*model));
            EXPECT_TRUE(model->items().empty());
            EXPECT_EQ(model->imagePreparations(), 0);
            EXPECT_FALSE(model->hasPendingSave());
            // Looks for the document and the picture folder by name instead of expecting an empty
            // folder, since pausing is a setting and may write the settings file.
            EXPECT_FALSE(fs::exists(Store(data()).historyURL()));
            EXPECT_FALSE(fs::exists(Store(data()).blobDirectory()));
        }
    }
}

TEST_F(AppModelTest, TheSamePictureCopiedTwiceIsPreparedOnce) {
    auto model = makeModel();
    ClipboardSnapshot copy;
    copy.types = {platform::PasteboardTypes::png};
    copy.imageData = picture(1);
    model->record(copy);
    ASSERT_TRUE(waitForImages(*model));
    ASSERT_EQ(model->items().size(), 1u);
    const UUID first = model->items()[0].id;
    // Pushes the picture down to row 1, so that finding it at row 0 later shows that it moved. The
    // same id shows that the old entry was reused and not replaced by a new one.
    model->record(textSnapshot("between"));
    clock.time += minutes{5};
    model->record(copy);
    ASSERT_TRUE(waitForImages(*model));
    EXPECT_EQ(model->imagePreparations(), 1);
    ASSERT_EQ(model->items().size(), 2u);
    EXPECT_EQ(model->items()[0].id, first) << "the picture moved back to the top";
    EXPECT_EQ(model->items()[0].kind, ClipKind::image);
}

TEST_F(AppModelTest, TextAndAPictureCopiedTogetherBecomeATextEntry) {
    auto model = makeModel();
    ClipboardSnapshot copy = textSnapshot("caption");
    copy.types.push_back(platform::PasteboardTypes::png);
    copy.imageData = picture(2);
    model->record(copy);
    ASSERT_TRUE(waitForImages(*model));
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_EQ(model->items()[0].kind, ClipKind::text);
    // The text decides the kind before any work on the picture starts; a count of 1 would mean
    // that a picture was prepared and then thrown away.
    EXPECT_EQ(model->imagePreparations(), 0);
}

TEST_F(AppModelTest, APictureFinishedAfterTheModelIsGoneChangesNothing) {
    {
        auto model = makeModel();
        ClipboardSnapshot copy;
        copy.types = {platform::PasteboardTypes::png};
        copy.imageData = picture(3, 1200, 900);
        // There is no wait for the picture here on purpose: the model is destroyed at the end of
        // this scope while a worker may still be busy with it.
        model->record(copy);
    }
    // First the worker must finish, then a result on its way to the model gets time to arrive.
    // Checking earlier could pass before anything had a chance to go wrong.
    QThreadPool::globalInstance()->waitForDone();
    settle(milliseconds{100});
    EXPECT_FALSE(fs::exists(Store(folder.path()).historyURL()));
    EXPECT_FALSE(fs::exists(Store(folder.path()).blobDirectory()));
}

TEST_F(AppModelTest, DeletingMovesTheHighlightToTheNeighbour) {
    auto model = makeModel();
    recordTexts(*model, {"e", "d", "c", "b", "a"});
    ASSERT_EQ(listedTexts(*model), (std::vector<std::string>{"a", "b", "c", "d", "e"}));

    model->selectLast();
    model->deleteItem(model->selectedItem()->id);
    EXPECT_EQ(model->selectedItem()->text, "d") << "deleting the last row highlights the new last row";

    model->moveSelection(-2);  // "b"
    // The highlight was on "d" at row 3, and two up is "b" at row 1. Once "b" is gone, "c" moves
    // up into row 1 and takes the highlight.
    model->deleteItem(model->selectedItem()->id);
    EXPECT_EQ(model->selectedItem()->text, "c") << "the row that took its place";

    while (model->resultCount() > 1) model->deleteItem(model->result(0).id);
    // The last entry goes outside the loop: with no row left, the selection has to become empty
    // and not keep the id of a deleted entry.
    model->deleteItem(model->result(0).id);
    EXPECT_FALSE(model->selectedID());
    EXPECT_TRUE(model->items().empty());
}

TEST_F(AppModelTest, PinningTogglesAndSaves) {
    auto model = makeModel();
    recordTexts(*model, {"keep me"});
    // Writes out the save that recording left pending, so that the pending save seen further down
    // can come from the pin alone.
    model->saveNow();
    model->waitForSaves();
    const UUID id = model->items()[0].id;
    model->togglePin(id);
    EXPECT_TRUE(model->items()[0].isPinned);
    EXPECT_TRUE(model->hasPendingSave());
    model->togglePin(id);
    EXPECT_FALSE(model->items()[0].isPinned);
    model->togglePin(UUID::random());  // not in the history: nothing happens
    model->saveNow();
    model->waitForSaves();
    EXPECT_FALSE(historyOnDisk().items[0].isPinned);
}

TEST_F(AppModelTest, AShorterRetentionPrunesAtOnceAndKeepsPinnedEntries) {
    auto model = makeModel();
    recordTexts(*model, {"old", "old and pinned"});
    model->togglePin(model->items()[0].id);
    // When the limit of a day is set, "old" is 3 days and 3 hours in age, "old and pinned" 3 days
    // and 2 hours, and "recent" one hour. Only the pin can save the second.
    clock.time += days{3};
    recordTexts(*model, {"recent"});
    model->saveNow();
    model->waitForSaves();

    // Keeping everything comes first and must leave all three entries, so that the loss which
    // follows is due to the shorter limit.
    model->setRetention(Retention::forever);
    EXPECT_EQ(model->items().size(), 3u);
    model->setRetention(Retention::day);
    EXPECT_EQ(listedTexts(*model), (std::vector<std::string>{"recent", "old and pinned"}));
    EXPECT_TRUE(model->hasPendingSave());
    model->saveNow();
    model->waitForSaves();
    EXPECT_EQ(historyOnDisk().count(), 2u);
    EXPECT_EQ(Store(folder.path()).loadSettings().retention, Retention::day);
}

TEST_F(AppModelTest, SettingsAreWrittenOnlyWhenTheyChange) {
    auto model = makeModel();
    const fs::path file = Store(folder.path()).settingsURL();
    int notified = 0;
    QObject::connect(model.get(), &AppModel::settingsChanged, [&] { ++notified; });

    // These four calls set what a new model already has, so none of them may create the file or
    // notify.
    model->setPaused(false);
    model->setPanelPosition(PanelPosition::pointer);
    model->setHotkey(Hotkey::defaultHotkey());
    model->restoreDefaultExcludedApps();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(notified, 0);

    model->setPanelPosition(PanelPosition::center);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(notified, 1);
    const auto written = fs::last_write_time(file);
    // Sets the file's time back by an hour. A rewrite within the same tick of the file system's
    // clock could otherwise leave the time looking unchanged.
    fs::last_write_time(file, written - hours{1});
    model->setPanelPosition(PanelPosition::center);
    EXPECT_EQ(fs::last_write_time(file), written - hours{1});
    EXPECT_EQ(Store(folder.path()).loadSettings().panelPosition, PanelPosition::center);
}

TEST_F(AppModelTest, ExcludedAppEditsAnswerWithTheirMessages) {
    auto model = makeModel();
    const ExcludedApp editor{"org.gnome.TextEditor", "Text Editor"};
    EXPECT_EQ(model->addExcludedApp(editor), std::nullopt);
    // Identifiers match whatever their letter case, and the message uses the name given in this
    // call, "Editor", not the "Text Editor" already listed.
    EXPECT_EQ(model->addExcludedApp({"ORG.GNOME.TEXTEDITOR", "Editor"}), "Editor is already on the list.");
    // An identifier made of spaces counts as no choice at all.
    EXPECT_EQ(model->addExcludedApp({"  ", "Nothing"}), "Choose an app.");
    EXPECT_EQ(model->settings().excludedApps.back(), editor);

    const auto defaults = PasswordManagers::defaults();
    model->removeExcludedApp(defaults[0]);
    model->removeExcludedApp(editor);
    // One added and two removed: defaults.size() + 1 - 2. Restoring then brings back the single
    // default that is missing, without repeating the others.
    EXPECT_EQ(model->settings().excludedApps.size(), defaults.size() - 1);
    model->restoreDefaultExcludedApps();
    EXPECT_EQ(model->settings().excludedApps.size(), defaults.size());
    EXPECT_EQ(Store(folder.path()).loadSettings(), model->settings());
}

TEST_F(AppModelTest, ANewLinuxUserStartsWithTheLinuxPasswordManagersAndAnOldListIsKept) {
    const Strings linuxWords{AppLanguage::en, Platform::linuxDesktop};
    const auto& linuxList = PasswordManagers::defaults(Platform::linuxDesktop);
    // Each call is a new start over the same folder. The platform comes with linuxWords, so the
    // result does not depend on the system that runs the tests.
    const auto start = [&] { return std::make_unique<AppModel>(Store(folder.path()), linuxWords, clock.function()); };
    EXPECT_EQ(start()->settings().excludedApps, linuxList);

    // Settings that cannot be read count as none.
    fs::create_directories(folder.path());
    std::ofstream(Store(folder.path()).settingsURL()) << "not settings";
    EXPECT_EQ(start()->settings().excludedApps, linuxList);

    // A list saved before is the user's list: loaded as it was, and not written back.
    AppSettings saved;
    saved.excludedApps = PasswordManagers::defaults(Platform::macOS);
    saved.excludedApps.push_back({"org.example.Vault", "Vault"});
    Store(folder.path()).save(saved);
    auto model = start();
    EXPECT_EQ(model->settings().excludedApps, saved.excludedApps);
    model->waitForSaves();
    EXPECT_EQ(Store(folder.path()).loadSettings().excludedApps, saved.excludedApps);

    // Restoring the defaults adds the Linux managers the old list lacks, after it.
    model->restoreDefaultExcludedApps();
    const auto& restored = model->settings().excludedApps;
    // Compares just as many entries as the saved list has: additions may follow, but the old
    // entries must keep their places, the user's own "Vault" among them.
    EXPECT_TRUE(std::equal(saved.excludedApps.begin(), saved.excludedApps.end(), restored.begin()));
    // Asks the capture policy instead of searching for an equal entry, because what counts is that
    // copies from the application are refused.
    for (const ExcludedApp& app : linuxList)
        EXPECT_TRUE(CapturePolicy::isExcluded(app.bundleID, restored)) << app.bundleID;
}

TEST_F(AppModelTest, AnUnwritableHistoryPutsTheSaveErrorInTheBannerAndKeepsTheEntries) {
    auto model = makeModel();
    // A folder where the document belongs cannot be replaced by a file, whoever we are.
    fs::create_directories(Store(folder.path()).historyURL() / "in the way");
    recordTexts(*model, {"still here"});
    model->saveNow();
    model->waitForSaves();
    // The end of the write and the arrival of its error in the banner are separate steps, so the
    // banner may come a little after waitForSaves() returns.
    ASSERT_TRUE(waitUntil([&] { return model->banner().has_value(); }));
    EXPECT_TRUE(model->banner()->starts_with("Could not save your history: ")) << *model->banner();
    ASSERT_EQ(model->resultCount(), 1u);
    EXPECT_EQ(model->result(0).text, "still here");
}

// Deleted means deleted even when the save after the delete fails: the next save that
// does not fail still rewrites the backup that holds the entry.
TEST_F(AppModelTest, AFailedSaveLeavesItsPurgeToTheNextSave) {
    saveHistory({"other", "s3cret"});
    auto model = makeModel();  // the backup holds both now
    const Store store(folder.path());
    // Searches the raw bytes and not decoded entries, so the deleted text is found wherever in the
    // backup it might remain.
    const auto backup = [&] {
        std::ifstream file(store.backupURL(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    ASSERT_NE(backup().find("s3cret"), std::string::npos);
    // Done after the model has loaded, so the load succeeds and only the save meets the folder in
    // its way.
    fs::remove(store.historyURL());
    fs::create_directories(store.historyURL() / "in the way");

    ASSERT_EQ(model->items().front().text, "s3cret");
    model->deleteItem(model->items().front().id);
    model->saveNow();
    model->waitForSaves();
    ASSERT_TRUE(waitUntil([&] { return model->banner().has_value(); })) << "the save did not fail";
    ASSERT_NE(backup().find("s3cret"), std::string::npos) << "the failed save purged it already";

    fs::remove_all(store.historyURL());
    // An ordinary copy that deletes nothing, so if the backup is purged now, that is owed to the
    // delete before the failed save.
    model->record(textSnapshot("later"));
    model->saveNow();
    model->waitForSaves();
    EXPECT_EQ(textsOnDisk(), (std::vector<std::string>{"later", "other"}));
    EXPECT_EQ(backup().find("s3cret"), std::string::npos);
}

TEST_F(AppModelTest, AnUnreadableHistoryIsSetAsideWithABannerAndRewritten) {
    {
        auto model = makeModel();
        recordTexts(*model, {"from the backup"});
        model->saveNow();
        model->waitForSaves();
    }
    {
        auto reread = makeModel();  // makes the backup of the good document
    }
    std::ofstream(Store(folder.path()).historyURL(), std::ios::trunc) << "{ not json";
    auto model = makeModel();
    ASSERT_TRUE(model->banner());
    EXPECT_TRUE(model->banner()->starts_with("Your history file could not be read. It was kept as history.corrupt-"))
        << *model->banner();
    ASSERT_EQ(model->resultCount(), 1u);
    EXPECT_EQ(model->result(0).text, "from the backup");
    // The entries came from the backup and the damaged document was moved away, so they still have
    // to be written as the new document.
    EXPECT_TRUE(model->hasPendingSave());
}

TEST_F(AppModelTest, AfterARecoveryTheBannerNamesTheFolderThePicturesWereKeptIn) {
    {
        auto model = makeModel();
        ClipboardSnapshot copy;
        copy.types = {platform::PasteboardTypes::png};
        copy.imageData = picture(5);
        model->record(copy);
        ASSERT_TRUE(waitForImages(*model));
        model->saveNow();
        model->waitForSaves();
    }
    std::ofstream(Store(folder.path()).historyURL(), std::ios::trunc) << "{ not json";
    // No second model was opened before the damage, unlike in the test above, so no backup lists
    // the picture and its file is among those moved.
    auto model = makeModel();
    ASSERT_TRUE(model->banner());
    // The match has to cover the whole banner. Its one group captures the folder's name, which is
    // then opened as a path, so the banner must name a folder that exists and holds the picture.
    const std::regex expected(
        R"(Your history file could not be read\. It was kept as history\.corrupt-\d{8}-\d{6}\.json and the last )"
        R"(backup was loaded\. Pictures and styled text your history no longer lists were moved to )"
        R"((Blobs\.kept-\d{8}-\d{6})\.)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(*model->banner(), match, expected)) << *model->banner();
    EXPECT_EQ(fs::directory_iterator(folder.path() / match[1].str())->path().extension(), ".png");
}

// An I/O error is not damage: nothing is moved, and no save replaces the document until
// it can be read; the refused save is tried again by itself, and then what was copied
// meanwhile joins the document.
TEST_F(AppModelTest, ADocumentThatCannotBeReadIsNotReplacedUntilItCanBe) {
    {
        auto model = makeModel();
        recordTexts(*model, {"saved before"});
        model->saveNow();
        model->waitForSaves();
    }
    const fs::path document = Store(folder.path()).historyURL(), away = folder.path() / "away.json";
    fs::rename(document, away);
    // The target is the bare file name, which resolves next to the link, that is, to the link
    // itself. Following it goes round until the system gives up with the error expected in the
    // banner.
    fs::create_symlink(document.filename(), document);  // cannot be opened, whoever runs the test

    auto model = makeModel();
    // Set before the save is refused, so that the next attempt falls within the time waitUntil
    // allows.
    model->setDocumentRetryDelay(milliseconds{200});
    ASSERT_TRUE(model->banner());
    EXPECT_EQ(*model->banner(), "Your history file could not be read (" +
                                    std::make_error_code(std::errc::too_many_symbolic_link_levels).message() +
                                    "). Nothing is saved until it can be.");
    recordTexts(*model, {"copied meanwhile"});
    model->saveNow();
    model->waitForSaves();
    EXPECT_EQ(model->historyWrites(), 0);
    // A save that replaced the document would have put a regular file where the link is.
    EXPECT_TRUE(fs::is_symlink(document));
    // The two entries are the link and away.json; a set-aside document or a leftover temporary
    // file would make it three.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2) << "nothing set aside";

    // From here the test asks for no save: the model has to find out by its own retry that the
    // document can be read again.
    fs::remove(document);
    fs::rename(away, document);
    ASSERT_TRUE(waitUntil([&] { return model->historyWrites() == 1; })) << "the refused save was not tried again";
    model->waitForSaves();
    EXPECT_FALSE(model->banner());
    EXPECT_EQ(listedTexts(*model), (std::vector<std::string>{"copied meanwhile", "saved before"}));
    EXPECT_EQ(historyOnDisk(), model->engine().history());
}

TEST_F(AppModelTest, ADamagedDocumentThatCannotBeSetAsideIsNotReplacedAndTheBannerSaysSo) {
    const fs::path document = Store(folder.path()).historyURL();
    fs::create_directories(folder.path());
    std::ofstream(document) << "{ damaged";
    std::vector<fs::path> taken;
    const auto now = system_clock::now();
    // The name for setting a document aside carries the second in which it is done. Seven files,
    // from one second before now to five after, take each name the model could choose, provided it
    // tries within that span.
    for (int s = -1; s <= 5; ++s) {
        taken.push_back(folder.path() / ("history.corrupt-" + Store::fileStamp(now + seconds{s}) + ".json"));
        std::ofstream(taken.back()) << "earlier";
    }

    auto model = makeModel();
    model->setDocumentRetryDelay(milliseconds{200});
    ASSERT_TRUE(model->banner());
    EXPECT_EQ(*model->banner(), "Your history file is damaged and could not be moved aside (" +
                                    std::make_error_code(std::errc::file_exists).message() +
                                    "). Nothing is saved until it can be.");
    recordTexts(*model, {"copied meanwhile"});
    model->saveNow();
    model->waitForSaves();
    EXPECT_EQ(model->historyWrites(), 0);
    std::ifstream kept(document);
    // The damaged bytes are still in place, so neither the save nor the failed move touched the
    // one copy there is.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "{ damaged");

    // Frees the names. The retry can then move the damaged document aside and write the new one,
    // and the banner changes to the usual one about a recovered history.
    for (const auto& path : taken) fs::remove(path);
    ASSERT_TRUE(waitUntil([&] { return model->historyWrites() == 1; })) << "the refused save was not tried again";
    model->waitForSaves();
    ASSERT_TRUE(model->banner());
    EXPECT_TRUE(model->banner()->starts_with("Your history file could not be read. It was kept as history.corrupt-"))
        << *model->banner();
    EXPECT_EQ(historyOnDisk().items.at(0).text, "copied meanwhile");
}

TEST_F(AppModelTest, ASaveLargerThanWhatIsReadBackIsRefusedWithTheSaveBannerAndChangesNothing) {
    Store store(folder.path());
    // Both models below get this store, so the limit holds for the save as well as for reading
    // back after the restart.
    store.historyByteLimit = 4096;
    {
        AppModel model(store, AppLanguage::en, clock.function());
        recordTexts(model, {"small"});
        model.saveNow();
        model.waitForSaves();
        // Control characters take six bytes each once escaped.
        model.record(textSnapshot(std::string(1000, '\x01')));
        // The 1000 characters come to 6000 bytes, over the limit of 4096, while the document with
        // "small" alone fits.
        model.saveNow();
        model.waitForSaves();
        ASSERT_TRUE(waitUntil([&] { return model.banner().has_value(); }));
        EXPECT_TRUE(model.banner()->starts_with("Could not save your history: ")) << *model.banner();
        EXPECT_EQ(historyOnDisk().count(), 1u);
    }
    AppModel restarted(store, AppLanguage::en, clock.function());
    // The refused save left the earlier document as it was, so a new start reads it without
    // complaint, and only the entry that was too large is missing.
    EXPECT_FALSE(restarted.banner());
    EXPECT_EQ(listedTexts(restarted), std::vector<std::string>{"small"});
}

// A picture copied just before Clear History is cleared with the rest, however long it
// took to prepare.
TEST_F(AppModelTest, APictureStillBeingPreparedWhenTheHistoryIsClearedIsDiscardedWithItsFiles) {
    auto model = makeModel();
    recordTexts(*model, {"pinned"});
    model->togglePin(model->items()[0].id);
    ClipboardSnapshot copy;
    copy.types = {platform::PasteboardTypes::png};
    copy.imageData = picture(6, 1200, 900);
    model->record(copy);
    // Makes sure the picture is still on its way; had it finished already, the clearing would just
    // remove an ordinary entry.
    ASSERT_EQ(model->imagesInPreparation(), 1);
    model->engine().clear(true);  // as Clear History does
    // The clearing went through the engine, so the model's own list has to be brought up to date.
    model->reloadItems();
    ASSERT_TRUE(waitForImages(*model));
    settle(milliseconds{100});
    EXPECT_EQ(listedTexts(*model), std::vector<std::string>{"pinned"});
    const fs::path blobs = Store(folder.path()).blobDirectory();
    // Either outcome will do: the folder was not created, or the picture's file was removed from
    // it again.
    EXPECT_TRUE(!fs::exists(blobs) || fs::is_empty(blobs));
}

// --- A history loaded in the background ----------------------------------------------

TEST_F(AppModelTest, AHistoryLoadingInTheBackgroundArrivesInOneStepWithTheCopiesMadeMeanwhile) {
    saveHistory({"oldest", "older", "old"});
    auto model = makeLoadingModel();
    EXPECT_FALSE(model->isHistoryLoaded());
    EXPECT_TRUE(model->items().empty());
    int itemsAnnounced = 0;
    QObject::connect(model.get(), &AppModel::itemsChanged, [&] { ++itemsAnnounced; });

    // Copied before the history is there: a new text, and one the history already has.
    recordTexts(*model, {"new", "older"});
    EXPECT_TRUE(model->items().empty());
    // Nothing may be written now: it would be an empty history over the real one.
    model->beginSave();
    EXPECT_EQ(model->historyWrites(), 0);
    EXPECT_EQ(textsOnDisk(), (std::vector<std::string>{"old", "older", "oldest"}));

    ASSERT_TRUE(waitUntil([&] { return model->isHistoryLoaded(); }));
    // One signal covers the loaded history and both waiting copies, so a listener does not see a
    // list that is half complete.
    EXPECT_EQ(itemsAnnounced, 1);
    // The copies are applied in order on top of old, older, oldest. "new" goes first and pushes
    // "older" to row 2; then "older" moves from there to the top, without a second entry.
    EXPECT_EQ(listedTexts(*model), (std::vector<std::string>{"older", "new", "old", "oldest"}));
    ASSERT_TRUE(model->selectedIndex());
    EXPECT_EQ(*model->selectedIndex(), 0u);
    EXPECT_TRUE(model->hasPendingSave());
    model->saveNow();
    model->waitForSaves();
    EXPECT_EQ(textsOnDisk(), (std::vector<std::string>{"older", "new", "old", "oldest"}));
}

// A clipboard that keeps changing through a long load: the newest copies are recorded once
// the history is there, the older ones beyond the bound are not held meanwhile.
TEST_F(AppModelTest, CopiesMadeWhileTheHistoryLoadsAreBoundedToTheNewest) {
    saveHistory({"from before"});
    auto model = makeLoadingModel();
    // Three times the bound, so that two thirds of the copies have to be dropped.
    const std::size_t copies = 3 * WaitingCopies::maxCopies;
    for (std::size_t i = 0; i < copies; ++i) {
        model->record(textSnapshot("copy " + std::to_string(i)));
        clock.time += seconds{1};
    }
    model->waitForHistory();
    std::vector<std::string> expected;
    // The condition tests i before lowering it, so the body sees copies - 1 down to copies -
    // maxCopies, newest first. With a bound of 10 there would be 30 copies, and 29 down to 20
    // would be expected.
    for (std::size_t i = copies; i-- > copies - WaitingCopies::maxCopies;) expected.push_back("copy " + std::to_string(i));
    expected.push_back("from before");
    EXPECT_EQ(listedTexts(*model), expected);
}

// What a quit, the settings or the panel do before the history has arrived waits for it,
// and comes after the copies made before.
TEST_F(AppModelTest, OperationsBeforeTheHistoryArrivesApplyToAllOfItInOrder) {
    struct Case {
        const char* name;
        std::function<void(AppModel&)> operation;
        std::vector<std::string> listed;
    };
    // The deletion relies on engine() giving the history with the waiting copy already on top: the
    // rows are then the copy, "b", "a", and items[1] is "b". Clearing takes the waiting copy too,
    // because it was made before.
    const Case cases[] = {
        {"quit: the copy is saved", [](AppModel&) {}, {"copied while loading", "b", "a"}},
        {"Clear History keeps the pinned entry only",
         [](AppModel& model) { model.clearHistory(true); }, {"a"}},
        {"deleting an entry of the loaded history",
         [](AppModel& model) { model.deleteItem(model.engine().history().items[1].id); },
         {"copied while loading", "a"}},
        {"a shorter retention", [](AppModel& model) { model.setRetention(Retention::day); },
         {"copied while loading", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dataName = c.name;
        saveHistory({"a", "b"});
        // Puts both saved entries beyond a day's retention. In the last case "b" is dropped for
        // its age, and "a" stays because saveHistory pinned it.
        clock.time += days{3};
        auto model = makeLoadingModel();
        model->record(textSnapshot("copied while loading"));
        c.operation(*model);
        // As the program's end does.
        model->waitForHistory();
        if (model->hasPendingSave()) model->saveNow();
        model->waitForSaves();
        EXPECT_EQ(listedTexts(*model), c.listed);
        EXPECT_EQ(textsOnDisk(), c.listed);
    }
}

// The first start writes the settings (the welcome was seen) while the history loads; the
// load must not take the temporary file of that write as a crash's leftover.
TEST_F(AppModelTest, TheLoadLeavesTheTemporaryFilesOfWritesMadeMeanwhile) {
    saveHistory({"a"});
    const fs::path leftover = data() / ".history.json.Ab12Cd";
    std::ofstream(leftover) << "cut short by a crash";
    auto model = makeLoadingModel();
    EXPECT_FALSE(fs::exists(leftover)) << "removed before anything can be written";

    // Created once the constructor has returned, so it stands for a write in progress. If the
    // clean-up ran with the load and not before it, this file would be gone.
    const fs::path inFlight = data() / ".settings.json.Xy34Zw";
    std::ofstream(inFlight) << "a settings save not yet renamed";
    model->markWelcomeSeen();
    ASSERT_TRUE(waitUntil([&] { return model->isHistoryLoaded(); }));
    EXPECT_TRUE(fs::exists(inFlight));
    EXPECT_FALSE(model->banner());
    EXPECT_TRUE(Store(data()).loadSettings({}).hasSeenWelcome);
}

TEST_F(AppModelTest, ADamagedDocumentLoadedInTheBackgroundStillGetsItsBanner) {
    saveHistory({"from the backup"});
    makeModel();  // makes the backup of the good document
    std::ofstream(Store(folder.path()).historyURL(), std::ios::trunc) << "{ not json";
    auto model = makeLoadingModel();
    int bannersAnnounced = 0;
    // Connecting after construction is early enough: the loaded history and its banner are taken
    // in only when the event loop next runs.
    QObject::connect(model.get(), &AppModel::bannerChanged, [&] { ++bannersAnnounced; });
    ASSERT_TRUE(waitUntil([&] { return model->isHistoryLoaded(); }));
    EXPECT_EQ(bannersAnnounced, 1);
    ASSERT_TRUE(model->banner());
    EXPECT_TRUE(model->banner()->starts_with("Your history file could not be read. It was kept as history.corrupt-"))
        << *model->banner();
    EXPECT_EQ(listedTexts(*model), std::vector<std::string>{"from the backup"});
    EXPECT_TRUE(model->hasPendingSave());
}

TEST_F(AppModelTest, ScreenshotModeWritesNothing) {
    auto model = makeModel(true);
    EXPECT_TRUE(model->accessibilityTrusted());
    recordTexts(*model, {"a", "b"});
    model->togglePin(model->items()[0].id);
    model->setPaused(true);
    model->setRetention(Retention::day);
    model->markWelcomeSeen();
    model->saveNow();
    model->waitForSaves();
    // Allows more than the usual quiet time, so that a save put off by the changes above would
    // have reached the folder by now.
    settle(milliseconds{500});
    EXPECT_TRUE(fs::is_empty(folder.path()));
    EXPECT_EQ(model->items().size(), 2u);
}

TEST_F(AppModelTest, TheLoginItemIsChangedThroughTheDesktopAndFailuresAreReported) {
    const fs::path autostart = folder.path() / "autostart";
    AppModel::Services services;
    services.loginItem = std::make_shared<platform::LoginItem>("/usr/bin/vellumor", autostart);
    AppModel model(Store(folder.path() / "data"), AppLanguage::en, clock.function(), false, services);
    int notified = 0;
    QObject::connect(&model, &AppModel::changed, [&] { ++notified; });

    EXPECT_EQ(model.setLaunchAtLogin(true), std::nullopt);
    EXPECT_TRUE(model.launchAtLogin());
    EXPECT_EQ(model.setLaunchAtLogin(false), std::nullopt);
    EXPECT_FALSE(model.launchAtLogin());

    // A regular file in place of the autostart folder makes the change fail, whatever rights the
    // user has.
    std::ofstream(folder.path() / "not a folder") << "x";
    AppModel::Services blocked;
    blocked.loginItem = std::make_shared<platform::LoginItem>("/usr/bin/vellumor", folder.path() / "not a folder");
    AppModel failing(Store(folder.path() / "data2"), AppLanguage::en, clock.function(), false, blocked);
    const auto message = failing.setLaunchAtLogin(true);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->starts_with("Could not change the login item: ")) << *message;
    // Counts the two changes of the first model. The listener is connected to that one alone, so
    // the failing model adds nothing.
    EXPECT_EQ(notified, 2);
}

TEST_F(AppModelTest, AccessibilityFollowsTheDesktopsAnswer) {
    bool trusted = false;
    AppModel::Services services;
    // Holds a reference to the local variable, so assigning to it changes the next answer. The
    // variable is declared before the model and therefore outlives it.
    services.accessibilityTrusted = [&] { return trusted; };
    AppModel model(Store(folder.path()), AppLanguage::en, clock.function(), false, services);
    EXPECT_FALSE(model.accessibilityTrusted());
    int notified = 0;
    QObject::connect(&model, &AppModel::accessibilityTrustedChanged, [&] { ++notified; });
    model.refreshAccessibility();
    EXPECT_EQ(notified, 0) << "an unchanged answer notifies nobody";
    trusted = true;
    // Returns before the new answer is taken in, so the old one still stands on the next line and
    // the change shows only after a wait.
    model.refreshAccessibilitySoon();
    EXPECT_FALSE(model.accessibilityTrusted());
    ASSERT_TRUE(waitUntil([&] { return model.accessibilityTrusted(); }));
    EXPECT_EQ(notified, 1);
}

}  // namespace
}  // namespace vellumor::testing
