// Reading the text in pictures: a corpus drawn here with Debian's fonts, so the true text
// is known. For each picture: processor time of a reading, the character error rate of
// what was read (words compared in sorted order, so the engine's choice of line and
// block order does not count as an error), and the peak memory a fresh worker grows by while it loads
// the engine and reads the picture once (measured in a child process of its own).
//
// The program reads in a reader process of its own (core/TextReaderProcess.h): for each
// picture the wall time of a reading in this process and in a warm reader beside each
// other (the difference is what the process costs a picture), the cost of starting a
// reader (spawning it and loading its language data, paid at the first picture after a
// rest and after each cut-off), and the reader's peak memory and address space on a
// picture of dense small strokes that runs past any limit.
//
// `ocr_bench --show` prints what was read beside the true text instead.
#include "core/TextReaderProcess.h"
#include "core/TextRecognition.h"
#include "core/pictures/TextRecognizer.h"
#include "tests/core/DenseStrokes.h"

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <atomic>
#include <unistd.h>
#include <vector>

// Draws pictures whose text is known, saves them as PNG files in a scratch folder and passes their
// paths to benchmarks that time loading the engine, reading, and starting a reader. Benchmarks
// pick corpus() entries by index, and recognizerFor() keeps one loaded engine for each set of
// languages. Memory growth takes another route: peakGrowthMiB() starts this same program with
// --measure-peak, and measurePeak() in that child sends one number back through a pipe. main()
// therefore settles that mode first, then starts libvips, which must be ready before a picture is
// drawn, and registers and runs the benchmarks last.
extern char** environ;

using namespace vellumor;
namespace fs = std::filesystem;
using Opt = vips::VOption;

namespace {

using Colour = std::vector<double>;

// libvips reads the text it draws as Pango markup, so code such as "#include <string>" would be
// taken for a tag. Working character by character in one pass keeps the added ampersands from
// being escaped again: "a<b" becomes "a&lt;b".
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// A canvas that text and boxes are drawn onto, in layout pixels times the scale.
class Canvas {
public:
    Canvas(int width, int height, double scale, Colour ground) : scale_(scale) {
        // The ground colour is spread over a three-band image, and copy_memory() then gives the
        // canvas pixels of its own, because the draw calls below change the image in place.
        image_ = vips::VImage::black(px(width), px(height), vips::VImage::option()->set("bands", 3))
                     .new_from_image(ground)
                     .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                     .copy_memory();
    }
    void box(int x, int y, int width, int height, const Colour& colour) {
        image_.draw_rect(colour, px(x), px(y), px(width), px(height), vips::VImage::option()->set("fill", true));
    }
    // Draws the text with its top left at (x, y), records it as true text, and gives its height.
    int text(int x, int y, const std::string& text, const std::string& font, double sizePx, const Colour& colour,
             int dpi = 72) {
        // Pango takes points, so the pixel size is converted with the dpi. A 14 px label at 72 dpi
        // stays 14 points; at scale 2 the dpi passed below becomes 144 and the same label is drawn
        // 28 pixels high, while the layout numbers stay as they are.
        const auto fontName = font + " " + std::to_string(sizePx * 72.0 / dpi);
        auto mask = vips::VImage::text(escaped(text).c_str(), vips::VImage::option()
                                                                   ->set("font", fontName.c_str())
                                                                   ->set("dpi", static_cast<int>(dpi * scale_)));
        // The mask is the coverage of the glyphs, so the colour is blended in along their smooth
        // edges.
        image_.draw_mask(colour, mask, px(x), px(y));
        // The unescaped text is recorded, since that is what a reader should return. Each line
        // gets exactly one line break, whether or not the text ended with one, so separate labels
        // never run together into one word.
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) truth_ += line + "\n";
        // Divided by the scale to be in layout pixels again, so that callers can add it to their
        // y.
        return static_cast<int>(mask.height() / scale_);
    }
    const vips::VImage& image() const { return image_; }
    const std::string& truth() const { return truth_; }

private:
    // Rounds toward zero. Positions and sizes go through the same conversion, so boxes and text
    // keep their places relative to each other at whole scales.
    int px(int layout) const { return static_cast<int>(layout * scale_); }
    double scale_;
    // A copied VImage refers to the same pixels, so drawing on a copy of a Canvas would also show
    // in the first one.
    vips::VImage image_;
    std::string truth_;
};

const Colour white{255, 255, 255};
const Colour black{20, 20, 20};

// A settings window of an ordinary desktop application, 1920 × 1080 layout pixels.
Canvas interfaceScreen(double scale) {
    Canvas c(1920, 1080, scale, {236, 236, 236});
    const std::string ui = "DejaVu Sans";
    c.box(0, 0, 1920, 34, {214, 214, 214});
    c.text(840, 9, "Preferences - Notebook", ui, 14, black);
    int x = 16;
    for (const char* menu : {"File", "Edit", "View", "Insert", "Format", "Tools", "Window", "Help"}) {
        c.text(x, 44, menu, ui, 14, black);
        x += 90;
    }
    c.box(0, 72, 280, 980, {246, 246, 246});
    int y = 96;
    for (const char* item : {"General", "Appearance", "Accounts", "Notifications", "Privacy and security",
                             "Keyboard shortcuts", "Language and region", "Updates", "Advanced"}) {
        c.text(28, y, item, ui, 14, black);
        y += 36;
    }
    c.text(320, 96, "Notifications", ui, 20, black);
    c.text(320, 132, "Choose which events show a message and how long it stays on screen.", ui, 13, {90, 90, 90});
    y = 180;
    const std::vector<std::pair<const char*, const char*>> fields{
        {"Display name", "Margaret Hughes"},
        {"Email address", "m.hughes@example.org"},
        {"Message duration", "5 seconds"},
        {"Quiet hours", "22:00 to 07:30"},
    };
    for (const auto& [label, value] : fields) {
        c.text(320, y, label, ui, 13, black);
        // Two filled boxes make an outlined field: the white one starts one pixel further in and
        // is two pixels smaller each way (418 of 420, 28 of 30), leaving a grey border one pixel
        // wide.
        c.box(320, y + 22, 420, 30, {160, 160, 160});
        c.box(321, y + 23, 418, 28, white);
        c.text(330, y + 29, value, ui, 14, black);
        y += 76;
    }
    // y carries on from the fields: four of them at 76 pixels each put the first option at 180 +
    // 304 = 484.
    for (const char* option : {"Show a preview of each message", "Play a sound when a message arrives",
                               "Send me a weekly summary by email"}) {
        c.box(320, y, 16, 16, {120, 120, 120});
        c.box(322, y + 2, 12, 12, white);
        c.text(346, y, option, ui, 14, black);
        y += 32;
    }
    // This column stands beside the fields at much the same height, so an engine may read across
    // both. comparable() makes up for that by sorting the words.
    c.text(1000, 180, "Recent activity", ui, 16, black);
    y = 214;
    for (const char* line : {"Backup finished at 14:32 without errors", "Two devices were signed in this week",
                             "Storage used: 3.4 GB of 15 GB", "Last sync: today at 09:15"}) {
        c.text(1000, y, line, ui, 13, black);
        y += 28;
    }
    c.box(1560, 990, 140, 36, {200, 200, 200});
    c.text(1604, 999, "Cancel", ui, 14, black);
    c.box(1720, 990, 170, 36, {40, 110, 210});
    c.text(1752, 999, "Save changes", ui, 14, white);
    c.box(0, 1052, 1920, 28, {220, 220, 220});
    c.text(12, 1058, "Ready", ui, 12, black);
    return c;
}

// A page of a document: serif 11 point at 96 pixels an inch, on a letter-sized page.
Canvas documentPage() {
    Canvas c(816, 1056, 1, white);
    const std::string serif = "DejaVu Serif";
    int y = 96;
    y += c.text(96, y, "Quarterly Report on Library Services", serif, 20, black, 96) + 24;
    const std::vector<std::string> paragraphs{
        "The reading rooms were open on every weekday of the quarter, and the\n"
        "evening hours that began in March drew more visitors than expected.\n"
        "Most of them came for the quiet study tables on the second floor.",
        "Loans of printed books fell slightly, while loans of electronic books\n"
        "rose by a fifth. The children's collection remains the busiest part\n"
        "of the building, with story hours fully booked until the summer.",
        "Three proposals are put to the board: to extend the evening hours to\n"
        "Saturdays, to replace the oldest public computers, and to move the\n"
        "local history archive to the ground floor, where it can be reached\n"
        "without the stairs. The costs are set out in the appendix.",
        "We thank the volunteers who catalogued the donated maps, and the\n"
        "staff who kept every branch running during the renovation.",
    };
    // The size is given in pixels, 11 * 96 / 72 = 14.67, and text() turns it back into 11 points
    // at 96 dpi. The height it returns, plus 18, places the next paragraph.
    for (const auto& paragraph : paragraphs) y += c.text(96, y, paragraph, serif, 11 * 96.0 / 72, black, 96) + 18;
    return c;
}

// A code editor in a dark theme.
Canvas codeEditor() {
    Canvas c(1280, 800, 1, {30, 30, 30});
    const std::string mono = "DejaVu Sans Mono";
    c.box(0, 0, 1280, 32, {45, 45, 45});
    c.text(16, 8, "parser.cpp", "DejaVu Sans", 13, {220, 220, 220});
    const std::string code =
        "#include <string>\n"
        "#include <vector>\n"
        "\n"
        "// Splits a line at each comma, keeping empty fields.\n"
        "std::vector<std::string> splitFields(const std::string& line) {\n"
        "    std::vector<std::string> fields;\n"
        "    std::string current;\n"
        "    for (char c : line) {\n"
        "        if (c == ',') {\n"
        "            fields.push_back(current);\n"
        "            current.clear();\n"
        "        } else {\n"
        "            current += c;\n"
        "        }\n"
        "    }\n"
        "    fields.push_back(current);\n"
        "    return fields;\n"
        "}\n";
    c.text(24, 52, code, mono, 14, {212, 212, 212});
    return c;
}

// Dutch prose with its diacritics, read with English and Dutch.
Canvas dutchText() {
    Canvas c(1280, 720, 1, white);
    const std::string ui = "DejaVu Sans";
    int y = 60;
    y += c.text(60, y, "Vergadering van de coördinatiegroep", ui, 20, black) + 20;
    const std::string body =
        "Op de vergadering van één oktober is de coördinatie van het project\n"
        "besproken. De deelnemers zijn gevaccineerd en ingeënt tegen griep.\n"
        "Het café naast het station blijft tot drieëntwintig uur geopend.\n"
        "Wij hebben geïnformeerd naar de kosten van de reünie in België.\n"
        "De collega's uit Zürich komen pas na de wintervakantie terug.";
    c.text(60, y, body, ui, 15, black);
    return c;
}

// A photograph without text: smooth gradients, blotches, shapes and grain.
vips::VImage photo() {
    const int width = 4000, height = 3000;
    // Each pixel holds its own coordinates, x in band 0 and y in band 1, which the colour ramps
    // below are computed from.
    auto xy = vips::VImage::xyz(width, height);
    // The noise is made at a sixteenth of the size and enlarged, which turns single noisy pixels
    // into broad patches. Here and in the grain a fixed seed keeps the picture the same from run
    // to run, so timings can be compared.
    auto blotches = vips::VImage::gaussnoise(width / 16, height / 16, vips::VImage::option()->set("sigma", 40.0)->set("seed", 7))
                        .gaussblur(3)
                        .resize(16);
    auto grain = vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", 10.0)->set("seed", 8));
    // The ramp climbs from 40 to about 220 across the width before noise is added. Sums outside 0
    // to 255 are clipped by the cast to UCHAR below.
    auto red = xy[0] * (180.0 / width) + blotches + grain + 40;
    auto green = xy[1] * (160.0 / height) + blotches * 0.8 + grain + 60;
    auto blue = (xy[0] + xy[1]) * (100.0 / (width + height)) + grain + 90;
    // copy_memory() is needed before the circles: draw_circle() writes into the image itself,
    // which up to here is only a chain of operations not yet computed.
    auto image = red.bandjoin(green).bandjoin(blue).cast(VIPS_FORMAT_UCHAR).copy(
        vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)).copy_memory();
    for (int i = 0; i < 40; ++i) {
        // The remainders scatter the circles in a fixed pattern. For i = 5 the centre is (885, 65)
        // and the radius 225, so that circle runs past the top edge and only part of it is seen.
        const int x = (i * 977) % width, y = (i * 613) % height, r = 40 + (i * 37) % 300;
        image.draw_circle({double((i * 53) % 256), double((i * 97) % 256), double((i * 31) % 256)}, x, y, r,
                          vips::VImage::option()->set("fill", true));
    }
    return image.gaussblur(1.2);
}

struct Picture {
    std::string name;
    fs::path path;
    // Empty for a picture without text; characterErrorRate() then counts whatever is read as
    // wrong.
    std::string truth;
    TextRecognition::Languages languages;
};

const fs::path& scratch() {
    static const fs::path folder = [] {
        // The process id in the name keeps two runs at the same time from writing over each
        // other's pictures.
        fs::path path = fs::temp_directory_path() / ("vellumor-ocr-bench-" + std::to_string(getpid()));
        fs::create_directories(path);
        std::atexit([] { fs::remove_all(scratch()); });
        return path;
    }();
    return folder;
}

// Drawn and saved at the first call, then shared, so the cost falls on whoever calls first. In
// main() that is the registration loop, outside all timing. Benchmarks hold positions in this
// list, so its order must not change after registration.
const std::vector<Picture>& corpus() {
    static const std::vector<Picture> pictures = [] {
        std::vector<Picture> made;
        auto add = [&](std::string name, const vips::VImage& image, std::string truth, TextRecognition::Languages languages) {
            // The path is built before the name is moved into the Picture below; afterwards the
            // name can no longer be relied on.
            const auto path = scratch() / (name + ".png");
            image.pngsave(path.c_str());
            made.push_back({std::move(name), path, std::move(truth), std::move(languages)});
        };
        const auto ui1 = interfaceScreen(1), ui2 = interfaceScreen(2), page = documentPage(), code = codeEditor(),
                   dutch = dutchText();
        add("interface_1x", ui1.image(), ui1.truth(), {"eng"});
        add("interface_2x", ui2.image(), ui2.truth(), {"eng"});
        add("document_1x", page.image(), page.truth(), {"eng"});
        add("code_dark_1x", code.image(), code.truth(), {"eng"});
        add("dutch_1x", dutch.image(), dutch.truth(), {"eng", "nld"});
        add("photo_4000x3000", photo(), "", {"eng"});
        return made;
    }();
    return pictures;
}

// The words, sorted (ignoring case, so that a misread capital stays in place), one space
// apart: the engine may join two labels of a row into one line or read columns in another
// order, which is no error of reading.
std::string comparable(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    auto folded = [](std::string word) {
        // The cast to unsigned char matters: the bytes of an accented letter are negative where
        // char is signed, and std::tolower() is undefined for those.
        for (auto& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return word;
    };
    std::sort(words.begin(), words.end(), [&](const std::string& a, const std::string& b) {
        const auto fa = folded(a), fb = folded(b);
        // Words that differ only in case are put in order by their bytes, so equal sets of words
        // always give the same string. Case is ignored for the order only: the words keep their
        // capitals, and "the" read for "The" still counts as one wrong character.
        return fa != fb ? fa < fb : a < b;
    });
    std::string out;
    for (const auto& word : words) out += (out.empty() ? "" : " ") + word;
    return out;
}

// Edit distance in code points.
std::size_t levenshtein(const std::u32string& a, const std::u32string& b) {
    // One row of the table is enough. After step i, row[j] is the cost of turning the first i
    // characters of a into the first j of b; at the start it is j, for j insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The value about to be overwritten is the diagonal neighbour of the next column, so
            // it has to be saved first.
            const std::size_t above = row[j];
            // The cheapest of dropping a character, adding one, or keeping or replacing one. For
            // "cat" and "cut" the rows after the first column run 0 1 2, then 1 1 2, then 2 2 1,
            // so the distance is 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Decodes UTF-8 so that an accented letter counts as one character in the error rate, not as two
// bytes.
std::u32string codePoints(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The shift leaves the payload bits of the first byte, and each following byte adds six
        // more. For C3 A9 the mask is 1F: C3 gives 3, moved up six bits that is C0, and with 29
        // from A9 it makes E9, the letter é.
        char32_t point = length == 1 ? c : c & (0x7F >> length);
        for (int k = 1; k < length && i + k < utf8.size(); ++k) point = (point << 6) | (utf8[i + k] & 0x3F);
        out += point;
        i += length;
    }
    return out;
}

// Percent of the true text's characters that are wrong, missing or extra.
double characterErrorRate(const std::string& truth, const std::string& read) {
    const auto expected = codePoints(comparable(truth)), got = codePoints(comparable(read));
    // Without this an empty true text would divide by zero.
    if (expected.empty()) return got.empty() ? 0 : 100;
    // Spaces between words count as characters too. "cut" read for "cat" gives 1 of 3, or 33.3 %.
    // The rate can pass 100 when much more is read than was there.
    return 100.0 * static_cast<double>(levenshtein(expected, got)) / static_cast<double>(expected.size());
}

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // rfind() from position 0 is a test for a prefix, so the field is passed with its colon.
        // std::stol() skips the blanks after it and stops at the unit: "VmRSS:   5124 kB" gives
        // 5124. A field that is not found gives 0.
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    }
    return 0;
}

// In the child: load the engine, read the picture once, print the growth of the peak.
int measurePeak(const char* png, const char* languages) {
    // The child leaves main() before libvips is started there, so it has to start it itself.
    VIPS_INIT("ocr_bench");
    // Taken once libvips is up and before the engine is made, so the growth covers the engine and
    // the picture, not the start of the program.
    const long before = statusKiB("VmRSS:");
    TextRecognition::Languages list;
    std::istringstream in(languages);
    // Undoes the joining by languageString() in the parent: "eng+nld" gives eng and nld. The two
    // have to agree on the separator.
    for (std::string language; std::getline(in, language, '+');) list.push_back(language);
    TextRecognizer recognizer(list);
    recognizer.recognise(png);
    // The parent parses the child's standard output as one number, so nothing else may be printed
    // there before it. The high-water mark does not sink again when memory is freed, so it can be
    // read after the work.
    std::printf("%ld\n", statusKiB("VmHWM:") - before);
    return 0;
}

// Gives -1 when the pipe or the child could not be made, or when the child ended without printing
// a figure.
double peakGrowthMiB(const Picture& picture) {
    // The link leads to the running program itself, whatever argv[0] or the working directory may
    // be.
    const std::string self = fs::read_symlink("/proc/self/exe");
    const std::string languages = TextRecognition::languageString(picture.languages);
    const std::string path = picture.path;
    int pipe_[2];
    if (pipe(pipe_) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_[0]);
    // argv only points into these strings, so self, path and languages must live until
    // posix_spawn() has returned. The nullptr marks the end of the list.
    std::vector<char*> argv{const_cast<char*>(self.c_str()), const_cast<char*>("--measure-peak"),
                            const_cast<char*>(path.c_str()), const_cast<char*>(languages.c_str()), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the writing end must be closed before reading; while it is open, read()
    // would wait for ever instead of reporting the end.
    close(pipe_[1]);
    std::string out;
    char buffer[64];
    // Reads until the child has closed its end, and only then is the child waited for, so a child
    // that is still writing is never left blocked on a full pipe.
    for (ssize_t n; (n = read(pipe_[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close(pipe_[0]);
    // Checked only here so that both ends of the pipe are closed on this path as well. Without a
    // child there is nothing to wait for.
    if (spawned != 0) return -1;
    int status = 0;
    // Collects the ended child, which would otherwise stay behind as a zombie for the rest of the
    // run.
    waitpid(child, &status, 0);
    return out.empty() ? -1 : std::stod(out) / 1024.0;
}

// Engines are kept until the program ends, so benchmarks with the same languages share one and do
// not load it again. Being held by pointer, an engine stays where it is when the map grows, and
// references to it remain valid.
TextRecognizer& recognizerFor(const TextRecognition::Languages& languages) {
    static std::map<std::string, std::unique_ptr<TextRecognizer>> recognizers;
    auto& slot = recognizers[TextRecognition::languageString(languages)];
    if (!slot) slot = std::make_unique<TextRecognizer>(languages);
    return *slot;
}

void BM_LoadEngine(benchmark::State& state, TextRecognition::Languages languages) {
    for (auto _ : state) {
        // The engine is made and destroyed within the timed loop, so the figure includes letting
        // it go.
        TextRecognizer recognizer(languages);
        if (!recognizer.ready()) state.SkipWithError("no language data");
    }
}

void BM_Recognise(benchmark::State& state, std::size_t index) {
    const auto& picture = corpus()[index];
    auto& recognizer = recognizerFor(picture.languages);
    if (!recognizer.ready()) {
        state.SkipWithError("no language data");
        return;
    }
    std::string read;
    // Only the last reading is kept for the error rate. A failed reading counts as empty text,
    // which gives 100 % for a picture that has text.
    for (auto _ : state) read = recognizer.recognise(picture.path).value_or("");
    state.counters["CER_%"] = characterErrorRate(picture.truth, read);
    state.counters["chars_read"] = static_cast<double>(codePoints(read).size());
    // Starts a child that loads the engine and reads again, so it stands after the loop, where it
    // is not timed.
    state.counters["peak_MiB"] = peakGrowthMiB(picture);
}

TextReaderProcess::Options readerIn(const TextRecognition::Languages& languages) {
    auto options = TextReaderProcess::reading(languages);
    options.program = VELLUMOR_TEXT_READER;
    return options;
}

// Wall time: in a reader the work is another process's.
void BM_RecogniseWall(benchmark::State& state, std::size_t index, bool inReader) {
    const auto& picture = corpus()[index];
    std::unique_ptr<TextReaderProcess> reader;
    if (inReader) {
        reader = std::make_unique<TextReaderProcess>(readerIn(picture.languages));
        // An untimed first reading gets the reader started and its language data loaded, so that
        // the loop below measures a warm reader.
        if (!reader->read(picture.path, {})) state.SkipWithError("the reader did not start");
    }
    for (auto _ : state) {
        const auto text = inReader ? reader->read(picture.path, {}) : recognizerFor(picture.languages).recognise(picture.path);
        benchmark::DoNotOptimize(text);
    }
}

// A tiny white picture leaves almost nothing to read, so the time of a first reading is nearly all
// the start of the reader.
const fs::path& blankPicture() {
    static const fs::path path = [] {
        const auto file = scratch() / "blank.png";
        (vips::VImage::black(64, 48) + 255).cast(VIPS_FORMAT_UCHAR).pngsave(file.c_str());
        return file;
    }();
    return path;
}

void BM_StartReader(benchmark::State& state, TextRecognition::Languages languages) {
    for (auto _ : state) {
        // A new reader each time round, so that no iteration finds one already warm. Its end is
        // timed as well.
        TextReaderProcess reader(readerIn(languages));
        if (!reader.read(blankPicture(), {})) state.SkipWithError("the reader did not start");
    }
}

// The same as statusKiB() for another process. Once that process has gone the file cannot be
// opened and the result is 0, which the sampler's std::max() passes over.
long processStatusKiB(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    }
    return 0;
}

// A picture read to its end (no limit) or cut off at the program's limit, with the
// reader's largest resident memory and address space sampled as it reads.
const fs::path& denseStrokesPicture() {
    static const fs::path dense = [] {
        const auto grey = vellumor::test::denseStrokes();
        const auto file = scratch() / "dense.png";
        // libvips does not copy this memory but reads it while saving, so grey has to outlive the
        // pngsave() call.
        vips::VImage::new_from_memory(const_cast<std::uint8_t*>(grey.pixels.data()), grey.pixels.size(), grey.width,
                                      grey.height, 1, VIPS_FORMAT_UCHAR)
            .pngsave(file.c_str());
        return file;
    }();
    return dense;
}

// A photograph as large as the engine is given (7000 × 7000, just under its 50 million
// pixels), to hold the reader's memory against its cap.
const fs::path& largestPicture() {
    static const fs::path large = [] {
        const int side = 7000;
        auto xy = vips::VImage::xyz(side, side);
        // With no seed given the grain differs between runs, unlike that of photo().
        auto grain = vips::VImage::gaussnoise(side, side, vips::VImage::option()->set("sigma", 2.0));
        auto red = xy[0] * (200.0 / side) + grain + 30;
        auto green = xy[1] * (180.0 / side) + grain + 40;
        auto blue = (xy[0] + xy[1]) * (90.0 / (2 * side)) + grain + 100;
        const auto file = scratch() / "largest.png";
        red.bandjoin(green).bandjoin(blue).cast(VIPS_FORMAT_UCHAR)
            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
            .pngsave(file.c_str());
        return file;
    }();
    return large;
}

// Takes the function rather than the path, so these large pictures are drawn only if their
// benchmark is run, and before its loop, where it is not timed.
void BM_ReaderMemory(benchmark::State& state, const fs::path& (*picture)(), std::chrono::milliseconds limit) {
    const fs::path& dense = picture();
    long resident = 0, addressSpace = 0;
    std::size_t textBytes = 0;
    bool answered = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Started and warmed with the clock stopped, so that the timed part is the reading of the
        // large picture alone.
        TextReaderProcess reader(readerIn({"eng"}));
        (void)reader.read(blankPicture(), {});
        // Without a running reader the pid is 0, which has no status file, so the samples stay 0.
        const pid_t pid = reader.pid().value_or(0);
        std::atomic<bool> reading{true};
        std::thread sampler([&] {
            while (reading) {
                // Sampled during the reading because a reader that is cut off takes its status
                // file with it. The kernel keeps both values as high-water marks, so a short peak
                // between two samples still shows in the next, as long as the process lives to see
                // it.
                resident = std::max(resident, processStatusKiB(pid, "VmHWM:"));
                addressSpace = std::max(addressSpace, processStatusKiB(pid, "VmPeak:"));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        state.ResumeTiming();
        const auto text = reader.read(dense, {.timeLimit = limit});
        state.PauseTiming();
        // The flag has to be cleared before join(), or the sampler would never end. After join()
        // the two maxima can be read without a lock, as no other thread writes them.
        reading = false;
        sampler.join();
        textBytes = text ? text->size() : 0;
        answered = text.has_value();
        state.ResumeTiming();
    }
    state.counters["reader_peak_RSS_MiB"] = static_cast<double>(resident) / 1024.0;
    state.counters["reader_peak_VM_MiB"] = static_cast<double>(addressSpace) / 1024.0;
    state.counters["text_bytes"] = static_cast<double>(textBytes);
    state.counters["answered"] = answered ? 1 : 0;
}

int show() {
    for (const auto& picture : corpus()) {
        auto& recognizer = recognizerFor(picture.languages);
        // std::clock() counts the processor time of this process over all its threads, so with
        // several threads at work it can exceed the time that passed.
        const auto start = std::clock();
        const auto prepared = TextRecognition::preparePNG(picture.path);
        const auto prepare = std::clock();
        auto text = prepared ? recognizer.recognise(*prepared).value_or("<none>") : "<unreadable>";
        std::cout << "prepare " << double(prepare - start) / CLOCKS_PER_SEC << " s, read "
                  << double(std::clock() - prepare) / CLOCKS_PER_SEC << " s of processor time\n";
        std::cout << "=== " << picture.name << "  CER " << characterErrorRate(picture.truth, text) << " %\n"
                  << "--- read\n" << text << "\n--- true\n" << picture.truth;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come first: drawing the corpus in the child would raise its memory before the
    // baseline is taken, and flags for the benchmark library are of no use there.
    if (argc == 4 && std::strcmp(argv[1], "--measure-peak") == 0) return measurePeak(argv[2], argv[3]);
    if (VIPS_INIT(argv[0]) != 0) return 1;
    if (argc == 2 && std::strcmp(argv[1], "--show") == 0) return show();

    benchmark::RegisterBenchmark("LoadEngine/eng", BM_LoadEngine, TextRecognition::Languages{"eng"})
        ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
    benchmark::RegisterBenchmark("LoadEngine/eng+nld", BM_LoadEngine, TextRecognition::Languages{"eng", "nld"})
        ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
    for (std::size_t i = 0; i < corpus().size(); ++i) {
        benchmark::RegisterBenchmark(("Recognise/" + corpus()[i].name).c_str(), BM_Recognise, i)
            ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
    }
    for (std::size_t i = 0; i < corpus().size(); ++i) {
        // The two ways of reading a picture are registered next to each other, so they run close
        // together and under like conditions.
        for (const bool inReader : {false, true}) {
            const std::string name = std::string(inReader ? "WallInReader/" : "WallInProcess/") + corpus()[i].name;
            // Real time, since the processor time of this process would leave out the work done in
            // the reader.
            benchmark::RegisterBenchmark(name.c_str(), BM_RecogniseWall, i, inReader)
                ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
        }
    }
    benchmark::RegisterBenchmark("StartReader/eng", BM_StartReader, TextRecognition::Languages{"eng"})
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    benchmark::RegisterBenchmark("StartReader/eng+nld", BM_StartReader, TextRecognition::Languages{"eng", "nld"})
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    benchmark::RegisterBenchmark("ReaderMemory/dense_strokes/no_limit", BM_ReaderMemory, denseStrokesPicture,
                                 std::chrono::milliseconds(0))
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark("ReaderMemory/dense_strokes/limit_10s", BM_ReaderMemory, denseStrokesPicture,
                                 std::chrono::milliseconds(10'000))
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark("ReaderMemory/photo_7000x7000", BM_ReaderMemory, largestPicture,
                                 std::chrono::milliseconds(10'000))
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    // Takes the library's own flags, such as a filter, out of argv. Only the benchmarks that match
    // are run, though the corpus has been drawn by now in any case.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
