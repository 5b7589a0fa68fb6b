/*
 * Runs a Store against real files and compares the outcome byte by byte, name by name and mode by
 * mode. The StoreTest cases follow one path: plant a state on disk by hand, call the Store, then
 * look at the folder with the fixture's helpers instead of trusting the Store's own account. Many
 * of them also load again, because a load can change the folder too: it refreshes the backup or
 * moves a damaged document aside. The order of saves and loads within a test therefore matters.
 * The StoreEncoding and StoreLocations cases at the end use no folder of their own.
 */
#include "core/Store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/timezone.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>

using namespace vellumor;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture object for each test, so root and what lies below it are not
// shared between tests.
class StoreTest : public ::testing::Test {
protected:
    // mkdtemp replaces the six X's in place, so the pattern must be a mutable buffer and root is
    // taken from it only afterwards. If the folder cannot be made, the fatal assertion leaves root
    // empty and the test body is skipped.
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "vellumor-store-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    // remove_all deletes a symbolic link itself and does not follow it, which matters to the tests
    // that plant links.
    void TearDown() override { fs::remove_all(root); }

    // Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string, so
    // an empty result alone does not show that the file exists.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Creates missing parent folders and truncates an existing file. Permissions follow the
    // process's umask, so a mode of 0600 that is checked later has to come from the Store.
    static void write(const fs::path& path, std::string_view bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The mask 07777 keeps the set-id and sticky bits along with the permissions, so comparing
    // with 0700 also proves those bits are off. If stat fails, the failure is recorded and the
    // zeroed struct yields mode 0.
    static unsigned mode(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }
    // Lists one level only, hidden names included, so a temporary file left behind shows up as an
    // extra name. The set makes the listing order irrelevant.
    static std::set<std::string> names(const fs::path& folder) {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
        return found;
    }

    fs::path root;
};

// The id and dates are fixed, so two calls with the same text give equal histories and identical
// encodings. The entry is created at 14:00 UTC on 5 March 2024 and its second date is five minutes
// later.
History sampleHistory(std::string text = "hello / wörld") {
    const Date created = Date{sys_days{2024y / 3 / 5}} + hours{14};
    return History({ClipItem::make(*UUID::parse("0F8FAD5B-D9CB-469F-A165-70867728950E"), ClipKind::text,
                                   std::move(text), {}, std::nullopt, {"public.html"}, "org.gnome.gedit", "gedit",
                                   created, created + minutes{5}, true, "t:00")});
}

}  // namespace

TEST_F(StoreTest, FirstSaveCreatesOwnerOnlyFoldersAndFiles) {
    // None of these three folders exists yet, so the first save has to create the whole chain.
    const Store store(root / "a" / "b" / "Vellumor");
    EXPECT_EQ(store.loadHistory(), (Store::LoadResult{History(), std::nullopt, Store::LoadResult::Outcome::missing}));
    EXPECT_EQ(store.loadSettings(), AppSettings());
    // An empty list, not nullopt: a missing blob folder means there are no blobs, while nullopt
    // stands for a folder that could not be listed.
    EXPECT_EQ(store.blobFileNames(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(root / "a"));  // reading creates nothing

    const History history = sampleHistory();
    store.saveHistory(history);
    // The parents created on the way must be private as well, not just the last folder.
    EXPECT_EQ(mode(root / "a"), 0700u);
    EXPECT_EQ(mode(store.directory), 0700u);
    EXPECT_EQ(mode(store.historyURL()), 0600u);
    EXPECT_EQ(read(store.historyURL()), Store::encode(history));
    EXPECT_EQ(names(store.directory), std::set<std::string>{"history.json"});  // no temporary file left

    EXPECT_EQ(store.loadHistory(), (Store::LoadResult{history, std::nullopt}));
}

TEST_F(StoreTest, EachReadableLoadCopiesTheDocumentByteForByteToTheBackup) {
    const Store store(root);
    // Written by hand: the backup must be these bytes, not a re-encoding of them.
    const std::string original = " {\"version\":4, \"items\":[]}\n";
    // The leading space, the version before the items and the final newline would not survive
    // decoding and encoding again, so they reveal a backup that was not copied verbatim.
    write(store.historyURL(), original);
    EXPECT_EQ(store.loadHistory().history.version, 4);
    EXPECT_EQ(read(store.backupURL()), original);
    EXPECT_EQ(mode(store.backupURL()), 0600u);

    // Saving leaves the backup alone; the next load refreshes it.
    store.saveHistory(sampleHistory());
    EXPECT_EQ(read(store.backupURL()), original);
    // Takes a document that is already encoded. Like saveHistory it leaves the backup as it is
    // here; the load on the next line is what brings it up to date.
    store.writeHistoryData(Store::encode(sampleHistory("second")));
    EXPECT_EQ(store.loadHistory().history, sampleHistory("second"));
    EXPECT_EQ(read(store.backupURL()), Store::encode(sampleHistory("second")));

    // A document of several megabytes, copied from the file in pieces.
    const std::string large = Store::encode(sampleHistory(std::string(3'500'000, 'x') + " end"));
    store.writeHistoryData(large);
    EXPECT_EQ(store.loadHistory().outcome, Store::LoadResult::Outcome::read);
    EXPECT_EQ(read(store.backupURL()), large);
}

TEST_F(StoreTest, UnreadableHistoryIsSetAsideAndTheBackupUsed) {
    const std::string valid = Store::encode(sampleHistory());
    // The brackets balance, so this is well-formed JSON with 200 arrays nested inside the object,
    // and it still has to count as unreadable.
    const std::string deep = "{\"items\":" + std::string(200, '[') + std::string(200, ']') + "}";
    // The cases run from an empty file and a document cut in half to JSON with bad content. In the
    // fourth, C3 opens a two-byte UTF-8 sequence but 28 is no continuation byte (80 to BF). In the
    // sixth, the syntax is fine and the unknown kind makes the document unreadable.
    const std::string unreadable[] = {
        "",
        "not json",
        valid.substr(0, valid.size() / 2),
        "{\"items\":[],\"version\":1,\"x\":\"\xC3\x28\"}",
        deep,
        R"({"items":[{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","kind":"video","createdAt":0}]})",
        "\xFF\xFE{\0\"\0}\0",
    };
    // regex_match has to cover the whole name, so a counter or other suffix after the eight date
    // and six time digits would fail.
    const std::regex setAsideName(R"(history\.corrupt-\d{8}-\d{6}\.json)");
    for (bool withBackup : {true, false}) {
        for (const auto& bytes : unreadable) {
            // Set-aside names have a resolution of one second. Without a fresh folder, the file
            // from the previous round could still hold the name this round needs, and the outcome
            // would be notSetAside.
            fs::remove_all(root);
            const Store store(root);
            if (withBackup) write(store.backupURL(), valid);
            write(store.historyURL(), bytes);

            const auto result = store.loadHistory();
            // With a backup the load returns its content; without one it returns an empty history.
            // Both count as setAside, because the outcome describes the document and not where the
            // history came from.
            EXPECT_EQ(result.history, withBackup ? sampleHistory() : History()) << bytes;
            EXPECT_EQ(result.outcome, Store::LoadResult::Outcome::setAside);
            EXPECT_TRUE(result.mayReplaceDocument());
            // A fatal assertion, because the lines below dereference the optional.
            ASSERT_TRUE(result.movedCorruptFileTo) << bytes;
            EXPECT_EQ(result.movedCorruptFileTo->parent_path(), root);
            EXPECT_TRUE(std::regex_match(result.movedCorruptFileTo->filename().string(), setAsideName));
            EXPECT_EQ(read(*result.movedCorruptFileTo), bytes);
            EXPECT_FALSE(fs::exists(store.historyURL()));
            EXPECT_EQ(fs::exists(store.backupURL()), withBackup);  // an unreadable document is never backed up
        }
    }
}

TEST_F(StoreTest, HugeOrSpecialHistoryFilesAreUnreadableToo) {
    const Store store(root);
    write(store.backupURL(), Store::encode(sampleHistory()));

    // A sparse file larger than any history: refused before anything is read.
    write(store.historyURL(), "");
    // truncate extends the empty file to one byte past the limit without writing data, so the test
    // needs no disk space of that size.
    ASSERT_EQ(::truncate(store.historyURL().c_str(), off_t(Store::maxHistoryBytes) + 1), 0);
    auto result = store.loadHistory();
    EXPECT_EQ(result.history, sampleHistory());
    ASSERT_TRUE(result.movedCorruptFileTo);
    // Frees the set-aside name, since the second load may fall in the same second and would
    // otherwise find it taken.
    fs::remove(*result.movedCorruptFileTo);

    // A FIFO must not hang the start.
    ASSERT_EQ(::mkfifo(store.historyURL().c_str(), 0600), 0);
    result = store.loadHistory();
    EXPECT_EQ(result.history, sampleHistory());
    EXPECT_TRUE(result.movedCorruptFileTo);

    AppSettings paused;
    // Differs from the defaults, so a successful load can be told from a fallback.
    paused.isPaused = true;
    const std::string settings = JsonEncoder(false).encode(paused);
    // Spaces before a JSON value are legal, so padding changes the size but not the meaning. This
    // file is exactly maxSettingsBytes long and loads; the next one has one space more and gives
    // the defaults.
    write(store.settingsURL(), std::string(Store::maxSettingsBytes - settings.size(), ' ') + settings);
    EXPECT_EQ(store.loadSettings(), paused);
    write(store.settingsURL(), std::string(Store::maxSettingsBytes - settings.size() + 1, ' ') + settings);
    EXPECT_EQ(store.loadSettings(), AppSettings());  // valid, but too large to be ours
}

TEST_F(StoreTest, ADamagedDocumentThatCannotBeSetAsideStaysAndMayNotBeReplaced) {
    const Store store(root);
    write(store.historyURL(), "damaged");
    write(store.backupURL(), Store::encode(sampleHistory()));
    // Take every name the load could choose in the next few seconds.
    const auto now = system_clock::now();
    for (int s = -1; s <= 5; ++s)
        write(root / ("history.corrupt-" + Store::fileStamp(now + seconds{s}) + ".json"), "earlier");

    const auto result = store.loadHistory();
    EXPECT_EQ(result.history, sampleHistory());
    EXPECT_EQ(result.outcome, Store::LoadResult::Outcome::notSetAside);
    // The move must fail on a taken name and not overwrite it: the file there may be the only copy
    // of an earlier damaged document.
    EXPECT_EQ(result.error, std::errc::file_exists);
    EXPECT_FALSE(result.movedCorruptFileTo);
    // The damaged document is still in its place, so a caller that saved now would destroy it.
    // This flag is how the caller learns that.
    EXPECT_FALSE(result.mayReplaceDocument());
    EXPECT_EQ(read(store.historyURL()), "damaged");
    for (int s = -1; s <= 5; ++s)
        EXPECT_EQ(read(root / ("history.corrupt-" + Store::fileStamp(now + seconds{s}) + ".json")), "earlier");
}

// Only a document that is not a history (or not a file we could have written) is
// damage; one that cannot be opened or read may be whole, and is left where it is.
TEST_F(StoreTest, ADocumentThatCannotBeReadIsNotDamageAndIsLeftAlone) {
    const Store store(root);
    const std::string backup = Store::encode(sampleHistory("backup"));
    write(store.backupURL(), backup);
    // A link to itself cannot be opened, whoever runs the test.
    fs::create_symlink(store.historyURL().filename(), store.historyURL());

    const auto result = store.loadHistory();
    EXPECT_EQ(result.outcome, Store::LoadResult::Outcome::unreadable);
    EXPECT_EQ(result.error, std::errc::too_many_symbolic_link_levels);
    EXPECT_FALSE(result.mayReplaceDocument());
    EXPECT_FALSE(result.movedCorruptFileTo);
    EXPECT_EQ(result.history, sampleHistory("backup"));
    EXPECT_TRUE(fs::is_symlink(store.historyURL()));
    // Loading from the backup must not rewrite it, and the failed read of the document must not
    // touch it either.
    EXPECT_EQ(read(store.backupURL()), backup);
    EXPECT_EQ(names(root), (std::set<std::string>{"history.json", "history.backup.json"}));
}

// The writer refuses what the reader would refuse, so a document it writes always reads
// back. Texts of control characters take six times their size once escaped.
TEST_F(StoreTest, ADocumentIsWrittenOnlyUpToTheSizeItCanBeReadAt) {
    Store store(root);
    const History fits = sampleHistory(std::string(1000, '\x01'));
    const std::string document = Store::encode(fits);
    ASSERT_GT(document.size(), 6000u);
    // The limit equals the size of the document, so the save below tests the bound itself: a
    // document of exactly that size is accepted and loads again.
    store.historyByteLimit = document.size();

    store.saveHistory(fits);
    // This load also copies the document to the backup, which is why both files are expected to
    // hold the same bytes at the end.
    const auto loaded = store.loadHistory();
    EXPECT_EQ(loaded.outcome, Store::LoadResult::Outcome::read);
    EXPECT_EQ(loaded.history, fits);

    // One more control character makes the document six bytes longer than the limit.
    const History tooLarge = sampleHistory(std::string(1001, '\x01'));
    try {
        store.saveHistory(tooLarge);
        FAIL() << "a document one escape past the bound was written";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_too_large);
    }
    // One byte too many, with both purge flags set: the refusal has to come before the purge, or
    // the backup compared below would be changed.
    EXPECT_THROW(store.writeHistoryData(std::string(document.size() + 1, ' '), {true, true}), std::system_error);
    EXPECT_EQ(read(store.historyURL()), document);
    EXPECT_EQ(read(store.backupURL()), document);
    EXPECT_EQ(names(root), (std::set<std::string>{"history.json", "history.backup.json"}));
    // The limit belongs to the one Store object; a new Store on the same folder starts with the
    // default again.
    EXPECT_EQ(Store(root).historyByteLimit, Store::maxHistoryBytes);
}

// After a delete the next save leaves no older copy of the document; after Clear History
// the set-aside documents and kept blobs go too. Nothing that is not of their form goes.
TEST_F(StoreTest, ASavesPurgeRewritesTheBackupAndRemovesSetAsideCopies) {
    const Store store(root);
    const std::string blob = "0F8FAD5B-D9CB-469F-A165-70867728950E.png";
    write(store.backupURL(), "old backup");
    write(root / "history.corrupt-20240305-140709.json", "set aside");
    write(root / "Blobs.kept-20240305-140709" / blob, "kept picture");
    write(root / "Blobs.kept-20240305-140710" / blob, "kept picture");
    // A foreign file inside a folder with a matching name: the blob beside it goes, but the file
    // and therefore the folder must stay.
    write(root / "Blobs.kept-20240305-140710" / "notes.txt", "someone's");
    // Near misses: no date, text after the extension, and a time of four digits where six are
    // needed.
    const std::set<std::string> foreign{"history.corrupt-notes.json", "history.corrupt-20240305-140709.json.txt",
                                        "Blobs.kept-later", "Blobs.kept-20240305-1407"};
    for (const auto& name : foreign) write(root / name, "someone's");
    write(root / "outside" / blob, "theirs");
    // The link and the folder below have names of the right form but the wrong file type, so
    // matching the name alone is not enough to remove them.
    fs::create_symlink(root / "outside", root / "Blobs.kept-20240305-140711");
    fs::create_directory(root / "history.corrupt-20240305-140712.json");

    // The three saves pass no flag, then only the first, then only the second, so each effect
    // shows separately. Without a flag the old backup survives; the first flag rewrites it with
    // the document just saved.
    store.writeHistoryData(Store::encode(sampleHistory("first")), {});
    EXPECT_EQ(read(store.backupURL()), "old backup");
    store.writeHistoryData(Store::encode(sampleHistory("second")), {true, false});
    EXPECT_EQ(read(store.backupURL()), Store::encode(sampleHistory("second")));
    EXPECT_TRUE(fs::exists(root / "history.corrupt-20240305-140709.json"));
    // Removes the set-aside copies but leaves the backup alone, so it still holds the second
    // document when it is checked at the end.
    store.writeHistoryData(Store::encode(sampleHistory("third")), {false, true});

    std::set<std::string> expected = foreign;
    expected.insert({"history.json", "history.backup.json", "outside", "Blobs.kept-20240305-140710",
                     "Blobs.kept-20240305-140711", "history.corrupt-20240305-140712.json"});
    // The folder stamped 140709 is gone because nothing was left in it once its blob was removed.
    EXPECT_EQ(names(root), expected);
    EXPECT_EQ(names(root / "Blobs.kept-20240305-140710"), std::set<std::string>{"notes.txt"});
    EXPECT_EQ(read(root / "outside" / blob), "theirs");
    EXPECT_EQ(read(store.backupURL()), Store::encode(sampleHistory("second")));
}

TEST_F(StoreTest, SettingsFallBackToDefaultsAndAreWrittenPretty) {
    const Store store(root);
    write(store.settingsURL(), "not json");
    EXPECT_EQ(store.loadSettings(), AppSettings());
    EXPECT_EQ(read(store.settingsURL()), "not json");  // loading never writes
    // The unknown retention falls back by itself: it reads as month, while isPaused from the same
    // file is kept.
    write(store.settingsURL(), R"({"isPaused":true,"retention":"year"})");
    EXPECT_TRUE(store.loadSettings().isPaused);
    EXPECT_EQ(store.loadSettings().retention, Retention::month);

    AppSettings settings;
    settings.retention = Retention::day;
    settings.excludedApps = {{"org.keepassxc.KeePassXC", "KeePassXC"}};
    store.save(settings);
    EXPECT_EQ(store.loadSettings(), settings);
    EXPECT_EQ(mode(store.settingsURL()), 0600u);
    EXPECT_EQ(read(store.settingsURL()), JsonEncoder(true).encode(settings));
    // Pins the layout of the pretty form: two spaces of indentation, a space on both sides of the
    // colon, and retention as the last key.
    EXPECT_NE(read(store.settingsURL()).find("\n  \"retention\" : \"day\"\n}"), std::string::npos);
}

TEST_F(StoreTest, WriteFailuresReachTheCaller) {
    write(root / "file", "x");
    // A regular file stands where a parent folder is needed, so creating anything below it fails,
    // even for root.
    const Store blocked(root / "file" / "Vellumor");
    EXPECT_THROW(blocked.saveHistory(History()), std::system_error);
    EXPECT_THROW(blocked.writeHistoryData("{}"), std::system_error);
    EXPECT_THROW(blocked.save(AppSettings()), std::system_error);
    EXPECT_THROW(blocked.writeBlob(std::string_view("x"), "A.png"), std::system_error);
    // A path that runs through a file counts as missing, not unreadable, so loading reports no
    // error although the saves above throw.
    EXPECT_EQ(blocked.loadHistory(), (Store::LoadResult{History(), std::nullopt, Store::LoadResult::Outcome::missing}));
    EXPECT_EQ(blocked.loadSettings(), AppSettings());

    // A folder in the document's place cannot be replaced; the old content stays whole.
    const Store store(root / "data");
    // A file cannot be renamed over a folder, so the save fails at its last step. The check of the
    // names below shows that the temporary file was cleaned up after that failure.
    fs::create_directories(store.historyURL() / "inside");
    EXPECT_THROW(store.saveHistory(History()), std::system_error);
    EXPECT_TRUE(fs::is_directory(store.historyURL() / "inside"));
    EXPECT_EQ(names(store.directory), std::set<std::string>{"history.json"});
}

// A document written in pieces replaces the old one only when finished, with the bytes
// inserted in their place; dropped, too large or failing, it leaves the old one alone
// and no temporary file behind.
TEST_F(StoreTest, ADocumentWrittenInPiecesReplacesTheOldOneOnlyWhenFinished) {
    Store store(root);
    const std::string old = Store::encode(sampleHistory("old"));
    store.writeHistoryData(old);

    {
        // The inner block ends the writer's life before the results are checked.
        Store::HistoryWrite write(store);
        write.append(R"({"items":[)");
        write.append(R"("b"],"version":1})");
        EXPECT_EQ(read(store.historyURL()), old);
        // Inserts the text at byte offset 10, just after the ten bytes of {"items":[ and before
        // "b", which gives ["a","b"]. The comma is part of the inserted text, because the writer
        // does not add one.
        write.finish(R"("a",)", 10, Store::Purge{.backup = true});
    }
    EXPECT_EQ(read(store.historyURL()), R"({"items":["a","b"],"version":1})");
    EXPECT_EQ(read(store.backupURL()), read(store.historyURL()));
    EXPECT_EQ(mode(store.historyURL()), 0600u);
    EXPECT_EQ(names(store.directory), (std::set<std::string>{"history.json", "history.backup.json"}));

    store.writeHistoryData(old);
    {
        // Destroyed at the end of the block without finish, which has to discard the 100,000 bytes
        // already appended.
        Store::HistoryWrite dropped(store);
        dropped.append(std::string(100'000, ' '));
    }
    // Lowered only after the old document was written, and before the next writers are created.
    store.historyByteLimit = 1000;
    Store::HistoryWrite tooLarge(store);
    // The two pieces make 1200 bytes against a limit of 1000. append does not throw; the error
    // reaches the caller from finish.
    tooLarge.append(std::string(600, ' '));
    tooLarge.append(std::string(600, ' '));
    EXPECT_THROW(tooLarge.finish({}, 0, {}), std::system_error);
    Store::HistoryWrite growsTooLarge(store);
    // The appended 600 bytes fit, but the insertion brings the total to 1200, so the limit has to
    // count the inserted text too.
    growsTooLarge.append(std::string(600, ' '));
    EXPECT_THROW(growsTooLarge.finish(std::string(600, ' '), 0, {}), std::system_error);
    EXPECT_EQ(read(store.historyURL()), old);
    // Both refused writers are still in scope here, so their temporary files must be gone once
    // finish has thrown and not only when the objects are destroyed.
    EXPECT_EQ(names(store.directory), (std::set<std::string>{"history.json", "history.backup.json"}));
}

TEST_F(StoreTest, BlobsStayInsideTheBlobFolder) {
    const Store store(root);
    const std::string id = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    const std::string png = id + ".png", rtfName = id + ".rtf";
    // Only the last component of the given name counts, so no path can lead out of the blob
    // folder.
    EXPECT_EQ(store.blobURL("../../etc/passwd"), root / "Blobs" / "passwd");
    EXPECT_EQ(store.blobURL(png), root / "Blobs" / png);

    store.writeBlob(std::string_view("png bytes"), "x/../" + png);
    // Contains a zero byte and 255, so handling the blob as a C string or as text would show up as
    // a difference.
    const std::vector<std::uint8_t> rtf{'{', '\\', 'r', 't', 'f', 0, 1, 255};
    store.writeBlob(rtf, rtfName);
    EXPECT_EQ(mode(store.blobDirectory()), 0700u);
    EXPECT_EQ(mode(store.blobURL(png)), 0600u);
    EXPECT_EQ(store.readBlob(rtfName), rtf);
    EXPECT_EQ(store.readBlob("/elsewhere/" + png), (std::vector<std::uint8_t>{'p', 'n', 'g', ' ', 'b', 'y', 't', 'e', 's'}));
    EXPECT_EQ(store.readBlob("B.png"), std::nullopt);

    // Names that are not file names are refused everywhere; nothing outside is touched.
    for (auto special : {"", ".", "..", "a/..", "Blobs/"}) {
        EXPECT_THROW(store.writeBlob(std::string_view("x"), special), std::system_error) << special;
        EXPECT_EQ(store.readBlob(special), std::nullopt) << special;
    }
    store.removeBlobs({"..", ".", "", "missing.png", "../history.json"});
    write(store.historyURL(), "kept");
    store.removeBlobs({"../history.json"});
    EXPECT_EQ(read(store.historyURL()), "kept");

    write(store.blobURL(".hidden"), "");
    write(store.blobURL("A.png"), "not ours");
    // The listing reports what is there, hidden and foreign names included; the check of the
    // name's form applies to deletion.
    const auto listed = store.blobFileNames();
    ASSERT_TRUE(listed);
    EXPECT_EQ(std::set<std::string>(listed->begin(), listed->end()),
              (std::set<std::string>{png, rtfName, ".hidden", "A.png"}));

    // Only names of the form we write are ever deleted.
    store.removeBlobs({png, "A.png", ".hidden", id + ".html", "x/" + rtfName});
    EXPECT_EQ(names(store.blobDirectory()), (std::set<std::string>{".hidden", "A.png"}));
}

TEST_F(StoreTest, OnlyBlobNamesOfOurOwnFormAreOurs) {
    const std::string id = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    // Lower-case hexadecimal digits are accepted as well, and the -preview suffix is known for
    // png.
    for (const std::string& name : {id + ".png", id + "-preview.png", id + ".rtf", id + ".html",
                                    std::string("0f8fad5b-d9cb-469f-a165-70867728950e.png")})
        EXPECT_TRUE(Store::isOwnBlobName(name)) << name;
    // The id has to be complete and stand at the start, with the extension directly at the end:
    // one character fewer, one more in front, a leading dot or a trailing .bak is refused.
    for (const std::string& name : {std::string("A.png"), id, id + ".txt", id + ".png.bak", "." + id + ".png",
                                    id.substr(1) + ".png", "x" + id + ".png", id + "-preview.rtf", std::string("")})
        EXPECT_FALSE(Store::isOwnBlobName(name)) << name;
}

// A link in the blob folder's place is never followed: nothing where it points is
// listed, read, written, moved or deleted.
TEST_F(StoreTest, ALinkInTheBlobFoldersPlaceIsNeverFollowed) {
    const Store store(root / "data");
    const std::string blob = "0F8FAD5B-D9CB-469F-A165-70867728950E.png";
    const fs::path elsewhere = root / "Pictures";
    // This name has the form of an own blob, so the name check alone would let it be deleted. Only
    // refusing the linked folder protects it.
    write(elsewhere / blob, "theirs");
    write(elsewhere / "holiday.png", "theirs");
    fs::create_directories(store.directory);
    fs::create_directory_symlink(elsewhere, store.blobDirectory());

    // nullopt and not an empty list, so the caller cannot mistake the refused folder for one
    // without blobs.
    EXPECT_EQ(store.blobFileNames(), std::nullopt);
    EXPECT_EQ(store.readBlob(blob), std::nullopt);
    EXPECT_THROW(store.writeBlob(std::string_view("x"), "1F8FAD5B-D9CB-469F-A165-70867728950E.png"), std::system_error);
    store.removeBlobs({blob, "holiday.png"});
    EXPECT_EQ(store.moveBlobsAside({blob}), std::nullopt);
    EXPECT_EQ(names(elsewhere), (std::set<std::string>{blob, "holiday.png"}));
    EXPECT_EQ(read(elsewhere / blob), "theirs");
    EXPECT_EQ(names(store.directory), std::set<std::string>{"Blobs"});
}

TEST_F(StoreTest, BlobsMovedAsideGoToADatedFolderOfTheirOwn) {
    const Store store(root);
    const std::string first = "0F8FAD5B-D9CB-469F-A165-70867728950E.png";
    const std::string second = "1F8FAD5B-D9CB-469F-A165-70867728950E-preview.png";
    // Each file contains its own name, so the read after the move shows that the right content
    // arrived under the right name.
    for (const auto& name : {first, second, std::string("notes.txt")}) write(store.blobURL(name), name);

    EXPECT_EQ(store.moveBlobsAside({}), std::nullopt);
    // One name is not of the own form and the other has no file, so nothing is moved and no dated
    // folder may appear.
    EXPECT_EQ(store.moveBlobsAside({"notes.txt", "2F8FAD5B-D9CB-469F-A165-70867728950E.png"}), std::nullopt);
    EXPECT_EQ(names(root), std::set<std::string>{"Blobs"}) << "no empty folder is left";

    const auto kept = store.moveBlobsAside({first, second, "notes.txt"});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->parent_path(), root);
    EXPECT_TRUE(std::regex_match(kept->filename().string(), std::regex(R"(Blobs\.kept-\d{8}-\d{6})")));
    EXPECT_EQ(mode(*kept), 0700u);
    EXPECT_EQ(names(*kept), (std::set<std::string>{first, second}));
    EXPECT_EQ(read(*kept / first), first);
    EXPECT_EQ(names(store.blobDirectory()), std::set<std::string>{"notes.txt"});
}

TEST_F(StoreTest, BlobListingTellsAMissingFolderFromAnUnlistableOne) {
    EXPECT_EQ(Store(root / "nowhere").blobFileNames(), std::vector<std::string>{});
    // A file in the folder's place cannot be listed. Reporting no blobs here would hide that their
    // state is unknown.
    write(root / "Blobs", "a file where the folder should be");
    EXPECT_EQ(Store(root).blobFileNames(), std::nullopt);
}

TEST_F(StoreTest, TheListOfPicturesWithoutTextIsOwnerOnlyAndAnythingOddReadsAsNone) {
    const Store store(root / "data");
    EXPECT_EQ(store.loadPicturesWithoutText(), "");
    store.savePicturesWithoutText("list\n");
    EXPECT_EQ(store.loadPicturesWithoutText(), "list\n");
    EXPECT_EQ(mode(store.picturesWithoutTextURL()), 0600u);
    // Saving an empty list removes the file instead of writing an empty one; both load as an empty
    // string.
    store.savePicturesWithoutText("");
    EXPECT_FALSE(fs::exists(store.picturesWithoutTextURL()));
    store.savePicturesWithoutText("");  // already gone: no error

    write(root / "elsewhere", "list\n");
    fs::create_symlink(root / "elsewhere", store.picturesWithoutTextURL());
    EXPECT_EQ(store.loadPicturesWithoutText(), "") << "a link is not followed";
    fs::remove(store.picturesWithoutTextURL());
    // One byte over the limit: the list is dropped as a whole, not cut to size.
    write(store.picturesWithoutTextURL(), std::string(Store::maxPicturesWithoutTextBytes + 1, 'x'));
    EXPECT_EQ(store.loadPicturesWithoutText(), "");
}

TEST_F(StoreTest, LeftoverTemporaryFilesOfCutShortSavesAreRemovedAndNothingElse) {
    const Store store(root / "data");
    store.saveHistory(sampleHistory());
    store.writeBlob(std::string_view("png"), "0F8FAD5B-D9CB-469F-A165-70867728950E.png");
    const fs::path outside = root / "outside.json";
    write(outside, "theirs");

    // The form to remove is a dot, the name of a document, another dot and six letters or digits.
    const std::set<std::string> removedData{".history.json.Ab12Cd", ".history.backup.json.000000",
                                            ".settings.json.zZ9yX8", ".pictures-without-text.Q1w2E3"};
    const std::set<std::string> keptData{
        ".history.json.Ab12C",     // five random characters
        ".history.json.Ab12Cd7",   // seven
        ".history.json.Ab-2Cd",    // not a letter or digit
        "history.json.Ab12Cd",     // not hidden
        ".notes.json.Ab12Cd",      // not one of our documents
        ".history.json",           // no random part
        ".hidden",
    };
    for (const auto& name : removedData) write(store.directory / name, "partial");
    for (const auto& name : keptData) write(store.directory / name, "someone's");
    // Link01 and Dir001 below are valid six-character endings, so these two survive only because
    // they are not regular files.
    fs::create_symlink(outside, store.directory / ".history.json.Link01");  // the link stays, and what it names
    fs::create_directory(store.directory / ".settings.json.Dir001");
    // Blobs leave the same kind of temporary file in their own folder: a dot, the blob's name and
    // the random ending.
    write(store.blobDirectory() / ".0F8FAD5B-D9CB-469F-A165-70867728950E.png.a1B2c3", "partial");
    write(store.blobDirectory() / "..png.a1B2c3", "kept");  // what it would replace is hidden itself

    store.removeLeftoverTemporaryFiles();

    std::set<std::string> expected = keptData;
    expected.insert({"history.json", ".history.json.Link01", ".settings.json.Dir001", "Blobs"});
    EXPECT_EQ(names(store.directory), expected);
    EXPECT_EQ(names(store.blobDirectory()),
              (std::set<std::string>{"0F8FAD5B-D9CB-469F-A165-70867728950E.png", "..png.a1B2c3"}));
    EXPECT_EQ(read(outside), "theirs");
    EXPECT_EQ(store.loadHistory().history, sampleHistory());

    Store(root / "never-saved").removeLeftoverTemporaryFiles();  // no folder: nothing to do, no error
    EXPECT_FALSE(fs::exists(root / "never-saved"));
}

// Entries encoded one at a time (as the application keeps them between saves) join into
// exactly the document, also when their texts grow far past what was expected of them.
TEST(StoreEncoding, EntriesEncodedOneByOneJoinIntoTheDocument) {
    const Date start = Date{sys_days{2024y / 3 / 5}};
    std::vector<ClipItem> items;
    // The third text grows from 5000 to 30,000 bytes when escaped, and the bytes FF of the fifth
    // are not valid UTF-8, so both paths must escape and repair in the same way.
    const std::string texts[] = {"", "plain", std::string(5000, '\x01'), "ü\"/\\" + std::string(3000, '/'),
                                 std::string(2000, '\xFF'), "日本語 " + std::string(100, 'x')};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        ClipItem item = ClipItem::make(UUID::random(), ClipKind::text, texts[i], {}, std::nullopt, {}, "org.example",
                                       "Example", start + minutes{i}, std::nullopt, i % 2 == 0, "t:" + std::to_string(i));
        // Entries 2, 3 and 4 also fill in file paths, rich types and an image, so the optional
        // fields are compared too.
        if (i == 2) {
            item.kind = ClipKind::file;
            item.filePaths = {"/a/b\n", std::string(300, '"')};
        }
        if (i == 3) item.richTypes = {"public.rtf", "public.html"};
        if (i == 4) item.image = ImageInfo{1, 2, 3, "x.png", "x-preview.png"};
        items.push_back(std::move(item));
    }
    History history(std::move(items));
    history.version = 3;
    std::string joined = R"({"items":[)";
    // Reads history.items because items was moved from above. The comma goes before every entry
    // but the first, and no other bytes may stand between entries.
    for (std::size_t i = 0; i < history.items.size(); ++i)
        joined += (i ? "," : "") + JsonEncoder(false).encode(history.items[i]);
    EXPECT_EQ(Store::encode(history), joined + R"(],"version":3})");
}

TEST(StoreLocations, DefaultDirectory) {
    using Environment = std::map<std::string, std::string>;
    // VELLUMOR_DATA_DIR comes first and is used as given apart from a leading ~, so the trailing
    // slash stays. If it is empty, it counts as unset. XDG_DATA_HOME comes next, with Vellumor
    // appended, but only if it is absolute; otherwise the folder is .local/share/Vellumor under
    // HOME.
    const struct {
        Environment environment;
        fs::path expected;
    } cases[] = {
        {{{"HOME", "/home/ann"}, {"VELLUMOR_DATA_DIR", "~/Data"}}, "/home/ann/Data"},
        {{{"HOME", "/home/ann"}, {"VELLUMOR_DATA_DIR", "~"}}, "/home/ann"},
        {{{"HOME", "/home/ann"}, {"VELLUMOR_DATA_DIR", "/srv/clips/"}, {"XDG_DATA_HOME", "/x"}}, "/srv/clips/"},
        {{{"HOME", "/home/ann"}, {"VELLUMOR_DATA_DIR", ""}, {"XDG_DATA_HOME", "/x/share"}}, "/x/share/Vellumor"},
        {{{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "relative/share"}}, "/home/ann/.local/share/Vellumor"},
        {{{"HOME", "/home/ann"}}, "/home/ann/.local/share/Vellumor"},
    };
    for (const auto& c : cases) EXPECT_EQ(Store::defaultDirectory(c.environment), c.expected) << c.expected;

    // Without HOME the account's home directory is used.
    EXPECT_TRUE(Store::defaultDirectory({}).is_absolute());
    EXPECT_FALSE(Store::processEnvironment().empty());
}

TEST(StoreLocations, FileStampUsesTheCurrentTimeZone) {
    // ICU's default time zone is shared by the whole process, so it is saved here and restored
    // before the expectation, whatever its result. adoptDefault takes ownership of the new zone,
    // while setDefault copies, so saved still owns its object.
    std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Amsterdam"));
    // 23:07:09.999 UTC is 00:07:09 the next day in Amsterdam, which is one hour ahead in early
    // March. The milliseconds are cut off; rounding would give 10 seconds.
    const Date date = Date{sys_days{2024y / 3 / 5}} + hours{23} + minutes{7} + seconds{9} + milliseconds{999};
    const std::string stamp = Store::fileStamp(date);
    icu::TimeZone::setDefault(*saved);
    EXPECT_EQ(stamp, "20240306-000709");
}
