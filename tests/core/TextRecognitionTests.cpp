#include "core/TextRecognition.h"
#include "core/pictures/TextRecognizer.h"

#include "tests/core/TestPictures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace vellumor;
namespace fs = std::filesystem;
using Colour = std::vector<double>;

// Pango keeps its font configuration until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

const Colour white{255, 255, 255};
const Colour ink{25, 25, 25};

class TextRecognitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::startVips();
        folder_ = fs::temp_directory_path() / ("vellumor-ocr-tests-" + std::to_string(getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Loading the language data is slow, so each language list is loaded once for all tests.
    static TextRecognizer& recognizer(const TextRecognition::Languages& languages) {
        auto& slot = (*loaded_)[TextRecognition::languageString(languages)];
        if (!slot) slot = std::make_unique<TextRecognizer>(languages);
        return *slot;
    }
    static void SetUpTestSuite() { loaded_ = new std::map<std::string, std::unique_ptr<TextRecognizer>>; }
    static void TearDownTestSuite() {
        delete loaded_;
        loaded_ = nullptr;
    }

    fs::path save(const vips::VImage& image, const std::string& name) {
        const auto path = folder_ / name;
        image.pngsave(path.c_str());
        return path;
    }

    fs::path saveBytes(const std::string& bytes, const std::string& name) {
        const auto path = folder_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Text as a screen draws it: a user-interface font at the given pixel size times scale.
    static vips::VImage screenText(const std::string& text, double scale, const Colour& foreground,
                                   const Colour& background, int pixels = 14, int margin = 40) {
        const auto font = "DejaVu Sans " + std::to_string(pixels);
        const auto mask = vips::VImage::text(
            text.c_str(), vips::VImage::option()->set("font", font.c_str())->set("dpi", static_cast<int>(72 * scale)));
        margin = static_cast<int>(margin * scale);
        auto canvas = vips::VImage::black(mask.width() + 2 * margin, mask.height() + 2 * margin,
                                          vips::VImage::option()->set("bands", 3))
                          .new_from_image(background)
                          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                          .copy_memory();
        canvas.draw_mask(foreground, mask, margin, margin);
        return canvas;
    }

    fs::path folder_;
    static inline std::map<std::string, std::unique_ptr<TextRecognizer>>* loaded_ = nullptr;
};

const std::string meetingNote = "Quarterly budget meeting moved to Thursday\nBring the printed invoices";

// Thirty lines, a few hundred words.
std::string longPage() {
    std::string page;
    for (int i = 0; i < 30; ++i) page += "Line " + std::to_string(i) + " of a long page of words to be read\n";
    return page;
}

}  // namespace

TEST_F(TextRecognitionTest, ReadsTheWordsOfAScreenshotAtOneAndTwoPixelsAPoint) {
    auto& english = recognizer({"eng"});
    ASSERT_TRUE(english.ready()) << "language data missing: run scripts/setup.sh";
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const auto text = english.recognise(save(screenText(meetingNote, scale, ink, white), "note.png"));
        ASSERT_TRUE(text.has_value());
        for (const char* word : {"Quarterly", "budget", "meeting", "Thursday", "printed", "invoices"}) {
            EXPECT_NE(text->find(word), std::string::npos) << word << " not in: " << *text;
        }
        // Two lines of one paragraph, nothing around them.
        EXPECT_EQ(text->find("\n\n"), std::string::npos);
        EXPECT_EQ(text->front(), 'Q');
        EXPECT_NE(text->back(), '\n');
    }
}

TEST_F(TextRecognitionTest, ReadsLightTextOnADarkThemeAndOnAColouredButton) {
    auto& english = recognizer({"eng"});
    struct Theme {
        const char* name;
        std::string words;
        Colour text, ground, surround;
        int margin;
    };
    const std::vector<Theme> themes{
        {"dark theme", meetingNote, {230, 230, 230}, {32, 33, 36}, {32, 33, 36}, 40},
        // A button on a light window: the picture as a whole is light.
        {"white on a blue button", "Save all changes", white, {40, 110, 210}, {236, 236, 236}, 10},
    };
    for (const auto& theme : themes) {
        SCOPED_TRACE(theme.name);
        const auto button = screenText(theme.words, 1, theme.text, theme.ground, 14, theme.margin);
        const auto window = vips::VImage::black(button.width() * 2, button.height() * 4,
                                                vips::VImage::option()->set("bands", 3))
                                .new_from_image(theme.surround)
                                .insert(button, button.width() / 2, button.height())
                                .cast(VIPS_FORMAT_UCHAR)
                                .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        const auto text = english.recognise(save(window, "themed.png"));
        ASSERT_TRUE(text.has_value());
        std::istringstream words(theme.words);
        for (std::string word; words >> word;) {
            EXPECT_NE(text->find(word), std::string::npos) << word << " not in: " << *text;
        }
    }
}

TEST_F(TextRecognitionTest, ReadsDutchAccentsWithTheDutchInterface) {
    const auto languages = TextRecognition::languagesFor(AppLanguage::nl);
    EXPECT_EQ(TextRecognition::languageString(languages), "eng+nld");
    auto& dutch = recognizer(languages);
    ASSERT_TRUE(dutch.ready());
    const auto picture = screenText("De coördinatie van één groep\nIedereen is ingeënt en geïnformeerd", 1, ink, white, 15);
    const auto text = dutch.recognise(save(picture, "nl.png"));
    ASSERT_TRUE(text.has_value());
    for (const char* word : {"coördinatie", "één", "ingeënt", "geïnformeerd"}) {
        EXPECT_NE(text->find(word), std::string::npos) << word << " not in: " << *text;
    }
}

TEST_F(TextRecognitionTest, PictureWithoutTextGivesNoText) {
    // A photograph-like picture: gradients, grain and sharp-edged shapes.
    const int width = 1200, height = 900;
    auto xy = vips::VImage::xyz(width, height);
    auto grain = vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", 8.0)->set("seed", 3));
    auto red = xy[0] * (200.0 / width) + grain + 30;
    auto green = xy[1] * (180.0 / height) + grain + 40;
    auto blue = (xy[0] + xy[1]) * (90.0 / (width + height)) + grain + 100;
    auto photo = red.bandjoin(green).bandjoin(blue).cast(VIPS_FORMAT_UCHAR)
                     .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                     .copy_memory();
    for (int i = 0; i < 12; ++i) {
        photo.draw_circle({double(i * 41 % 256), double(i * 83 % 256), double(i * 29 % 256)}, i * 97 % width,
                          i * 71 % height, 30 + i * 13 % 120, vips::VImage::option()->set("fill", true));
    }
    const auto blank = vips::VImage::black(640, 480) + 255;

    for (const auto& [name, picture] : std::vector<std::pair<std::string, vips::VImage>>{
             {"photo.png", photo}, {"blank.png", blank.cast(VIPS_FORMAT_UCHAR)}}) {
        SCOPED_TRACE(name);
        const auto text = recognizer({"eng"}).recognise(save(picture, name));
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, "");
    }
}

TEST_F(TextRecognitionTest, CancellingStopsTheReading) {
    auto& english = recognizer({"eng"});
    const auto path = save(screenText(longPage(), 1, ink, white), "page.png");

    // Cancelled before the reading starts.
    EXPECT_EQ(english.recognise(path, {.cancelled = [] { return true; }}), std::nullopt);

    // Cancelled while the engine reads its words: it is asked between words and stops at
    // once, rather than reading the other few hundred.
    int asked = 0;
    const auto text = english.recognise(path, {.cancelled = [&] { return ++asked > 8; }});
    EXPECT_EQ(text, std::nullopt);
    EXPECT_GT(asked, 8);
    EXPECT_LT(asked, 20);

    // The engine is left ready for the next picture.
    const auto next = english.recognise(save(screenText(meetingNote, 1, ink, white), "next.png"));
    ASSERT_TRUE(next.has_value());
    EXPECT_NE(next->find("Quarterly"), std::string::npos);
}

TEST_F(TextRecognitionTest, ReadingPastItsTimeLimitGivesUpWithAnAnswer) {
    // Unlike a cancelled reading, one that runs out of time still gives an answer (the
    // words read by then), so that the picture is not read again and again.
    const auto text = recognizer({"eng"}).recognise(save(screenText(longPage(), 1, ink, white), "page.png"),
                                                   {.timeLimit = std::chrono::milliseconds(1)});
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->find("Line 29"), std::string::npos);
}

TEST_F(TextRecognitionTest, UnreadableFilesGiveNoTextAndNoCrash) {
    const auto png = test::encode(screenText(meetingNote, 1, ink, white), ".png");
    const std::string whole(png.begin(), png.end());
    const auto jpeg = test::encode(screenText(meetingNote, 1, ink, white), ".jpg");
    const std::vector<std::pair<std::string, std::string>> files{
        {"empty.png", ""},
        {"truncated.png", whole.substr(0, whole.size() / 2)},
        {"header-only.png", whole.substr(0, 60)},
        {"jpeg.png", std::string(jpeg.begin(), jpeg.end())},
        {"garbage.png", std::string(5000, '\x7f')},
    };
    auto& english = recognizer({"eng"});
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(english.recognise(saveBytes(bytes, name)), std::nullopt);
    }
    EXPECT_EQ(english.recognise(folder_ / "missing.png"), std::nullopt);
    EXPECT_EQ(english.recognise(folder_), std::nullopt);
}

TEST(TextRecognitionOutput, KeepsWhatAUserWouldCopyAndDropsNoise) {
    using TextRecognition::Line;
    struct Case {
        const char* name;
        std::vector<Line> lines;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"lines of a paragraph, then a new paragraph",
         {{{{"Hello", 96}, {"there", 95}}, true}, {{{"second", 90}, {"line", 91}}, false}, {{{"Next", 93}}, true}},
         "Hello there\nsecond line\n\nNext"},
        {"a line the engine barely believed is dropped; the paragraph it began still begins",
         {{{{"Title", 95}}, true}, {{{"~iI", 12}, {"l1", 30}}, true}, {{{"Body", 92}}, false}},
         "Title\n\nBody"},
        {"box edges read as signs are dropped, believed signs are kept",
         {{{{"[_]", 40}, {"Show", 94}, {"previews", 93}}, true}, {{{"}", 91}, {"else", 92}, {"{", 90}}, false}},
         "Show previews\n} else {"},
        {"accented words are letters, dashes and quotes are signs",
         {{{{"één", 50}, {"—", 50}, {"“", 40}, {"ß", 41}}, true}},
         "één ß"},
        {"nothing believed gives nothing", {{{{"%%", 10}}, true}, {{}, true}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextRecognition::normalisedText(c.lines), c.expected);
    }
}
