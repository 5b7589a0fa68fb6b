/*
 * Drives a HistoryEngine through real files in a scratch folder and checks three things after each
 * step: the result returned, the list in memory, and the bytes and file names on disk. Copies are
 * built as snapshots, and times are passed in as offsets from one fixed moment, so age and order
 * don't depend on the clock. A second engine over the same folder stands for a restart, which is
 * where loading, the backup and the repair of picture files come into play. Changes reach the
 * document through save, so a test that looks at it calls save first.
 */
#include "core/HistoryEngine.h"
#include "tests/core/TestPictures.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace vellumor;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

// Noon UTC, so the offsets used below, from 49 hours before to a few hours after, fall at known
// times of day. For example, t0 - 49h is 11:00 on 3 March.
const Date t0 = std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + 12h;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Passing std::nullopt for a source leaves that field unset, which is different from leaving the
// argument out and getting the default. The types list must not be empty: a copy that lists no
// types is ignored as unsupported even when it has a string.
ClipboardSnapshot textCopy(std::string text, std::optional<std::string> bundleID = "org.example.editor",
                           std::optional<std::string> appName = "Editor") {
    ClipboardSnapshot snapshot;
    snapshot.types = {"public.utf8-plain-text"};
    snapshot.string = std::move(text);
    snapshot.sourceBundleID = std::move(bundleID);
    snapshot.sourceAppName = std::move(appName);
    return snapshot;
}

ClipboardSnapshot pictureCopy(Bytes bytes) {
    ClipboardSnapshot snapshot;
    snapshot.types = {"public.png"};
    snapshot.imageData = std::move(bytes);
    snapshot.sourceBundleID = "org.example.paint";
    return snapshot;
}

// The pixels are all 128, so the size is what tells two of these pictures apart. Tests that need
// separate entries therefore ask for different sizes; the same size again would count as a
// repeated copy. Adding a constant gives floating-point pixels in libvips, hence the cast back to
// bytes before encoding.
Bytes png(int width, int height) {
    test::startVips();
    return test::encode((vips::VImage::black(width, height) + 128).cast(VIPS_FORMAT_UCHAR), ".png");
}

// With this retention, recording an entry removes no older one, so tests may place entries days
// apart. The tests of expiry pass their own settings at the step where pruning should happen.
AppSettings keepForever() {
    AppSettings settings;
    settings.retention = Retention::forever;
    return settings;
}

// Writes larger than the given size fail while this lives (as they would on a full disk),
// whoever runs the tests.
class FileSizeLimit {
public:
    // The limit holds for the whole process, including anything else it writes to a file, so keep
    // an instance alive just around the call that should fail. The current limit is saved first
    // because the destructor puts it back.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write past
        // the limit fails with EFBIG instead, which the code under test can handle. This has to be
        // in place before the limit is lowered.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        // Lowering the soft limit alone leaves the hard limit as it was, so the destructor can
        // raise the soft one again without special rights.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit goes back before the signal handler, the reverse of the constructor, so there
        // is no moment when the low limit meets the default action.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// Gives each test a data folder of its own, named after the process and the test, so that parallel
// runs don't meet. The folder is removed before and after, but not created here: a test that
// writes into it before an engine has stored anything must create it. Loops that run several cases
// in one test share the folder and have to clear it or use subfolders.
class HistoryEngineTest : public testing::Test {
protected:
    void SetUp() override {
        directory_ = fs::temp_directory_path() /
                     ("vellumor-engine-" + std::to_string(getpid()) + "-" +
                      testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier process may have had the same id and left its folder behind; its history
        // would be loaded as if it belonged to this test.
        fs::remove_all(directory_);
    }
    void TearDown() override {
        std::error_code ignored;
        // One test takes all permissions from the blob folder. If it stops before giving them
        // back, the folder could not be emptied below. Errors are ignored, as many tests have no
        // blob folder at all.
        fs::permissions(blobs(), fs::perms::owner_all, ignored);
        fs::remove_all(directory_, ignored);
    }

    // Each call makes a new Store on the same folder, so what a second one reads can come from
    // nowhere but the disk. Tests use this both to restart an engine and to check what was saved.
    Store store() const { return Store(directory_); }
    fs::path blobs() const { return directory_ / "Blobs"; }

    std::set<std::string> blobNames() const {
        std::set<std::string> names;
        // A missing folder counts as no blobs, since iterating over it would throw. Many tests
        // record text alone and expect an empty set here.
        if (!fs::is_directory(blobs())) return names;
        for (const auto& entry : fs::directory_iterator(blobs())) names.insert(entry.path().filename().string());
        return names;
    }

    // Blob files are named after their entry's id: ".png" for the picture, "-preview.png" for its
    // thumbnail, ".rtf" and ".html" for the side data.
    static std::string name(const UUID& id, std::string_view suffix) { return id.string() + std::string(suffix); }

    // Throws when the folder is missing, unlike blobNames, so a kept or moved folder that isn't
    // there fails the test rather than looking empty.
    static std::set<std::string> namesIn(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }

    // The files anywhere under the data folder whose bytes contain the text.
    std::set<std::string> filesContaining(std::string_view text) const {
        // The search compares raw bytes, so it misses text that JSON writes with escapes. Search
        // for plain letters, digits and spaces. Names come back relative to the data folder, with
        // the subfolder in front for blobs.
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(directory_)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream file(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)), {});
            if (bytes.find(text) != std::string::npos) found.insert(fs::relative(entry.path(), directory_).string());
        }
        return found;
    }

    // A wrong kind is reported without stopping, because GoogleTest's fatal checks can't be used
    // in a function that returns a value. The caller then goes on with whatever id the result has,
    // or a default one, so later failures may only follow from this one.
    static UUID addedID(const CaptureResult& result) {
        EXPECT_EQ(result.kind(), CaptureResult::Case::added);
        return result.itemID().value_or(UUID{});
    }

    fs::path directory_;
};

// A repeat is matched by its content and keeps its id and createdAt, while copiedAt takes the new
// time. The two source fields are refreshed separately: a field that the new copy leaves unset
// keeps its old value, so the entry ends up with the old application id and the new name
// "Terminal".
TEST_F(HistoryEngineTest, RepeatedTextIsMovedToTheFrontWithTheNewerSource) {
    HistoryEngine engine(store());
    const UUID first = addedID(engine.record(textCopy("hello"), keepForever(), t0));
    const UUID other = addedID(engine.record(textCopy("other"), keepForever(), t0 + 1s));

    ClipboardSnapshot again = textCopy("hello", std::nullopt, "Terminal");
    again.html = bytesOf("<b>hello</b>");
    EXPECT_EQ(engine.record(again, keepForever(), t0 + 2s), CaptureResult::moved(first));

    ASSERT_EQ(engine.history().count(), 2u);
    // A reference into the list, good only until the engine changes its history. Tests that go on
    // recording take a copy of the item instead.
    const ClipItem& front = engine.history().items.front();
    EXPECT_EQ(front.id, first);
    EXPECT_EQ(front.copiedAt, t0 + 2s);
    EXPECT_EQ(front.createdAt, t0);
    EXPECT_EQ(front.sourceBundleID, "org.example.editor");  // the new copy named no application id
    EXPECT_EQ(front.sourceAppName, "Terminal");
    EXPECT_TRUE(front.richTypes.empty());  // a refresh stores no side data
    EXPECT_TRUE(blobNames().empty());
    EXPECT_EQ(engine.history().items.back().id, other);
}

// Each refusal is compared together with its reason, so a copy refused on the wrong ground fails
// too. The excluded application is written in capitals to show that its id is matched whatever the
// case.
TEST_F(HistoryEngineTest, IgnoresWhatMayNotOrCannotBeRecorded) {
    AppSettings paused = keepForever();
    paused.isPaused = true;
    ClipboardSnapshot own = textCopy("mine");
    own.types.push_back(std::string(PasteboardMarkers::vellumor));
    ClipboardSnapshot noTypes = textCopy("untyped");
    // The string stays in place, so the empty type list alone must cause the refusal.
    noTypes.types.clear();
    ClipboardSnapshot webOnly;
    webOnly.types = {"public.url"};
    webOnly.fileURLs = {"https://example.com/a.txt"};
    ClipboardSnapshot blank = textCopy(" \n");

    const struct {
        const char* name;
        ClipboardSnapshot snapshot;
        AppSettings settings;
        IgnoreReason reason;
    } cases[] = {
        {"paused", textCopy("text"), paused, IgnoreReason::paused},
        {"own item", own, keepForever(), IgnoreReason::ownItem},
        {"excluded app", textCopy("secret", "COM.BITWARDEN.DESKTOP"), keepForever(), IgnoreReason::excludedApp},
        {"no types", noTypes, keepForever(), IgnoreReason::unsupported},
        {"web addresses only", webOnly, keepForever(), IgnoreReason::unsupported},
        {"blank text", blank, keepForever(), IgnoreReason::unsupported},
        {"no picture", pictureCopy(bytesOf("not a picture")), keepForever(), IgnoreReason::unsupported},
    };
    // One engine serves all the cases, so an entry or a file wrongly left by any of them shows in
    // the two checks after the loop.
    HistoryEngine engine(store());
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(engine.record(test.snapshot, test.settings, t0), CaptureResult::ignored(test.reason));
    }
    EXPECT_TRUE(engine.history().isEmpty());
    EXPECT_TRUE(blobNames().empty());
}

TEST_F(HistoryEngineTest, TextLimitCountsUtf8Bytes) {
    const std::string limit(static_cast<std::size_t>(Limits::maxTextBytes), 'a');
    std::string wide;
    // As many characters as the limit has bytes, but twice the bytes. A check that counted
    // characters would let this text through, while the right one refuses it just as it refuses
    // the plain text that is one byte over.
    for (std::int64_t i = 0; i < Limits::maxTextBytes; ++i) wide += "\xC3\xA9";  // é: two bytes, one character

    HistoryEngine engine(store());
    EXPECT_EQ(engine.record(textCopy(limit), keepForever(), t0).kind(), CaptureResult::Case::added);
    EXPECT_EQ(engine.record(textCopy(limit + "a"), keepForever(), t0), CaptureResult::ignored(IgnoreReason::tooLarge));
    EXPECT_EQ(engine.record(textCopy(wide), keepForever(), t0), CaptureResult::ignored(IgnoreReason::tooLarge));
    EXPECT_EQ(engine.history().count(), 1u);
}

// Side data is judged piece by piece: an RTF part that is empty, too large or can't be written is
// dropped, while the HTML and the text stay. The size limit is inclusive, so exactly maxRichBytes
// is kept and one byte more is not.
TEST_F(HistoryEngineTest, KeepsOnlySideDataThatFitsAndCanBeWritten) {
    const Bytes html = bytesOf("<p>hi</p>");
    const struct {
        const char* name;
        std::optional<Bytes> rtf;
        std::vector<std::string> richTypes;
    } cases[] = {
        {"both", bytesOf("{\\rtf1 hi}"), {"public.rtf", "public.html"}},
        {"empty rtf", Bytes{}, {"public.html"}},
        {"rtf at the limit", Bytes(static_cast<std::size_t>(Limits::maxRichBytes), 'r'), {"public.rtf", "public.html"}},
        {"rtf over the limit", Bytes(static_cast<std::size_t>(Limits::maxRichBytes) + 1, 'r'), {"public.html"}},
    };
    HistoryEngine engine(store());
    int copy = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case needs a text of its own. The same text again would be a repeat, which is moved
        // to the front without storing side data, and the case would then check nothing.
        ClipboardSnapshot snapshot = textCopy("text " + std::to_string(++copy));
        snapshot.rtf = test.rtf;
        snapshot.html = html;
        const UUID id = addedID(engine.record(snapshot, keepForever(), t0));
        const ClipItem item = *engine.history().item(id);
        EXPECT_EQ(item.richTypes, test.richTypes);
        EXPECT_EQ(engine.richData(item, RichType::html), html);
        // HTML is kept in all the cases, so two recorded types mean that the RTF was stored as
        // well and its file must exist. With one type there must be no such file.
        EXPECT_EQ(blobNames().count(name(id, ".rtf")), test.richTypes.size() == 2 ? 1u : 0u);
    }

    // Side data that cannot be written is left out; the text is still recorded.
    ClipboardSnapshot snapshot = textCopy("unwritable rtf");
    // Twice the limit of 32 KiB set below, so writing it fails, while the nine bytes of HTML fit.
    snapshot.rtf = Bytes(64 * 1024, 'r');
    snapshot.html = html;
    // Starts as a result that addedID would report, so the check can pass only on what record
    // returns. It is declared out here because the limit must end before the checks run.
    CaptureResult result = CaptureResult::ignored(IgnoreReason::unsupported);
    {
        FileSizeLimit limit(32 * 1024);
        result = engine.record(snapshot, keepForever(), t0);
    }
    const UUID id = addedID(result);
    EXPECT_EQ(engine.history().item(id)->richTypes, std::vector<std::string>{"public.html"});
    // A write that fails partway must also take its unfinished file away.
    EXPECT_FALSE(blobNames().count(name(id, ".rtf")));
}

TEST_F(HistoryEngineTest, RichDataOnlyForTypesTheEntryRecorded) {
    HistoryEngine engine(store());
    ClipboardSnapshot snapshot = textCopy("styled");
    snapshot.rtf = bytesOf("{\\rtf1 styled}");
    const UUID id = addedID(engine.record(snapshot, keepForever(), t0));
    // Written after the record call because the blob folder exists by then, created for the RTF
    // file. A stream opened in a missing folder would fail without a word, and the check for HTML
    // would pass for the wrong reason.
    std::ofstream(blobs() / name(id, ".html")) << "<i>stray</i>";  // exists, but not recorded

    const ClipItem item = *engine.history().item(id);
    EXPECT_EQ(engine.richData(item, RichType::rtf), snapshot.rtf);
    EXPECT_FALSE(engine.richData(item, RichType::html));
    // Type names are compared exactly: the RTF is there, but a name in another case doesn't find
    // it.
    EXPECT_FALSE(engine.richData(item, "public.RTF"));
}

// The limit counts file URLs, not list positions. The web address put in before the fourth file is
// skipped without using up a place, so the entry still holds the first maxFilesPerItem paths.
// Percent escapes are decoded: "file%200" becomes "file 0".
TEST_F(HistoryEngineTest, FileCopyKeepsTheFirstFileURLsOnly) {
    ClipboardSnapshot snapshot;
    snapshot.types = {"public.file-url"};
    std::vector<std::string> expected;
    for (int i = 0; i < 600; ++i) {
        if (i == 3) snapshot.fileURLs.push_back("https://example.com/page");
        snapshot.fileURLs.push_back("file:///home/ann/file%20" + std::to_string(i));
        if (i < Limits::maxFilesPerItem) expected.push_back("/home/ann/file " + std::to_string(i));
    }

    HistoryEngine engine(store());
    const UUID id = addedID(engine.record(snapshot, keepForever(), t0));
    const ClipItem item = *engine.history().item(id);
    EXPECT_EQ(item.kind, ClipKind::file);
    EXPECT_EQ(item.filePaths, expected);
    EXPECT_EQ(item.contentHash, ContentHash::files(expected));
    // Each of the first two lines is 16 characters and a line break, 34 in all. Breaks stand
    // between paths and not after the last, hence one fewer than there are paths.
    EXPECT_EQ(item.text.substr(0, 34), "/home/ann/file 0\n/home/ann/file 1\n");
    EXPECT_EQ(std::count(item.text.begin(), item.text.end(), '\n'), Limits::maxFilesPerItem - 1);

    // The hash covers the paths that were kept, so the same long copy, cut to the same paths,
    // finds its entry again.
    EXPECT_EQ(engine.record(snapshot, keepForever(), t0 + 1s), CaptureResult::moved(id));
    EXPECT_EQ(engine.history().count(), 1u);
}

// What a copy made while the history loads keeps until it can be recorded: only what
// recording it would use, and nothing of a copy it would refuse.
TEST_F(HistoryEngineTest, TheRecordablePartOfACopyRecordsTheSameEntryAsTheWholeCopy) {
    AppSettings paused = keepForever();
    paused.isPaused = true;
    const Bytes picture = png(8, 8);

    ClipboardSnapshot styled = textCopy("styled");
    styled.rtf = bytesOf("{\\rtf1 styled}");
    // One byte over the limit for side data, so the HTML is dropped while the RTF stays. The text
    // decides the kind of entry, so the picture and the web address are dropped as well. That
    // leaves 6 bytes of "styled" and 14 of RTF.
    styled.html = Bytes(static_cast<std::size_t>(Limits::maxRichBytes) + 1, 'h');
    styled.imageData = picture;
    styled.fileURLs = {"https://example.com/"};
    ClipboardSnapshot files;
    files.types = {"public.file-url", "public.utf8-plain-text"};
    files.string = "a list of files";
    // Neither of these gives a path: one is a web address, the other a file URL with a host and
    // nothing after it. The files that follow have URLs of 14 bytes for f0 to f9, 15 for f10 to
    // f99 and 16 for f100 to f499, which are the 500 that the expected size adds up. The string
    // isn't part of that sum, as a file copy doesn't use it.
    files.fileURLs = {"https://example.com/", "file://example.com"};
    for (int i = 0; i < 600; ++i) files.fileURLs.push_back("file:///srv/f" + std::to_string(i));
    ClipboardSnapshot noPaths;
    noPaths.types = {"public.file-url"};
    noPaths.fileURLs = {"file://example.com"};
    ClipboardSnapshot captioned = pictureCopy(picture);
    // Blank text doesn't make this a text copy, so the picture is what gets recorded, and the
    // expected size leaves no room for the blank string or the HTML.
    captioned.string = " \n";
    captioned.html = bytesOf("<img>");
    ClipboardSnapshot concealed = textCopy("hunter2");
    concealed.types.push_back(std::string(PasteboardMarkers::concealed));

    const struct {
        const char* name;
        ClipboardSnapshot snapshot;
        AppSettings settings;
        bool kept;
        std::size_t keptBytes;  // of its text, side data, picture and file URLs
    } cases[] = {
        {"text: the side data that fits, no picture", styled, keepForever(), true, 6 + 14},
        {"text over the limit", textCopy(std::string(static_cast<std::size_t>(Limits::maxTextBytes) + 1, 'a')),
         keepForever(), false, 0},
        {"files: the first that have a path", files, keepForever(), true, 14 * 10 + 15 * 90 + 16 * 400},
        {"files without a path", noPaths, keepForever(), false, 0},
        {"a picture alone", captioned, keepForever(), true, picture.size()},
        {"a picture over the limit", pictureCopy(Bytes(static_cast<std::size_t>(Limits::maxImageBytes) + 1, 'p')),
         keepForever(), false, 0},
        {"concealed", concealed, keepForever(), false, 0},
        {"paused", textCopy("while paused"), paused, false, 0},
        {"from an excluded application", textCopy("secret", "com.bitwarden.desktop"), keepForever(), false, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto part = HistoryEngine::recordablePart(test.snapshot, test.settings);
        ASSERT_EQ(part.has_value(), test.kept);
        if (!part) continue;
        std::size_t bytes = 0;
        for (const auto& data : {part->rtf, part->html, part->imageData}) bytes += data ? data->size() : 0;
        for (const auto& url : part->fileURLs) bytes += url.size();
        EXPECT_EQ(bytes + (part->string ? part->string->size() : 0), test.keptBytes);
        // The types and the source are carried over unchanged, even where the data for a type was
        // dropped. The part goes through record later like any other copy, and record looks at
        // both.
        EXPECT_EQ(part->types, test.snapshot.types);
        EXPECT_EQ(part->sourceBundleID, test.snapshot.sourceBundleID);
        EXPECT_EQ(part->sourceAppName, test.snapshot.sourceAppName);

        // The loop variable is a reference into the array, so the difference of the addresses is
        // the index of the case. Looping by value would break this. Every case gets two folders of
        // its own, so entries of earlier cases can't turn a copy into a repeat.
        const std::string folder = std::to_string(&test - cases);
        HistoryEngine whole(Store(directory_ / ("whole" + folder))), fromPart(Store(directory_ / ("part" + folder)));
        const CaptureResult recorded = whole.record(test.snapshot, test.settings, t0);
        // Only the kinds are compared, because the two engines give their entries different ids.
        // For the same reason the loop below leaves out the ids, and for pictures it compares the
        // byte count and not the file names.
        ASSERT_EQ(fromPart.record(*part, test.settings, t0).kind(), recorded.kind());
        ASSERT_EQ(fromPart.history().count(), whole.history().count());
        for (std::size_t i = 0; i < whole.history().count(); ++i) {
            const ClipItem& a = whole.history().items[i];
            const ClipItem& b = fromPart.history().items[i];
            EXPECT_EQ(b.kind, a.kind);
            EXPECT_EQ(b.text, a.text);
            EXPECT_EQ(b.filePaths, a.filePaths);
            EXPECT_EQ(b.richTypes, a.richTypes);
            EXPECT_EQ(b.contentHash, a.contentHash);
            ASSERT_EQ(bool(b.image), bool(a.image));
            if (a.image) {
                EXPECT_EQ(b.image->byteCount, a.image->byteCount);
            }
        }
    }
    // What recording refuses outright, it refuses from the whole copy too.
    for (const auto& test : cases) {
        if (test.kept) continue;
        SCOPED_TRACE(test.name);
        // All the refused cases can share this folder, since none of them may leave an entry
        // there.
        HistoryEngine whole(Store(directory_ / "refused"));
        EXPECT_NE(whole.record(test.snapshot, test.settings, t0).kind(), CaptureResult::Case::added);
    }
}

// A picture 700 pixels wide gets a smaller preview file, while one of 20 by 20 gets none and its
// own file serves as the preview. The hash is that of the copied bytes, which lets a later copy be
// recognized from its bytes alone. An item without a picture has neither address.
TEST_F(HistoryEngineTest, PictureIsStoredAsPngWithThumbnail) {
    HistoryEngine engine(store());
    const Bytes wide = png(700, 20);
    const UUID id = addedID(engine.record(pictureCopy(wide), keepForever(), t0));
    const ClipItem item = *engine.history().item(id);

    ASSERT_TRUE(item.image);
    EXPECT_EQ(item.kind, ClipKind::image);
    EXPECT_EQ(item.text, "");
    EXPECT_EQ(item.contentHash, ContentHash::image(wide));
    EXPECT_EQ(item.image->width, 700);
    EXPECT_EQ(item.image->height, 20);
    EXPECT_EQ(item.image->fileName, name(id, ".png"));
    EXPECT_EQ(item.image->thumbnailFileName, name(id, "-preview.png"));
    EXPECT_EQ(blobNames(), (std::set<std::string>{name(id, ".png"), name(id, "-preview.png")}));
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(blobs() / item.image->fileName)), item.image->byteCount);
    EXPECT_EQ(engine.imageURL(item), blobs() / name(id, ".png"));
    EXPECT_EQ(engine.previewURL(item), blobs() / name(id, "-preview.png"));

    const UUID small = addedID(engine.record(pictureCopy(png(20, 20)), keepForever(), t0 + 1s));
    const ClipItem smallItem = *engine.history().item(small);
    EXPECT_FALSE(smallItem.image->thumbnailFileName);
    EXPECT_EQ(engine.previewURL(smallItem), blobs() / name(small, ".png"));
    EXPECT_FALSE(engine.imageURL(ClipItem{}));
    EXPECT_FALSE(engine.previewURL(ClipItem{}));
}

TEST_F(HistoryEngineTest, RepeatedPictureIsFoundBeforeAnythingIsDecoded) {
    HistoryEngine engine(store());
    // Bytes that could never be decoded: only the hash can find the entry.
    const Bytes undecodable = bytesOf("pretend picture");
    // Built by hand: a valid picture under the hash of bytes that are none. If record tried to
    // decode those bytes before looking for the hash, it would answer "unsupported", as it does
    // for other bytes that are no picture. There is no thumbnail, so the entry owns exactly one
    // file.
    PreparedImage prepared{png(8, 8), std::nullopt, {8, 8}, ContentHash::image(undecodable)};
    const UUID id = addedID(engine.add(prepared, pictureCopy(undecodable), keepForever(), t0));

    EXPECT_EQ(engine.record(pictureCopy(undecodable), keepForever(), t0 + 1s), CaptureResult::moved(id));
    // add looks again too: the picture may have arrived while it was being prepared.
    EXPECT_EQ(engine.add(prepared, pictureCopy(undecodable), keepForever(), t0 + 2s), CaptureResult::moved(id));
    EXPECT_EQ(engine.history().count(), 1u);
    EXPECT_EQ(engine.history().items.front().copiedAt, t0 + 2s);
    EXPECT_EQ(blobNames().size(), 1u);
}

// Large pictures are written off the main thread, before the entry is added.
TEST_F(HistoryEngineTest, APictureWrittenAheadBecomesAnEntryOrLeavesNoFilesWhenItIsThereAlready) {
    HistoryEngine engine(store());
    const Bytes bytes = png(700, 20);
    // std::get throws if preparing failed, so a picture that can't be prepared ends the test here.
    const auto prepared = std::get<PreparedImage>(PreparedImage::prepare(bytes));
    // Storing needs a Store but no engine, and the id is chosen at this point, before there is an
    // entry. The same picture stored twice therefore gets two ids and, with a thumbnail each, four
    // files. add then either makes an entry under that id or, for a repeat, must delete the files
    // nobody will list.
    const auto first = HistoryEngine::storeImage(store(), prepared);
    const auto second = HistoryEngine::storeImage(store(), prepared);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(blobNames().size(), 4u);

    EXPECT_EQ(engine.add(*first, pictureCopy(bytes), keepForever(), t0), CaptureResult::added(first->id));
    const ClipItem item = *engine.history().item(first->id);
    EXPECT_EQ(item.image, first->info);
    EXPECT_EQ(item.contentHash, ContentHash::image(bytes));

    // The same picture, prepared twice: the second copy only refreshes the entry.
    EXPECT_EQ(engine.add(*second, pictureCopy(bytes), keepForever(), t0 + 1s), CaptureResult::moved(first->id));
    EXPECT_EQ(blobNames(), (std::set<std::string>{name(first->id, ".png"), name(first->id, "-preview.png")}));
    EXPECT_EQ(engine.history().count(), 1u);
}

// The two sizes make each of the writes fail in turn against a limit of 32 KiB. In the second case
// the picture, 1 KiB, fits and the thumbnail doesn't, so a file already written has to be taken
// back. The result is "unsupported", with no entry that points to a missing file.
TEST_F(HistoryEngineTest, PictureThatCannotBeWrittenLeavesNoFiles) {
    const struct {
        const char* name;
        std::size_t pngSize, thumbnailSize;
    } cases[] = {
        {"picture", 64 * 1024, 1024},
        {"thumbnail", 1024, 64 * 1024},
    };
    HistoryEngine engine(store());
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        PreparedImage prepared{Bytes(test.pngSize, 1), Bytes(test.thumbnailSize, 2), {800, 600},
                               ContentHash::image(bytesOf(test.name))};
        // Starts as a result that the check below would reject, so that only the answer of add can
        // satisfy it.
        CaptureResult result = CaptureResult::moved(UUID{});
        {
            FileSizeLimit limit(32 * 1024);
            result = engine.add(prepared, pictureCopy(bytesOf(test.name)), keepForever(), t0);
        }
        EXPECT_EQ(result, CaptureResult::ignored(IgnoreReason::unsupported));
        EXPECT_TRUE(blobNames().empty());
    }
    EXPECT_TRUE(engine.history().isEmpty());
}

TEST_F(HistoryEngineTest, NewEntryPrunesExpiredOnesWithTheirBlobs) {
    HistoryEngine engine(store());
    // A retention in days is counted in a calendar. With UTC fixed, a change to summer time on the
    // machine that runs the tests can't move the cutoff by an hour.
    engine.setCalendar(Calendar{"UTC"});
    // Recorded with settings that keep everything, so it survives the next calls although it is
    // the oldest. Being 700 wide it owns two files, and both must go with it.
    const UUID oldPicture = addedID(engine.record(pictureCopy(png(700, 10)), keepForever(), t0 - 49h));
    const UUID oldPinned = addedID(engine.record(textCopy("pinned"), keepForever(), t0 - 48h));
    engine.setPinned(true, oldPinned);
    ClipboardSnapshot styled = textCopy("styled");
    styled.html = bytesOf("<p>styled</p>");
    // Exactly one day before t0. Only entries older than the cutoff expire, so this one stays when
    // the new entry prunes, and goes once the time is two hours later.
    const UUID atCutoff = addedID(engine.record(styled, keepForever(), t0 - 24h));

    AppSettings day;
    day.retention = Retention::day;
    // This record prunes with its own settings and time. Of the three entries, the picture at 49
    // hours expires, the text at 48 hours is protected by its pin, and the one at exactly 24 hours
    // is not yet too old. The list stays ordered from newest to oldest.
    const UUID fresh = addedID(engine.record(textCopy("fresh"), day, t0));

    std::vector<UUID> ids;
    for (const auto& item : engine.history().items) ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<UUID>{fresh, atCutoff, oldPinned}));
    EXPECT_EQ(blobNames(), std::set<std::string>{name(atCutoff, ".html")});
    EXPECT_FALSE(engine.history().item(oldPicture));

    // Refreshing and using never prune; an explicit prune gives the number removed.
    EXPECT_EQ(engine.record(textCopy("fresh"), day, t0 + 2h), CaptureResult::moved(fresh));
    EXPECT_EQ(engine.history().count(), 3u);
    // By now the styled entry is 26 hours old, so the first call removes it together with its HTML
    // file. The second finds nothing left to remove, as the pinned entry doesn't count.
    EXPECT_EQ(engine.prune(day, t0 + 2h), 1u);
    EXPECT_EQ(engine.prune(day, t0 + 2h), 0u);
    EXPECT_TRUE(blobNames().empty());
}

TEST_F(HistoryEngineTest, DeleteAndClearRemoveTheBlobsOfWhatLeaves) {
    HistoryEngine engine(store());
    const UUID picture = addedID(engine.record(pictureCopy(png(700, 10)), keepForever(), t0));
    // A different width from the first picture, or it would be taken for a repeat and leave one
    // entry instead of two.
    const UUID pinned = addedID(engine.record(pictureCopy(png(800, 10)), keepForever(), t0 + 1s));
    engine.setPinned(true, pinned);
    ClipboardSnapshot styled = textCopy("styled");
    styled.rtf = bytesOf("{\\rtf1 styled}");
    const UUID text = addedID(engine.record(styled, keepForever(), t0 + 2s));

    engine.deleteItem(picture);
    engine.deleteItem(picture);  // gone already: nothing happens
    EXPECT_EQ(blobNames(), (std::set<std::string>{name(pinned, ".png"), name(pinned, "-preview.png"),
                                                  name(text, ".rtf")}));

    // The argument says whether pinned entries are kept. With true the styled text goes and the
    // pinned picture stays with both its files; with false the list and the blob folder end up
    // empty.
    engine.clear(true);
    EXPECT_EQ(blobNames(), (std::set<std::string>{name(pinned, ".png"), name(pinned, "-preview.png")}));
    ASSERT_EQ(engine.history().count(), 1u);

    engine.clear(false);
    EXPECT_TRUE(engine.history().isEmpty());
    EXPECT_TRUE(blobNames().empty());
}

// Deleted means deleted: the next save rewrites the backup made at start, and after Clear
// History removes the set-aside copies as well; a delete leaves those alone.
TEST_F(HistoryEngineTest, TheSaveAfterADeleteOrAClearLeavesNoCopyOfWhatWasRemoved) {
    for (const bool clearing : {false, true}) {
        SCOPED_TRACE(clearing ? "clear" : "delete");
        // Both rounds use the folder of the one test, so the second must not start with the files
        // of the first.
        fs::remove_all(directory_);
        UUID secret;
        {
            HistoryEngine engine(store());
            ClipboardSnapshot styled = textCopy("s3cret");
            styled.html = bytesOf("<b>s3cret</b>");
            secret = addedID(engine.record(styled, keepForever(), t0));
            engine.record(textCopy("other"), keepForever(), t0 + 1s);
            engine.save();
        }
        const std::string setAside = "history.corrupt-20240305-140709.json";
        // Stands for a folder of blobs kept aside earlier. Its file has a random id that no entry
        // lists, so deleting the entry has no link to it, and only clearing the history may remove
        // it.
        const std::string keptBlob = "Blobs.kept-20240305-140709/" + name(UUID::random(), ".html");
        std::ofstream(directory_ / setAside) << R"({"items":[{"text":"s3cret")";
        fs::create_directories(directory_ / "Blobs.kept-20240305-140709");
        std::ofstream(directory_ / keptBlob) << "<i>s3cret</i>";

        HistoryEngine engine(store());  // a restart: the backup holds the entry now
        ASSERT_TRUE(filesContaining("s3cret").contains("history.backup.json"));
        if (clearing) engine.clear(true);
        else engine.deleteItem(secret);
        engine.save();

        // The document, its backup and the entry's own HTML file must be free of the word in both
        // rounds. The two files that were set aside still hold it after a delete, but not after a
        // clear.
        const std::set<std::string> remaining =
            clearing ? std::set<std::string>{} : std::set<std::string>{setAside, keptBlob};
        EXPECT_EQ(filesContaining("s3cret"), remaining);
        EXPECT_EQ(store().loadHistory().history, engine.history());
        EXPECT_EQ(engine.takePurge(), Store::Purge{}) << "the save took it";
    }
}

TEST_F(HistoryEngineTest, ASaveThatFailsKeepsItsPurgeForTheNext) {
    HistoryEngine engine(store());
    const UUID id = addedID(engine.record(textCopy("gone"), keepForever(), t0));
    engine.clear(false);
    // takePurge hands over what the next save should purge and resets it, as the second call
    // shows. A clear sets both values and a delete the first alone; deleting an id that isn't
    // there sets neither.
    EXPECT_EQ(engine.takePurge(), (Store::Purge{true, true}));
    engine.deleteItem(id);  // gone already: nothing to purge
    EXPECT_EQ(engine.takePurge(), Store::Purge{});

    engine.record(textCopy("again"), keepForever(), t0 + 1s);
    engine.deleteItem(engine.history().items.front().id);
    // A folder with something in it stands where the document belongs. A file can't be renamed
    // over it, whoever runs the tests, so the save throws. The purge owed for the delete must
    // still be there afterwards, or the next save would leave the deleted text in the backup.
    fs::create_directories(directory_ / "history.json" / "in the way");
    EXPECT_THROW(engine.save(), std::system_error);
    EXPECT_EQ(engine.takePurge(), (Store::Purge{true, false}));
}

// A picture goes to be prepared in the background when it is copied; a Clear History,
// or a delete of an entry with the same picture, before it comes back wins.
TEST_F(HistoryEngineTest, APicturePreparedAcrossAClearOrADeleteOfItsContentIsDiscardedWithItsFiles) {
    HistoryEngine engine(store());
    const Bytes bytes = png(700, 20), otherBytes = png(30, 20);
    const auto picture = std::get<PreparedImage>(PreparedImage::prepare(bytes));
    const auto other = std::get<PreparedImage>(PreparedImage::prepare(otherBytes));

    // The mark is taken when the picture is copied, before it is prepared. Afterwards
    // discardIfRemovedSince compares it with the removals made since; a mark taken later would
    // miss a clear that came in between.
    std::uint64_t copied = engine.removalMark();
    const auto clearedMeanwhile = HistoryEngine::storeImage(store(), picture);
    engine.clear(true);
    EXPECT_TRUE(engine.discardIfRemovedSince(*clearedMeanwhile, copied));
    EXPECT_TRUE(blobNames().empty());

    // Copied twice: the first copy became an entry, which was deleted before the second came back.
    copied = engine.removalMark();
    const UUID first = addedID(engine.add(*HistoryEngine::storeImage(store(), picture), pictureCopy(bytes),
                                          keepForever(), t0));
    const auto secondCopy = HistoryEngine::storeImage(store(), picture);
    const auto otherCopy = HistoryEngine::storeImage(store(), other);
    engine.deleteItem(first);
    // The second copy has files and an id of its own, so it is recognized by the hash of its
    // content, which is that of the deleted entry. The other picture has a different hash and
    // stays, with its single file, as it is too small for a thumbnail.
    EXPECT_TRUE(engine.discardIfRemovedSince(*secondCopy, copied));
    EXPECT_FALSE(engine.discardIfRemovedSince(*otherCopy, copied)) << "another picture's delete is no reason";
    EXPECT_EQ(blobNames(), (std::set<std::string>{name(otherCopy->id, ".png")}));

    // Copied after the delete: it is new again.
    const auto copiedLater = HistoryEngine::storeImage(store(), picture);
    // This mark is newer than the delete, so the earlier removal no longer counts and the same
    // picture may become an entry again.
    EXPECT_FALSE(engine.discardIfRemovedSince(*copiedLater, engine.removalMark()));
    EXPECT_EQ(engine.add(*copiedLater, pictureCopy(bytes), keepForever(), t0 + 1s).kind(), CaptureResult::Case::added);
}

TEST_F(HistoryEngineTest, UseAndPinChangeOnlyTheList) {
    HistoryEngine engine(store());
    const UUID first = addedID(engine.record(textCopy("first"), keepForever(), t0));
    addedID(engine.record(textCopy("second"), keepForever(), t0 + 1s));

    engine.markUsed(first, t0 + 5s);
    EXPECT_EQ(engine.history().items.front().id, first);
    EXPECT_EQ(engine.history().items.front().copiedAt, t0 + 5s);
    // A copy, not a reference: it has to show the list as it was before the two calls with unknown
    // ids. Using an unknown id is ignored, while pinning one throws notFound, and both must leave
    // the list equal to this.
    const History before = engine.history();
    engine.markUsed(UUID::random(), t0 + 9s);
    EXPECT_EQ(engine.history(), before);

    try {
        engine.setPinned(true, UUID::random());
        FAIL() << "pinning an unknown entry must fail";
    } catch (const HistoryError& error) {
        EXPECT_EQ(error.code, HistoryError::notFound);
    }
    EXPECT_EQ(engine.history(), before);
}

TEST_F(HistoryEngineTest, SavedHistoryLoadsAgain) {
    History saved;
    {
        HistoryEngine engine(store());
        engine.record(textCopy("kept"), keepForever(), t0);
        engine.record(pictureCopy(png(700, 10)), keepForever(), t0 + 1s);
        engine.save();
        // Copied out because the engine is gone at the end of the block, before the second one
        // loads the file. The comparison therefore covers every field that equality of History
        // looks at, after a trip through the disk.
        saved = engine.history();
    }
    HistoryEngine reloaded(store());
    EXPECT_EQ(reloaded.history(), saved);
    EXPECT_FALSE(reloaded.recoveredCorruptFile());
}

// Recognition ends some time after the copy, so its text is accepted only when both the id and the
// content hash still match a picture. An unknown id, another hash, a text entry or an empty text
// changes nothing. The result says whether the entry changed, so giving the same text twice yields
// true and then false.
TEST_F(HistoryEngineTest, RecognizedTextIsKeptOnlyOnThePictureThatIsStillThere) {
    UUID picture, text;
    std::string pictureHash;
    {
        HistoryEngine engine(store());
        picture = addedID(engine.record(pictureCopy(png(40, 30)), keepForever(), t0));
        text = addedID(engine.record(textCopy("Invoice notes"), keepForever(), t0 + 1s));
        pictureHash = engine.history().item(picture)->contentHash.string();
        struct Case {
            const char* name;
            UUID id;
            std::string hash;
            std::string text;
        } refused[] = {
            {"an identifier not in the history", UUID::random(), pictureHash, "Invoice 4711"},
            {"the same identifier with other content", picture, "i:other", "Invoice 4711"},
            {"a text entry", text, engine.history().item(text)->contentHash.string(), "Invoice 4711"},
            {"no words", picture, pictureHash, ""},
        };
        for (const auto& c : refused) {
            SCOPED_TRACE(c.name);
            EXPECT_FALSE(engine.setRecognizedText(c.id, c.hash, c.text));
        }
        for (const auto& item : engine.history().items) EXPECT_EQ(item.recognizedText, std::nullopt);

        EXPECT_TRUE(engine.setRecognizedText(picture, pictureHash, "Invoice 4711"));
        EXPECT_FALSE(engine.setRecognizedText(picture, pictureHash, "Invoice 4711")) << "nothing changed";
        engine.save();
    }
    // A restart: the text is read back, and the backup holds it as well now.
    HistoryEngine engine(store());
    EXPECT_EQ(engine.history().item(picture)->recognizedText, "Invoice 4711");
    EXPECT_TRUE(filesContaining("Invoice 4711").contains("history.backup.json"));

    // The result lists the entries that lost a text, so a second call has none to name. The save
    // that follows must rewrite the backup too, which had taken over the text at the restart.
    EXPECT_EQ(engine.forgetRecognizedTexts(), std::vector<UUID>{picture});
    EXPECT_EQ(engine.forgetRecognizedTexts(), std::vector<UUID>{});
    engine.save();
    EXPECT_EQ(filesContaining("Invoice 4711"), std::set<std::string>{});
    EXPECT_TRUE(filesContaining("Invoice notes").contains("history.json")) << "the text entry stays";
}

TEST_F(HistoryEngineTest, AHistoryWithoutRecognizedTextIsWrittenBackByteForByte) {
    // As the version before text recognition wrote it: a picture, a pinned text with its
    // source, and a file entry.
    const std::string document =
        R"({"items":[{"contentHash":"i:6b86b273ff34fce1","copiedAt":"2024-03-05T12:00:02.000Z",)"
        R"("createdAt":"2024-03-05T12:00:02.000Z","filePaths":[],"id":"0F8FAD5B-D9CB-469F-A165-70867728950E",)"
        R"("image":{"byteCount":71,"fileName":"0F8FAD5B-D9CB-469F-A165-70867728950E.png","height":30,"width":40},)"
        R"("isPinned":false,"kind":"image","richTypes":[],"sourceBundleID":"org.example.paint","text":""},)"
        R"({"contentHash":"t:d4735e3a265e16ee","copiedAt":"2024-03-05T12:00:01.000Z",)"
        R"("createdAt":"2024-03-05T11:00:00.000Z","filePaths":[],"id":"1A2B3C4D-0000-4000-8000-00000000000A",)"
        R"("isPinned":true,"kind":"text","richTypes":[],"sourceAppName":"Editor",)"
        R"("sourceBundleID":"org.example.editor","text":"caf\u00e9 \/ \"quoted\"\n"},)"
        R"({"contentHash":"f:4e07408562bedb8b","copiedAt":"2024-03-05T12:00:00.000Z",)"
        R"("createdAt":"2024-03-05T12:00:00.000Z","filePaths":["\/home\/ann\/a.txt"],)"
        R"("id":"2A2B3C4D-0000-4000-8000-00000000000B","isPinned":false,"kind":"file","richTypes":[],)"
        R"("text":"\/home\/ann\/a.txt"}],"version":1})";
    // No engine has run yet, so the folders are made by hand. The picture file must exist before
    // the engine starts, or the entry would be dropped as one whose picture is gone and the
    // document would come back shorter.
    fs::create_directories(blobs());
    const Bytes picture = png(40, 30);
    // The stream is a temporary, closed at the end of the statement, so the whole file is on disk
    // before the engine looks at it. The document below is written the same way.
    std::ofstream(blobs() / "0F8FAD5B-D9CB-469F-A165-70867728950E.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
    std::ofstream(store().historyURL(), std::ios::binary) << document;

    HistoryEngine engine(store());
    ASSERT_EQ(engine.history().count(), 3u);
    engine.save();
    std::ifstream written(store().historyURL(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(written)), {});
    // The one escape the reader cannot keep is written in its canonical form.
    std::string expected = document;
    // The nine characters of the escaped form become the five bytes of the word in UTF-8.
    // Everything else must match exactly: the order of the keys, the escaped slashes, the
    // milliseconds in the dates and the absence of the key for recognized text.
    expected.replace(expected.find(R"(caf\u00e9)"), 9, "caf\xC3\xA9");
    EXPECT_EQ(bytes, expected);
}

TEST_F(HistoryEngineTest, StartingRemovesTheTemporaryFilesOfASaveCutShort) {
    {
        HistoryEngine engine(store());
        engine.record(textCopy("kept"), keepForever(), t0);
        engine.save();
    }
    // Temporary files are named with a dot, the name of the file they were to replace and a random
    // ending. A start must remove those of the document and of the backup, and still load the
    // complete document beside them.
    std::ofstream(directory_ / ".history.json.k1LLed") << "{\"items\":[";
    std::ofstream(directory_ / ".history.backup.json.k1LLed") << "{";
    HistoryEngine engine(store());
    EXPECT_EQ(engine.history().count(), 1u);
    EXPECT_FALSE(fs::exists(directory_ / ".history.json.k1LLed"));
    EXPECT_FALSE(fs::exists(directory_ / ".history.backup.json.k1LLed"));
}

// The history as saved by one engine: a picture with a thumbnail, a small picture and a text.
struct Saved {
    UUID picture, small, text;
};

// Adds a saved history to start from. The tests then change the files behind the engine's back and
// look at what the next start makes of them.
class HistoryEngineRepairTest : public HistoryEngineTest {
protected:
    // The braces make the three calls run from left to right, so the times rise and the text ends
    // up in front. On disk this leaves the document and three blobs: two for the wide picture and
    // one for the small one. There is no backup yet; the next start makes it.
    Saved saveThree() {
        HistoryEngine engine(store());
        Saved saved{addedID(engine.record(pictureCopy(png(700, 10)), keepForever(), t0)),
                    addedID(engine.record(pictureCopy(png(10, 10)), keepForever(), t0 + 1s)),
                    addedID(engine.record(textCopy("text"), keepForever(), t0 + 2s))};
        engine.save();
        return saved;
    }
};

// The document was read, so its list can be relied on to tell which blobs still belong to an
// entry. Files that have the form of a blob name and belong to none are deleted, and others are
// left alone.
TEST_F(HistoryEngineRepairTest, DropsEntriesWhosePictureIsGoneAndDeletesStrayBlobsOfOurs) {
    const Saved saved = saveThree();
    fs::remove(blobs() / name(saved.small, ".png"));
    fs::remove(blobs() / name(saved.picture, "-preview.png"));
    std::ofstream(blobs() / "stray.bin") << "x";  // not of our form: not ours to delete
    std::ofstream(blobs() / ".directory") << "x";
    std::ofstream(blobs() / name(saved.small, "-preview.png")) << "x";  // belonged to the dropped entry
    std::ofstream(blobs() / name(UUID::random(), ".rtf")) << "x";

    HistoryEngine engine(store());
    EXPECT_EQ(engine.loadOutcome(), Store::LoadResult::Outcome::read);
    EXPECT_FALSE(engine.history().item(saved.small));
    ASSERT_TRUE(engine.history().item(saved.picture));  // a missing thumbnail is no reason
    EXPECT_TRUE(engine.history().item(saved.text));
    // The address comes from the entry, without a look at the disk, so it still names the
    // thumbnail that was removed.
    EXPECT_EQ(engine.previewURL(*engine.history().item(saved.picture)), blobs() / name(saved.picture, "-preview.png"));
    EXPECT_EQ(blobNames(), (std::set<std::string>{name(saved.picture, ".png"), ".directory", "stray.bin"}));
    EXPECT_FALSE(engine.keptBlobFolder());
}

// The backup lists fewer pictures than the document last saved; the pictures of the
// document are kept aside rather than deleted, and so are those found with no document.
TEST_F(HistoryEngineRepairTest, AfterARecoveryOrWithoutADocumentUnlistedBlobsAreMovedAside) {
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "damaged" : "missing");
        fs::remove_all(directory_);
        {
            HistoryEngine engine(store());
            engine.record(textCopy("text"), keepForever(), t0);
            engine.save();
        }
        {
            // Starting makes the backup from the document as it is now, with the text alone. The
            // two pictures reach the document with the save below, so the backup knows nothing of
            // their three files.
            HistoryEngine engine(store());  // the backup: the text alone
            engine.record(pictureCopy(png(700, 10)), keepForever(), t0 + 1s);
            engine.record(pictureCopy(png(10, 10)), keepForever(), t0 + 2s);
            engine.save();
        }
        const std::set<std::string> pictures = blobNames();
        ASSERT_EQ(pictures.size(), 3u);
        std::ofstream(blobs() / "stray.bin") << "x";
        if (damaged) std::ofstream(store().historyURL(), std::ios::trunc) << "{\"items\":[{";
        else fs::remove(store().historyURL());

        HistoryEngine engine(store());
        // A damaged document is replaced by the backup, which gives the one text. A missing
        // document gives an empty history, although a backup lies beside it. Either way no entry
        // lists the pictures, and their files are moved to a folder next to the blob folder, while
        // the file with a foreign name stays.
        EXPECT_EQ(engine.history().count(), damaged ? 1u : 0u);
        EXPECT_EQ(engine.recoveredCorruptFile().has_value(), damaged);
        ASSERT_TRUE(engine.keptBlobFolder());
        EXPECT_EQ(engine.keptBlobFolder()->parent_path(), directory_);
        EXPECT_EQ(namesIn(*engine.keptBlobFolder()), pictures);
        EXPECT_EQ(blobNames(), std::set<std::string>{"stray.bin"});

        // Saved again, the history is the document last saved; the kept folder stays.
        engine.save();
        HistoryEngine restarted(store());
        // The save has written a sound document, so this start has no reason to move anything
        // aside.
        EXPECT_FALSE(restarted.keptBlobFolder());
        EXPECT_EQ(namesIn(*engine.keptBlobFolder()), pictures);
    }
}

// An I/O error is not damage: the document and every blob stay, and no save replaces
// the document until it can be read. Then its entries join what was copied meanwhile,
// but for the entries deleted meanwhile.
TEST_F(HistoryEngineRepairTest, ADocumentThatCannotBeReadKeepsItsBlobsAndJoinsTheHistoryOnceRead) {
    const Saved saved = saveThree();
    { HistoryEngine backup(store()); }
    UUID later;
    {
        HistoryEngine engine(store());
        later = addedID(engine.record(pictureCopy(png(900, 10)), keepForever(), t0 + 3s));
        engine.save();
    }
    const fs::path document = store().historyURL(), away = directory_ / "away.json";
    fs::rename(document, away);
    // The link points to its own name, so opening it fails with ELOOP. This works for the
    // superuser as well, whom missing permissions would not stop.
    fs::create_symlink(document.filename(), document);  // cannot be opened
    const std::set<std::string> files = blobNames();

    HistoryEngine engine(store());
    EXPECT_EQ(engine.loadOutcome(), Store::LoadResult::Outcome::unreadable);
    EXPECT_EQ(engine.loadError(), std::errc::too_many_symbolic_link_levels);
    EXPECT_FALSE(engine.mayReplaceDocument());
    EXPECT_EQ(engine.history().count(), 3u) << "the backup";
    EXPECT_EQ(blobNames(), files) << "the later picture is the document's";
    EXPECT_FALSE(engine.keptBlobFolder());

    // This entry is still in the document that can't be read. The engine has to remember the
    // delete, or the entry would come back when the two lists are joined.
    engine.deleteItem(saved.small);
    const UUID meanwhile = addedID(engine.record(textCopy("meanwhile"), keepForever(), t0 + 4s));
    EXPECT_THROW(engine.save(), std::system_error);
    EXPECT_TRUE(fs::is_symlink(document));

    fs::remove(document);
    fs::rename(away, document);
    // Now the save can read the document first. Its four entries without the deleted one, and the
    // text copied meanwhile, make the four expected. The deleted picture's file goes at this
    // point, and that of the later picture, which the backup didn't list, is still there.
    engine.save();
    EXPECT_TRUE(engine.mayReplaceDocument());
    std::set<UUID> ids;
    for (const auto& item : engine.history().items) ids.insert(item.id);
    EXPECT_EQ(ids, (std::set<UUID>{saved.picture, saved.text, later, meanwhile}));
    EXPECT_EQ(store().loadHistory().history, engine.history());
    EXPECT_FALSE(fs::exists(blobs() / name(saved.small, ".png")));
    EXPECT_TRUE(fs::exists(blobs() / name(later, ".png")));
}

TEST_F(HistoryEngineRepairTest, ADamagedDocumentThatCannotBeSetAsideIsNeverReplaced) {
    saveThree();
    const std::set<std::string> files = blobNames();
    std::ofstream(store().historyURL(), std::ios::trunc) << "damaged";
    // Every name the set-aside could take in the next few seconds is taken.
    std::vector<fs::path> taken;
    const auto now = std::chrono::system_clock::now();
    // The stamp in the name counts whole seconds, so seven names cover the second before and the
    // five after this moment. The engine must start within that time, or it would find a free name
    // and set the document aside after all.
    for (int s = -1; s <= 5; ++s) {
        taken.push_back(directory_ / ("history.corrupt-" + Store::fileStamp(now + std::chrono::seconds{s}) + ".json"));
        std::ofstream(taken.back()) << "earlier";
    }

    HistoryEngine engine(store());
    EXPECT_EQ(engine.loadOutcome(), Store::LoadResult::Outcome::notSetAside);
    EXPECT_EQ(engine.loadError(), std::errc::file_exists);
    EXPECT_EQ(blobNames(), files);
    engine.record(textCopy("meanwhile"), keepForever(), t0 + 4s);
    // The damaged document could not be moved away, and saving over it would destroy the last copy
    // of its contents. So the save throws and the file keeps its bytes, as read back below.
    EXPECT_THROW(engine.save(), std::system_error);
    std::ifstream kept(store().historyURL());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "damaged");

    for (const auto& path : taken) fs::remove(path);
    // With the names free again, this save first sets the damaged file aside and then writes the
    // new one. None of the old pictures is listed by the history, so all their files go to the
    // kept folder.
    engine.save();
    ASSERT_TRUE(engine.recoveredCorruptFile());
    ASSERT_TRUE(engine.keptBlobFolder());
    EXPECT_EQ(namesIn(*engine.keptBlobFolder()), files);
    EXPECT_EQ(store().loadHistory().history, engine.history());
}

TEST_F(HistoryEngineRepairTest, ALinkInTheBlobFoldersPlaceIsNeverFollowed) {
    const Saved saved = saveThree();
    const fs::path elsewhere = directory_ / "Pictures";
    fs::rename(blobs(), elsewhere);
    // Named like one of our blobs, but with an id that no entry has. In a real blob folder the
    // start would delete it as a stray, so its survival shows that the link wasn't followed. The
    // delete and the clear below must likewise leave the pictures behind the link alone.
    std::ofstream(elsewhere / name(UUID::random(), ".png")) << "someone's";
    const std::set<std::string> files = namesIn(elsewhere);
    fs::create_directory_symlink(elsewhere, blobs());

    HistoryEngine engine(store());
    EXPECT_EQ(engine.history().count(), 3u);
    engine.deleteItem(saved.picture);
    engine.clear(false);
    EXPECT_EQ(namesIn(elsewhere), files);
}

TEST_F(HistoryEngineRepairTest, MissingOrEmptyBlobFolderDropsEveryPictureEntry) {
    for (const bool removeFolder : {false, true}) {
        SCOPED_TRACE(removeFolder ? "missing" : "empty");
        fs::remove_all(directory_);
        const Saved saved = saveThree();
        // The document still lists two pictures and one text. An empty folder and a missing one
        // can both be told for certain, so both picture entries are dropped, unlike with a folder
        // that can't be listed.
        fs::remove_all(blobs());
        if (!removeFolder) fs::create_directory(blobs());

        HistoryEngine engine(store());
        ASSERT_EQ(engine.history().count(), 1u);
        EXPECT_TRUE(engine.history().item(saved.text));
    }
}

TEST_F(HistoryEngineRepairTest, BlobFolderThatCannotBeListedChangesNothing) {
    saveThree();
    const std::set<std::string> files = blobNames();
    // Permissions do not stop the superuser, so the engine is then built by an ordinary user.
    const bool superuser = geteuid() == 0;
    constexpr uid_t nobody = 65534;
    if (superuser) {
        for (const auto& entry : fs::recursive_directory_iterator(directory_)) {
            // The child process below gives up its rights, so it must own the files in order to
            // read the document. The iterator leaves out the data folder itself, which is changed
            // separately.
            ASSERT_EQ(chown(entry.path().c_str(), nobody, nobody), 0);
        }
        ASSERT_EQ(chown(directory_.c_str(), nobody, nobody), 0);
    }
    fs::permissions(blobs(), fs::perms::none);

    // The engine runs in a child process, so giving up the superuser's rights doesn't affect the
    // other tests. The group is changed before the user, as afterwards the right to do so is gone.
    // The exit code carries the number of entries: 3 means none was dropped, and 100 means that
    // the user could not be changed.
    EXPECT_EXIT(
        {
            if (superuser && (setgid(nobody) != 0 || setuid(nobody) != 0)) std::_Exit(100);
            HistoryEngine engine(store());
            std::_Exit(static_cast<int>(engine.history().count()));
        },
        testing::ExitedWithCode(3), "");

    // Without this blobNames couldn't list the folder that the next check compares.
    fs::permissions(blobs(), fs::perms::owner_all);
    EXPECT_EQ(blobNames(), files);
}

}  // namespace

// An edit changes the text, the hash and the rich form, and leaves the id, the pin, both dates and
// the source as they were. The old wording must go from the document, the backup and the HTML
// file, and the save after the edit is what completes this.
TEST_F(HistoryEngineTest, AnEditKeepsPlacePinAndSourceDropsTheRichFormAndLeavesTheOldWordingNowhere) {
    HistoryEngine first(store());
    ClipboardSnapshot draft = textCopy("first draft of the letter");
    draft.html = bytesOf("<b>first draft of the letter</b>");
    const UUID id = addedID(first.record(draft, keepForever(), t0));
    addedID(first.record(textCopy("something later"), keepForever(), t0 + 1s));
    first.setPinned(true, id);
    first.save();
    // Loaded again, the document is also kept as the backup, old wording and all.
    HistoryEngine engine(store());
    // The three are the document, the backup made by this start and the HTML file of the entry.
    ASSERT_EQ(filesContaining("first draft").size(), 3u);
    const ClipItem before = *engine.history().item(id);

    EXPECT_EQ(engine.editText(id, "final letter"), HistoryEngine::EditResult::edited);
    const ClipItem after = *engine.history().item(id);
    // The draft is the older of the two entries, so it is last in the list. An edit that counted
    // as a use would have moved it to the front.
    EXPECT_EQ(engine.history().items.back().id, id) << "it keeps its place";
    EXPECT_TRUE(after.isPinned);
    EXPECT_EQ(after.sourceBundleID, before.sourceBundleID);
    EXPECT_EQ(after.copiedAt, before.copiedAt);
    EXPECT_EQ(after.createdAt, before.createdAt);
    EXPECT_EQ(after.text, "final letter");
    EXPECT_EQ(after.contentHash, ContentHash::text("final letter"));
    EXPECT_TRUE(after.richTypes.empty());
    EXPECT_FALSE(blobNames().count(name(id, ".html")));

    engine.save();
    EXPECT_EQ(filesContaining("first draft"), std::set<std::string>{});
    EXPECT_FALSE(filesContaining("final letter").empty());
    // A copy of the new wording is a repeated copy of the edited entry.
    EXPECT_EQ(engine.record(textCopy("final letter"), keepForever(), t0 + 2s), CaptureResult::moved(id));
}

// No two entries may have the same text, so the edited one absorbs the other. It keeps its own id
// and takes over what would be lost: the pin and the earlier creation date, t0 instead of t0 + 1s.
TEST_F(HistoryEngineTest, AnEditToTheTextOfAnotherEntryMakesTheTwoOne) {
    HistoryEngine engine(store());
    const UUID older = addedID(engine.record(textCopy("same words"), keepForever(), t0));
    const UUID edited = addedID(engine.record(textCopy("sme words"), keepForever(), t0 + 1s));
    engine.setPinned(true, older);
    EXPECT_EQ(engine.editText(edited, "same words"), HistoryEngine::EditResult::edited);
    ASSERT_EQ(engine.history().count(), 1u);
    const ClipItem& kept = engine.history().items.front();
    EXPECT_EQ(kept.id, edited);
    EXPECT_TRUE(kept.isPinned);
    EXPECT_EQ(kept.createdAt, t0);
}

TEST_F(HistoryEngineTest, EditsThatCannotBeMadeChangeNothing) {
    HistoryEngine engine(store());
    const UUID text = addedID(engine.record(textCopy("words"), keepForever(), t0));
    const UUID picture = addedID(engine.record(pictureCopy(png(8, 8)), keepForever(), t0 + 1s));
    const History before = engine.history();
    using R = HistoryEngine::EditResult;
    const struct {
        const char* name;
        UUID id;
        std::string text;
        R result;
    } cases[] = {
        {"no such entry", UUID::random(), "x", R::notFound},
        {"a picture", picture, "x", R::notText},
        {"over the copy limit", text, std::string(static_cast<std::size_t>(Limits::maxTextBytes) + 1, 'x'), R::tooLarge},
        {"the same text", text, "words", R::unchanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine.editText(c.id, c.text), c.result);
        // Checked after every case, so a refusal that still touched the list is reported under the
        // name of its own case.
        EXPECT_EQ(engine.history(), before);
    }
    // Exactly the limit is allowed, as it is for a copy. These edits come after the loop because
    // they change the entry that the cases compare with.
    EXPECT_EQ(engine.editText(text, std::string(static_cast<std::size_t>(Limits::maxTextBytes), 'y')), R::edited);
    // The kind is worked out again from the new text. An address with spaces around it still
    // counts as a link, and the next edit turns the entry back into plain text.
    EXPECT_EQ(engine.editText(text, "  https://example.org/page "), R::edited);
    EXPECT_EQ(engine.history().item(text)->kind, ClipKind::link);
    EXPECT_EQ(engine.editText(text, "plain again"), R::edited);
    EXPECT_EQ(engine.history().item(text)->kind, ClipKind::text);
}
