/*
 * Checks how a history entry turns into clipboard contents, and which keys paste it. Entries are
 * made by recording snapshots in a real model; PasteService then gives typed representations,
 * whose order and bytes are compared, or writes them to a clipboard. One test lets a clipboard
 * monitor look at such writes, to see that they do not come back as copies. The remaining tests
 * cover the key code for "v" and the choice of shortcut by the window in front.
 */
#include "app/model/PasteService.h"

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "app/model/ClipboardMonitor.h"
#include "app/platform/headless/FilePasteboard.h"
#include "app/platform/headless/HeadlessApplications.h"
#include "app/platform/headless/HeadlessKeySender.h"

namespace vellumor::testing {
namespace {

namespace Types = platform::PasteboardTypes;

// Keeps the order of the items, because the tests compare the order of the types as well as their
// presence.
std::vector<std::string> typesOf(const std::vector<platform::PasteboardItem>& items) {
    std::vector<std::string> types;
    for (const auto& item : items) types.push_back(item.type);
    return types;
}

// A missing type gives a word of its own, since an empty string is a valid result: the marker is
// present with no data.
std::string textOf(const std::vector<platform::PasteboardItem>& items, const std::string& type) {
    for (const auto& item : items)
        if (item.type == type) return std::string(item.data.begin(), item.data.end());
    return "<absent>";
}

class PasteServiceTest : public ::testing::Test {
protected:
    // Returns a reference into the model's list, which the next recording changes; tests that go
    // on recording keep a copy of the entry.
    const ClipItem& recorded(ClipboardSnapshot snapshot) {
        model.record(std::move(snapshot));
        // Pictures are prepared after record() returns, so the new entry is looked up once that is
        // done. EXPECT is used because ASSERT needs a function that returns nothing.
        EXPECT_TRUE(waitForImages(model));
        return model.items().front();
    }

    ScratchFolder folder;
    TestClock clock;
    AppModel model{Store(folder.path() / "data"), AppLanguage::en, clock.function()};
};

TEST_F(PasteServiceTest, WritesEveryRepresentationOfTheEntryInOrderWithTheMarker) {
    ClipboardSnapshot rich = textSnapshot("bold words");
    rich.rtf = std::vector<std::uint8_t>{'{', '}'};
    rich.html = std::vector<std::uint8_t>{'<', 'b', '>'};
    rich.types = {Types::string, Types::rtf, Types::html};
    const ClipItem text = recorded(rich);
    const ClipItem link = recorded(textSnapshot("https://example.com/a?b=c\n"));
    ClipboardSnapshot files;
    files.types = {Types::fileURL};
    files.fileURLs = {"file:///home/ann/Report%202025.pdf", "file:///home/ann/caf%C3%A9.txt"};
    const ClipItem fileItem = recorded(files);
    ClipboardSnapshot image;
    image.types = {Types::png};
    image.imageData = picture(5);
    // From here on this name hides the picture() helper, so the snapshot's image has to be made
    // above it.
    const ClipItem picture = recorded(image);

    struct Case {
        const char* what;
        // Refers to the entries above, which outlive the table.
        const ClipItem& item;
        bool plainText;
        std::vector<std::string> types;
    };
    // Asking for plain text drops the rich forms of a text and turns files into a string of paths.
    // A picture has no text to fall back on, so its representations stay the same.
    const std::vector<Case> cases{
        {"text with rich forms", text, false, {Types::string, Types::ownItem, Types::rtf, Types::html}},
        {"text, plain", text, true, {Types::string, Types::ownItem}},
        {"link", link, false, {Types::string, Types::ownItem, Types::url}},
        {"files", fileItem, false, {Types::fileURL, Types::ownItem}},
        {"files, plain", fileItem, true, {Types::string, Types::ownItem}},
        {"picture", picture, false, {Types::png, Types::tiff, Types::ownItem}},
        {"picture, plain: it has no text", picture, true, {Types::png, Types::tiff, Types::ownItem}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto items = PasteService::representations(c.item, model.engine(), c.plainText);
        EXPECT_EQ(typesOf(items), c.types);
        // The marker must be there in each case and be empty; if it were missing, the helper would
        // return "<absent>".
        EXPECT_EQ(textOf(items, Types::ownItem), "");
    }
    // The string keeps the line break that was copied, while the URL below is given without it.
    EXPECT_EQ(textOf(PasteService::representations(link, model.engine(), false), Types::string),
              "https://example.com/a?b=c\n");
    EXPECT_EQ(textOf(PasteService::representations(link, model.engine(), false), Types::url),
              "https://example.com/a?b=c");
    EXPECT_EQ(textOf(PasteService::representations(text, model.engine(), false), Types::html), "<b>");
    // As plain text the file URLs become decoded paths: %20 turns into a space and %C3%A9 into
    // "é". They are joined by a line break, with none after the last.
    EXPECT_EQ(textOf(PasteService::representations(fileItem, model.engine(), true), Types::string),
              "/home/ann/Report 2025.pdf\n/home/ann/café.txt");
    // Both files share one item, one URL to a line and still percent-encoded.
    EXPECT_EQ(textOf(PasteService::representations(fileItem, model.engine(), false), Types::fileURL),
              "file:///home/ann/Report%202025.pdf\nfile:///home/ann/caf%C3%A9.txt");
    const auto pictureItems = PasteService::representations(picture, model.engine(), false);
    // Index 1 is the TIFF, as the table above lists it second. It must decode to 64 by 48, the
    // default size of the test picture.
    EXPECT_EQ(ImageProcessing::pixelSize(pictureItems[1].data), (ImageProcessing::PixelSize{64, 48}));
}

TEST_F(PasteServiceTest, APictureWhoseFileIsGoneLeavesTheClipboardEmpty) {
    ClipboardSnapshot image;
    image.types = {Types::png};
    image.imageData = picture(6);
    const ClipItem item = recorded(image);
    // Removes the file behind the model's back: the entry stays in the history, but its image can
    // no longer be loaded.
    fs::remove(*model.engine().imageURL(item));
    MemoryPasteboard clipboard;
    // Gives the clipboard something to lose, so that finding it empty shows the old contents were
    // cleared and would not be pasted by mistake.
    clipboard.copy({MemoryPasteboard::text(Types::string, "what was there")});
    PasteService::write(item, model.engine(), false, clipboard);
    EXPECT_TRUE(clipboard.content.empty());
}

TEST_F(PasteServiceTest, APastedEntryIsNeverRecordedAgain) {
    fs::create_directory(folder.path() / "clipboard");
    platform::FilePasteboard clipboard(folder.path() / "clipboard");
    platform::HeadlessApplications applications;
    ClipboardMonitor monitor(model, clipboard, applications);
    const ClipItem entry = recorded(textSnapshot("paste me"));
    // Makes the second entry clearly the later one. If the paste below were recorded, "paste me"
    // would move in front of it.
    clock.time += std::chrono::hours{1};
    const ClipItem other = recorded(textSnapshot("newer"));

    // Even when the monitor is not told, the marker keeps the write out of the history.
    PasteService::write(entry, model.engine(), false, clipboard);
    monitor.check();
    EXPECT_EQ(model.items().front().id, other.id);
    EXPECT_EQ(clipboard.string(Types::string), "paste me");

    PasteService::write(entry, model.engine(), true, clipboard);
    // This time the monitor is told: it takes the clipboard's present change count as seen, so the
    // check below finds nothing new.
    monitor.skipCurrentChange();
    EXPECT_EQ(monitor.lastChangeCount(), clipboard.changeCount());
    monitor.check();
    EXPECT_EQ(model.items().front().id, other.id);
    // Neither write added an entry: the two recorded at the start are all there is.
    EXPECT_EQ(model.items().size(), 2u);
}

TEST_F(PasteServiceTest, TheKeystrokeUsesTheKeyThatTypesVInTheCurrentLayout) {
    platform::HeadlessKeySender keys;
    // Before a layout is set no key types "v", and the lookup answers with nothing instead of a
    // default key.
    EXPECT_EQ(KeyboardLayout::keyCode(U'v', keys), std::nullopt);
    keys.layout = {{U'v', 47}, {U'x', 11}};  // Dvorak puts "v" on the key of "."
    EXPECT_EQ(KeyboardLayout::keyCode(U'v', keys), 47u);
    keys.trusted = true;
    PasteService::sendPaste(keys, platform::PasteShortcut::controlV);
    EXPECT_EQ(keys.pastes, 1);
}

TEST(PasteShortcut, TerminalsGetCtrlShiftVEverythingElseCtrlV) {
    platform::HeadlessApplications applications;
    // The last value says whether the application is a terminal. These two differ in it, and so in
    // the shortcut they get.
    applications.install({"org.example.Term", "Example Term", std::nullopt, true});
    applications.install({"org.example.Editor", "Editor", std::nullopt, false});
    struct Case {
        const char* what;
        std::optional<platform::RunningApplication> target;
        platform::PasteShortcut expected;
    };
    using platform::PasteShortcut;
    using platform::RunningApplication;
    // A target is known by its installed entry, its id, its window class or its window instance.
    // Class "St" matches whatever its case and instance "st-256color" matches too, but
    // "Stellarium" does not, although it begins with the same letters. An empty target and no
    // target both give Ctrl+V.
    const std::vector<Case> cases{
        {"an entry in the TerminalEmulator category", RunningApplication{"org.example.Term", "Example Term"},
         PasteShortcut::controlShiftV},
        {"an editor", RunningApplication{"org.example.Editor", "Editor"}, PasteShortcut::controlV},
        {"a common terminal without an entry, by id", RunningApplication{"kitty", std::nullopt},
         PasteShortcut::controlShiftV},
        {"a common terminal by window class, in any case", RunningApplication{std::nullopt, "St"},
         PasteShortcut::controlShiftV},
        {"a common terminal by window instance", RunningApplication{std::nullopt, "Terminal", 0, 0, {"st-256color", "x"}},
         PasteShortcut::controlShiftV},
        {"a name that only contains a terminal's", RunningApplication{std::nullopt, "Stellarium"},
         PasteShortcut::controlV},
        {"an unknown window", RunningApplication{}, PasteShortcut::controlV},
        {"no window", std::nullopt, PasteShortcut::controlV},
    };
    for (const Case& c : cases) EXPECT_EQ(PasteService::pasteShortcut(c.target, applications), c.expected) << c.what;
}

}  // namespace
}  // namespace vellumor::testing
