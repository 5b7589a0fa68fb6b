// Reading the text in recorded pictures: what the model keeps, finds, drops and writes.
#include "app/model/AppModel.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QThreadPool>
#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

#include "ModelTestSupport.h"
#include "tests/core/DenseStrokes.h"

namespace vellumor::testing {
namespace {

using namespace std::chrono;
using ReadText = TextRecognitionQueue::ReadText;

// The buffer writes into bytes, which is then copied out, so the pictures pass through no file
// here.
std::vector<std::uint8_t> pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Dark interface text on a light window, as a screenshot shows it.
std::vector<std::uint8_t> screenshotOf(const QString& text) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    // Measures the text first, line breaks included, so that the image fits it with a margin of 40
    // pixels on every side.
    const QRect bounds = QFontMetrics(font).boundingRect(QRect(0, 0, 4000, 4000), Qt::AlignLeft, text);
    QImage image(bounds.width() + 80, bounds.height() + 80, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(25, 25, 25));
    painter.drawText(QRect(40, 40, bounds.width(), bounds.height()), Qt::AlignLeft, text);
    // The painter must let go of the image before it is encoded.
    painter.end();
    return pngOf(image);
}

// A smooth sky: nothing in it to read.
std::vector<std::uint8_t> photoWithoutText() {
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(230, 200, 150));
    painter.fillRect(image.rect(), sky);
    painter.end();
    return pngOf(image);
}

// A page of tiny glyph-like shapes that keeps the engine busy for many seconds.
std::vector<std::uint8_t> denseStrokesPicture() {
    const auto grey = test::denseStrokes();
    return pngOf(QImage(grey.pixels.data(), grey.width, grey.height, grey.width, QImage::Format_Grayscale8));
}

// Carries no text of its own, so whatever words a search finds in such an entry come from reading
// the picture.
ClipboardSnapshot pictureSnapshot(std::vector<std::uint8_t> png) {
    ClipboardSnapshot snapshot;
    snapshot.types = {platform::PasteboardTypes::png};
    snapshot.imageData = std::move(png);
    snapshot.sourceBundleID = "org.gnome.Screenshot";
    snapshot.sourceAppName = "Screenshot";
    return snapshot;
}

// A reader that answers at once with a fixed text, and notes every picture it was given.
struct ScriptedReader {
    // Tests change this only while nothing is being read: the worker reads it under the mutex, but
    // the tests set it without taking the lock.
    std::string answer = "Invoice 4711";
    std::mutex mutex;
    std::vector<std::filesystem::path> read;

    // The function keeps a pointer to this reader, so the reader has to be declared before the
    // model that uses it and be destroyed after it.
    ReadText function() {
        return [this](const std::filesystem::path& png, const TextRecognition::Control&) {
            std::lock_guard lock(mutex);
            read.push_back(png);
            return std::optional<std::string>(answer);
        };
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return read.size();
    }
};

// A reader that reads its first picture until it is told to stop, then answers as if it
// had finished; any later picture it reads at once, as "probe".
struct EndlessReader {
    // Set on the reading thread and polled by the test, hence atomic.
    std::atomic<bool> started{false}, sawCancel{false}, returned{false};

    ReadText function() {
        return [this](const std::filesystem::path&, const TextRecognition::Control& control) {
            if (started.exchange(true)) return std::optional<std::string>("probe");
            const auto deadline = steady_clock::now() + seconds{20};
            while (!control.cancelled() && steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds{5});
            sawCancel = control.cancelled();
            returned = true;
            return std::optional<std::string>("Invoice 4711");
        };
    }
};

// Tesseract in its reader process, as the program runs it; `limit` replaces the time limit
// the queue gives each picture.
ReadText readerProcess(TextRecognition::Languages languages = {"eng"},
                       std::optional<milliseconds> limit = std::nullopt) {
    auto options = TextReaderProcess::reading(languages);
    options.program = VELLUMOR_TEXT_READER;
    ReadText read = TextRecognitionQueue::readerProcess(std::move(options)).read;
    if (!limit) return read;
    return [read = std::move(read), limit](const std::filesystem::path& png, const TextRecognition::Control& control) {
        TextRecognition::Control limited = control;
        limited.timeLimit = *limit;
        return read(png, limited);
    };
}

// When each reading began and ended, on the reading thread's side.
struct ReadingTimes {
    std::atomic<int> started{0};
    std::mutex mutex;
    std::vector<std::pair<steady_clock::time_point, steady_clock::time_point>> readings;

    ReadText around(ReadText read) {
        return [this, read = std::move(read)](const std::filesystem::path& png, const TextRecognition::Control& control) {
            const auto began = steady_clock::now();
            ++started;
            auto text = read(png, control);
            std::lock_guard lock(mutex);
            readings.emplace_back(began, steady_clock::now());
            return text;
        };
    }
    std::size_t finished() {
        std::lock_guard lock(mutex);
        return readings.size();
    }
    std::optional<std::pair<steady_clock::time_point, steady_clock::time_point>> last() {
        std::lock_guard lock(mutex);
        if (readings.empty()) return std::nullopt;
        return readings.back();
    }
};

double secondsBetween(steady_clock::time_point from, steady_clock::time_point to) {
    return duration<double>(to - from).count();
}

// Counts the pictures given to Tesseract.
ReadText counted(ReadText read, std::atomic<int>& count) {
    // The counter is held by reference and may be shared by several models, which lets a test
    // count readings across a restart.
    return [read = std::move(read), &count](const std::filesystem::path& png, const TextRecognition::Control& control) {
        ++count;
        return read(png, control);
    };
}

class TextInPicturesTest : public ::testing::Test {
protected:
    // The pool's threads, which hashed the pictures, end while OpenSSL is still there to
    // free what they hold, rather than at exit, after it.
    void TearDown() override {
        QThreadPool::globalInstance()->setExpiryTimeout(0);
        QThreadPool::globalInstance()->waitForDone();
        waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; });
    }

    // The model holds functions that point into this fixture, for the clock and for the clipboard,
    // so it must not outlive the test. The caller chooses the reader: real Tesseract, a scripted
    // answer or one that runs until cancelled.
    std::unique_ptr<AppModel> makeModel(ReadText read, AppLanguage language = AppLanguage::en) {
        AppModel::Services services;
        services.readText = std::move(read);
        services.writeClipboard = [this](const std::vector<platform::PasteboardItem>& items) { written = items; };
        return std::make_unique<AppModel>(Store(folder.path()), Strings{language}, clock.function(), false,
                                          std::move(services));
    }

    // Records the picture and waits until it, and anything else waiting, has been read.
    static void recordAndRead(AppModel& model, std::vector<std::uint8_t> png) {
        model.record(pictureSnapshot(std::move(png)));
        // A picture is prepared before it is read, so asking whether one is being read would prove
        // nothing until the preparation is over.
        ASSERT_TRUE(waitForImages(model));
        ASSERT_TRUE(waitUntil([&] { return !model.pictureBeingRead(); }, seconds{60}));
    }

    // That the model reads no picture of its history again. A new picture is read as a
    // probe: once its result is in, the model has had its turn to hand over any other
    // (newest first, one at a time), and the reader has demonstrably run, however slowly.
    static void expectNothingElseIsRead(AppModel& model, const std::atomic<int>& reads, int readsBefore) {
        static int probes = 0;
        EXPECT_FALSE(model.pictureBeingRead());
        QImage plain(64, 48, QImage::Format_RGB32);
        plain.fill(QColor(40 + probes++, 120, 200));  // a picture of its own each time, with no text
        recordAndRead(model, pngOf(plain));
        EXPECT_EQ(reads, readsBefore + 1) << "a picture already read was read again";
    }

    // Waiting after the save matters because the tests look at the files on disk straight
    // afterwards.
    static void saveAndWait(AppModel& model) {
        model.saveNow();
        model.waitForSaves();
    }

    // The files anywhere under the data folder whose bytes contain the text.
    std::set<std::string> filesContaining(std::string_view text) const {
        // Looks for the raw bytes in every regular file, whatever its format, and gives paths
        // relative to the data folder, such as "history.json". Text that a file stores in an
        // escaped form would be missed, so the tests search for plain ASCII.
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
            if (!entry.is_regular_file()) continue;
            std::ifstream file(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)), {});
            if (bytes.find(text) != std::string::npos) found.insert(fs::relative(entry.path(), folder.path()).string());
        }
        return found;
    }

    // A missing folder counts as no blobs, since iterating over it would throw.
    std::size_t blobCount() const {
        const fs::path blobs = Store(folder.path()).blobDirectory();
        if (!fs::is_directory(blobs)) return 0;
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(blobs), fs::directory_iterator()));
    }

    // The filter keeps text entries with the same words out of the count. Both the filter and the
    // query stay set on the model afterwards.
    std::size_t found(AppModel& model, std::string query) {
        model.setFilter(ClipFilter::images);
        model.setQuery(std::move(query));
        return model.resultCount();
    }

    ScratchFolder folder;
    TestClock clock;
    std::vector<platform::PasteboardItem> written;
};

TEST_F(TextInPicturesTest, AScreenshotIsFoundByItsWordsWithAndWithoutAccentsAndNotReadAgain) {
    std::atomic<int> reads = 0;
    {
        auto model = makeModel(counted(readerProcess(TextRecognition::languagesFor(AppLanguage::nl)), reads),
                               AppLanguage::nl);
        recordAndRead(*model, screenshotOf(QStringLiteral("Quarterly budget meeting\nDe coördinatie van één groep")));
        ASSERT_TRUE(model->items().front().recognizedText.has_value());
        for (const char* query : {"budget", "BUDGET meeting", "coördinatie", "coordinatie", "een groep"})
            EXPECT_EQ(found(*model, query), 1u) << query << " in: " << *model->items().front().recognizedText;
        EXPECT_EQ(found(*model, "invoice"), 0u);
        saveAndWait(*model);
    }
    EXPECT_EQ(reads, 1);
    // After a restart the text is there at once, and the picture is not read again.
    auto model = makeModel(counted(readerProcess(), reads));
    EXPECT_EQ(found(*model, "coordinatie"), 1u);
    expectNothingElseIsRead(*model, reads, 1);
}

TEST_F(TextInPicturesTest, APictureWithoutTextStoresNothingAndIsNotReadAgain) {
    const fs::path list = Store(folder.path()).picturesWithoutTextURL();
    std::atomic<int> reads = 0;
    {
        auto model = makeModel(counted(readerProcess(), reads));
        recordAndRead(*model, photoWithoutText());
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(model->items().front().recognizedText, std::nullopt);

        model->record(textSnapshot("a later copy"));  // the history changes: the photo stays read
        expectNothingElseIsRead(*model, reads, 1);
        saveAndWait(*model);
        EXPECT_EQ(filesContaining("recognizedText"), std::set<std::string>{});
        ASSERT_TRUE(fs::exists(list));
        EXPECT_EQ(fs::status(list).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    // Nor after a restart; and once the photos are deleted, the list goes with them.
    auto model = makeModel(counted(readerProcess(), reads));
    expectNothingElseIsRead(*model, reads, 2);
    for (const ClipItem& item : std::vector<ClipItem>(model->items()))
        if (item.kind == ClipKind::image) model->deleteItem(item.id);
    saveAndWait(*model);
    EXPECT_FALSE(fs::exists(list));
}

TEST_F(TextInPicturesTest, AnUnreadableOrForeignListOfPicturesWithoutTextOnlyMeansReadingThemAgain) {
    const fs::path list = Store(folder.path()).picturesWithoutTextURL();
    std::string hash;
    {
        ScriptedReader reader;
        // An empty answer means read and nothing found, which puts the picture's hash on the list.
        reader.answer = "";
        auto model = makeModel(reader.function());
        recordAndRead(*model, picture(1));
        saveAndWait(*model);
        hash = model->items().front().contentHash.string();
        ASSERT_EQ(PicturesWithoutText::load(Store(folder.path())), std::unordered_set<std::string>{hash});
    }
    std::ifstream file(list, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(file)), {});
    // In turn: an empty file, the list without its first byte, the list behind two bytes that are
    // not valid UTF-8, and 2 MiB of filler.
    const std::string damaged[] = {"", written.substr(1), "\xFF\xFE" + written, std::string(2 << 20, 'x')};
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        fs::remove(list);
        std::ofstream(list, std::ios::binary) << bytes;
        ScriptedReader reader;
        auto model = makeModel(reader.function());
        // The damaged list no longer vouches for the picture, so it is read exactly once, and this
        // reader's default answer then becomes its text.
        ASSERT_TRUE(waitUntil([&] { return reader.count() == 1 && !model->pictureBeingRead(); }));
        EXPECT_EQ(model->items().front().recognizedText, "Invoice 4711");
        // Back to unread for the next case.
        model->setFindsTextInPictures(false);
        // Switching the setting off drops the text, and this save stores the history without it
        // before the setting goes on again.
        saveAndWait(*model);
        model->setFindsTextInPictures(true);
    }
    // A link in the list's place is not followed.
    fs::remove(list);
    const fs::path elsewhere = folder.path() / "elsewhere";
    // The link's target holds the undamaged list, so an empty result can only come from refusing
    // the link.
    std::ofstream(elsewhere, std::ios::binary) << written;
    fs::create_symlink(elsewhere, list);
    EXPECT_EQ(PicturesWithoutText::load(Store(folder.path())), std::unordered_set<std::string>{});
}

TEST_F(TextInPicturesTest, ThePicturesOfAnOlderHistoryAreReadNewestFirstOnAThreadOfItsOwn) {
    std::vector<std::string> names;
    {
        HistoryEngine engine{Store(folder.path())};
        AppSettings settings;
        settings.retention = Retention::forever;
        for (int seed = 0; seed < 3; ++seed) {
            engine.record(pictureSnapshot(picture(seed)), settings, clock.time + minutes{seed});
            names.insert(names.begin(), engine.history().items.front().image->fileName);
        }
        engine.save();
    }
    std::mutex mutex;
    std::vector<std::string> order;
    std::vector<std::thread::id> threads;
    auto model = makeModel([&](const std::filesystem::path& png, const TextRecognition::Control&) {
        std::lock_guard lock(mutex);
        order.push_back(png.filename().string());
        threads.push_back(std::this_thread::get_id());
        return std::optional<std::string>("");
    });
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return order.size() == 3;
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, names);
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    EXPECT_EQ(std::set<std::thread::id>(threads.begin(), threads.end()).size(), 1u) << "one thread reads them all";
}

// Deleted, cleared or pruned while its text is being read: the reading stops, and neither
// its text nor its file is left anywhere.
TEST_F(TextInPicturesTest, APictureRemovedWhileBeingReadLeavesNoTextAndNoFile) {
    const std::function<void(AppModel&)> removals[] = {
        [](AppModel& model) { model.deleteItem(model.items().front().id); },
        [](AppModel& model) {
            model.engine().clear(true);
            model.reloadItems();
            model.scheduleSave();
        },
        [this](AppModel& model) {
            clock.time += days{2};
            model.setRetention(Retention::day);
        },
    };
    for (std::size_t i = 0; i < std::size(removals); ++i) {
        SCOPED_TRACE(i);
        EndlessReader reader;
        auto model = makeModel(reader.function());
        model->record(pictureSnapshot(screenshotOf(QStringLiteral("Invoice 4711"))));
        ASSERT_TRUE(waitForImages(*model));
        ASSERT_TRUE(waitUntil([&] { return reader.started.load(); }));
        ASSERT_TRUE(model->pictureBeingRead());

        removals[i](*model);
        EXPECT_FALSE(model->pictureBeingRead());
        ASSERT_TRUE(waitUntil([&] { return reader.returned.load(); }));
        EXPECT_TRUE(reader.sawCancel);
        // A picture read after it: its result comes back behind any of the removed one's.
        model->record(pictureSnapshot(picture(7)));
        ASSERT_TRUE(waitForImages(*model));
        ASSERT_TRUE(waitUntil([&] { return model->items().front().recognizedText == "probe"; }));
        ASSERT_EQ(model->items().size(), 1u);
        model->deleteItem(model->items().front().id);
        EXPECT_TRUE(model->items().empty());
        saveAndWait(*model);
        EXPECT_EQ(filesContaining("Invoice 4711"), std::set<std::string>{});
        EXPECT_EQ(blobCount(), 0u);
        model.reset();
        clock = TestClock{};
        fs::remove_all(Store(folder.path()).blobDirectory());
    }
}

// The engine looks at its deadline only between words; the layout analysis of such a
// picture, before any word, goes on for many seconds. The reader is cut off at the limit,
// and the picture is remembered like one without text rather than read at every start.
TEST_F(TextInPicturesTest, APictureThatKeepsTheReaderBusyIsCutOffAtItsLimitAndNotReadAgain) {
    constexpr milliseconds limit{1000};
    std::atomic<int> reads = 0;
    std::string dense;
    {
        ReadingTimes times;
        auto model = makeModel(times.around(counted(readerProcess({"eng"}, limit), reads)));
        recordAndRead(*model, screenshotOf(QStringLiteral("Invoice 4711")));  // the reader is started
        recordAndRead(*model, denseStrokesPicture());
        ASSERT_EQ(reads, 2);
        const auto [began, ended] = *times.last();
        EXPECT_GE(secondsBetween(began, ended), 1.0) << "given up before the limit: it failed instead";
        EXPECT_LT(secondsBetween(began, ended), 2.0) << "against a limit of 1 s";
        EXPECT_EQ(model->items().front().recognizedText, std::nullopt);
        dense = model->items().front().contentHash.string();
        model->waitForSaves();  // what is written already, with no change left to save
        EXPECT_TRUE(PicturesWithoutText::load(Store(folder.path())).contains(dense)) << "lost at a quit now";
    }
    EXPECT_TRUE(PicturesWithoutText::load(Store(folder.path())).contains(dense));
    auto model = makeModel(counted(readerProcess({"eng"}, limit), reads));
    expectNothingElseIsRead(*model, reads, 2);
}

// Deleting the picture, turning the setting off and quitting each stop the reader in the
// middle of such a picture, not at its next word.
TEST_F(TextInPicturesTest, DeletingThePictureTurningTheSettingOffOrQuittingStopsTheReaderAtOnce) {
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<AppModel>&)> stop;
        double within;  // seconds
    };
    const std::vector<Case> cases{
        {"deleted", [](std::unique_ptr<AppModel>& model) { model->deleteItem(model->items().front().id); }, 0.5},
        {"setting off", [](std::unique_ptr<AppModel>& model) { model->setFindsTextInPictures(false); }, 0.5},
        {"quit", [](std::unique_ptr<AppModel>& model) { model.reset(); }, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingTimes times;
        auto model = makeModel(times.around(readerProcess({"eng"}, seconds{120})));
        recordAndRead(*model, screenshotOf(QStringLiteral("Invoice 4711")));
        model->record(pictureSnapshot(denseStrokesPicture()));
        ASSERT_TRUE(waitForImages(*model));
        ASSERT_TRUE(waitUntil([&] { return times.started == 2; }));
        settle(milliseconds{500});  // deep in the layout analysis by now
        ASSERT_EQ(times.finished(), 1u);

        const auto stopped = steady_clock::now();
        c.stop(model);
        ASSERT_TRUE(waitUntil([&] { return times.finished() == 2; }));
        EXPECT_LE(secondsBetween(stopped, times.last()->second), c.within);
        EXPECT_LE(secondsBetween(stopped, steady_clock::now()), c.within + 0.5);
        if (model) {
            EXPECT_FALSE(model->pictureBeingRead());
            model.reset();
        }
        for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove_all(entry.path());
        clock = TestClock{};
    }
}

TEST_F(TextInPicturesTest, TurningTheSettingOffRemovesTheTextsAtTheNextSaveAndOnReadsThemAgain) {
    ScriptedReader reader;
    auto model = makeModel(reader.function());
    recordAndRead(*model, picture(1));
    ASSERT_EQ(model->items().front().recognizedText, "Invoice 4711");
    saveAndWait(*model);
    ASSERT_TRUE(filesContaining("Invoice 4711").contains("history.json"));
    saveAndWait(*model);  // the backup holds it too now

    model->setFindsTextInPictures(false);
    EXPECT_FALSE(model->settings().findsTextInPictures);
    EXPECT_EQ(model->items().front().recognizedText, std::nullopt);
    EXPECT_EQ(found(*model, "4711"), 0u);
    EXPECT_TRUE(model->hasPendingSave());
    saveAndWait(*model);
    EXPECT_EQ(filesContaining("Invoice 4711"), std::set<std::string>{});
    model->record(pictureSnapshot(picture(2)));  // pictures recorded while off are not read
    ASSERT_TRUE(waitForImages(*model));
    EXPECT_FALSE(model->pictureBeingRead()) << "a picture is handed over the moment it is listed";
    EXPECT_EQ(reader.count(), 1u);

    model->setFindsTextInPictures(true);
    ASSERT_TRUE(waitUntil([&] { return reader.count() == 3 && !model->pictureBeingRead(); }));
    EXPECT_EQ(found(*model, "4711"), 2u);
}

TEST_F(TextInPicturesTest, CopyingTheTextOfAPicturePutsItOnTheClipboardAsANewTextEntry) {
    ScriptedReader reader;
    auto model = makeModel(reader.function());
    reader.answer = "";
    recordAndRead(*model, picture(1));
    const UUID withoutText = model->items().front().id;
    reader.answer = "Invoice 4711\nDue 1 May";
    recordAndRead(*model, picture(2));
    const UUID withText = model->items().front().id;

    // A picture without text makes this do nothing: no clipboard write and no new entry.
    model->copyRecognizedText(withoutText);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(model->items().size(), 2u);

    for (int copy = 0; copy < 2; ++copy) {
        model->copyRecognizedText(withText);
        const std::string text = "Invoice 4711\nDue 1 May";
        // The marker goes along with the text, as with a paste, so that a monitor would not record
        // the write; the model adds the entry itself.
        EXPECT_EQ(written, (std::vector<platform::PasteboardItem>{
                               {platform::PasteboardTypes::string, platform::Bytes(text.begin(), text.end())},
                               {platform::PasteboardTypes::ownItem, {}}}));
        // Two pictures and one text: the second copy finds the text already listed and does not
        // add another.
        ASSERT_EQ(model->items().size(), 3u) << "copied twice, listed once";
        EXPECT_EQ(model->items().front().kind, ClipKind::text);
        EXPECT_EQ(model->items().front().text, text);
        EXPECT_EQ(model->items()[1].id, withText);
    }
}

TEST(TextRecognitionQueueTest, WhatReadingHoldsIsLetGoAfterARestOnTheWorkerAndOnlyThen) {
    QObject context;
    std::atomic<int> lettingGo{0};
    std::atomic<bool> onWorker{true};
    const std::thread::id mainThread = std::this_thread::get_id();
    int finished = 0;
    // The last two arguments are what to call when letting go and how long the queue must rest
    // first, here 200 milliseconds.
    TextRecognitionQueue queue(
        [](const std::filesystem::path&, const TextRecognition::Control&) { return std::optional<std::string>(""); },
        &context, [&](const TextRecognitionQueue::Picture&, std::optional<std::string>) { ++finished; },
        [&] {
            // Letting go has to happen on the worker, so a call on the test's own thread clears
            // the flag. This is also why the flag and the counter are atomic.
            if (std::this_thread::get_id() == mainThread) onWorker = false;
            ++lettingGo;
        },
        std::chrono::milliseconds{200});
    // Nothing read yet: nothing to let go of.
    settle(std::chrono::milliseconds{400});
    EXPECT_EQ(lettingGo, 0);

    queue.read({UUID::random(), "i:one", "one.png"});
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    ASSERT_TRUE(waitUntil([&] { return lettingGo == 1; }));
    EXPECT_TRUE(onWorker);
    // Once let go, a rest does not let go again until something was read.
    settle(std::chrono::milliseconds{500});
    EXPECT_EQ(lettingGo, 1);
    // A second reading arms the letting go again, which takes the count from 1 to 2.
    queue.read({UUID::random(), "i:two", "two.png"});
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    ASSERT_TRUE(waitUntil([&] { return lettingGo == 2; }));
}

}  // namespace
}  // namespace vellumor::testing
