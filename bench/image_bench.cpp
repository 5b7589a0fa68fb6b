// Preparing copied pictures, beside the vipsthumbnail command making the same
// 640-pixel thumbnail from the same file, the memory left after many pictures, and the
// peak memory and time of the worst pictures the limits let through.
#include "core/ImageProcessing.h"

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vellumor;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

const fs::path& scratch() {
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("vellumor-image-bench-" + std::to_string(getpid()));
        fs::create_directories(path);
        std::atexit([] { fs::remove_all(scratch()); });
        return path;
    }();
    return folder;
}

// A screenshot: flat panels, lines of "text", a soft gradient behind.
vips::VImage screenshot(int width, int height, int seed) {
    vips::VImage background = vips::VImage::xyz(width, height)[0] * (40.0 / width) + 200 - seed % 7;
    vips::VImage text = (vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("seed", seed)) > 190)
                            .cast(VIPS_FORMAT_UCHAR);
    vips::VImage lines = (vips::VImage::xyz(width, height)[1] % 24) < 12;
    vips::VImage grey = background.cast(VIPS_FORMAT_UCHAR) - (text & lines) / 2;
    grey = grey.insert(vips::VImage::black(width, 48) + 60, 0, 0).cast(VIPS_FORMAT_UCHAR);  // a title bar
    return grey.bandjoin(grey).bandjoin((grey + 10).cast(VIPS_FORMAT_UCHAR)).copy(
        vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// A photograph: smooth shapes with fine grain.
vips::VImage photo(int width, int height, int seed) {
    vips::VImage grain = vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", 12.0)->set("seed", seed));
    vips::VImage xy = vips::VImage::xyz(width, height);
    vips::VImage red = (xy[0] * (255.0 / width) + grain).cast(VIPS_FORMAT_UCHAR);
    vips::VImage green = (xy[1] * (255.0 / height) + grain).cast(VIPS_FORMAT_UCHAR);
    vips::VImage blue = ((xy[0] + xy[1]) * (128.0 / (width + height)) + grain + 60).cast(VIPS_FORMAT_UCHAR);
    return red.bandjoin(green).bandjoin(blue).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// A scanned page: light paper with a little grain, lines of dark marks for the text.
vips::VImage scan(int width, int height, int seed) {
    vips::VImage paper =
        vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", 3.0)->set("mean", 236.0)->set("seed", seed));
    vips::VImage marks = (vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("seed", seed + 1)) > 175);
    vips::VImage xy = vips::VImage::xyz(width, height);
    vips::VImage lines = ((xy[1] % 60) < 26) & (xy[0] > width / 10) & (xy[0] < width - width / 10);
    vips::VImage grey = (paper - (marks & lines).cast(VIPS_FORMAT_FLOAT) * (180.0 / 255.0)).cast(VIPS_FORMAT_UCHAR);
    return grey.bandjoin(grey).bandjoin((grey - 4).cast(VIPS_FORMAT_UCHAR))
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Fixture {
    fs::path path;
    Bytes bytes;
};

Fixture make(const std::string& name, const vips::VImage& image, const char* options = "") {
    const fs::path path = scratch() / name;
    image.write_to_file((path.string() + options).c_str());
    return {path, readFile(path)};
}

const Fixture& fixture(int which) {
    static const std::vector<Fixture> fixtures = [] {
        if (VIPS_INIT("image_bench") != 0) std::abort();
        vips::VImage turned = photo(4000, 3000, 1).copy();
        turned.set(VIPS_META_ORIENTATION, 6);
        return std::vector<Fixture>{
            make("screenshot-3840x2160.png", screenshot(3840, 2160, 1)),
            make("photo-4000x3000-orientation6.jpg", turned, "[Q=90]"),
            make("scan-3500x3500.tif", photo(3500, 3500, 2)),
        };
    }();
    return fixtures.at(static_cast<std::size_t>(which));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double secondsOf(auto&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Prepare(benchmark::State& state) {
    const Fixture& input = fixture(static_cast<int>(state.range(0)));
    std::vector<double> prepares;
    for (auto _ : state) {
        prepares.push_back(secondsOf([&] {
            auto prepared = PreparedImage::prepare(input.bytes);
            if (!std::holds_alternative<PreparedImage>(prepared)) state.SkipWithError("refused");
            benchmark::DoNotOptimize(prepared);
        }));
    }
    // The command-line tool making the same thumbnail from the same file, process start included.
    const std::string command = "vipsthumbnail '" + input.path.string() + "' -s 640 -o '" +
                                (scratch() / "tn_%s.png").string() + "'";
    std::vector<double> commands;
    for (int run = 0; run < 5; ++run) {
        commands.push_back(secondsOf([&] {
            if (std::system(command.c_str()) != 0) state.SkipWithError("vipsthumbnail failed");
        }));
    }
    // What the command costs on a 1 x 1 picture: starting the process and the library.
    static const double startup = [] {
        const fs::path tiny = scratch() / "tiny.png";
        vips::VImage::black(1, 1).write_to_file(tiny.c_str());
        const std::string command = "vipsthumbnail '" + tiny.string() + "' -s 640 -o tn_%s.png";
        std::vector<double> runs;
        for (int run = 0; run < 5; ++run) runs.push_back(secondsOf([&] { (void)std::system(command.c_str()); }));
        return median(runs);
    }();
    // What the picture was stored as before the PNG settings were chosen per picture:
    // compression 6 without a row filter (the library's defaults), from the upright picture.
    const auto prepared = PreparedImage::prepare(input.bytes);
    if (const auto* image = std::get_if<PreparedImage>(&prepared)) {
        state.counters["stored_MB"] = static_cast<double>(image->png.size()) / 1e6;
        state.counters["thumbnail_KB"] = image->thumbnail ? static_cast<double>(image->thumbnail->size()) / 1e3 : 0;
        if (input.path.extension() != ".png") {
            const vips::VImage upright = vips::VImage::new_from_buffer(input.bytes.data(), input.bytes.size(), "").autorot();
            VipsBlob* blob = upright.pngsave_buffer(vips::VImage::option()->set("strip", true));
            const double before = static_cast<double>(reinterpret_cast<VipsArea*>(blob)->length);
            vips_area_unref(reinterpret_cast<VipsArea*>(blob));
            state.counters["stored_MB_at_compression_6"] = before / 1e6;
            state.counters["size_ratio"] = static_cast<double>(image->png.size()) / before;
        }
    }
    state.SetLabel(input.path.filename().string());
    state.counters["vipsthumbnail_startup_ms"] = startup * 1000;
    state.counters["prepare_ms"] = median(prepares) * 1000;
    state.counters["vipsthumbnail_ms"] = median(commands) * 1000;
    state.counters["ratio"] = median(prepares) / median(commands);
    state.counters["input_MB"] = static_cast<double>(input.bytes.size()) / 1e6;
}
BENCHMARK(BM_Prepare)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The PNG settings of stored pictures, measured on decoded pictures of each kind: time
// to write and size, for compression levels and row filters (filter -1: the library's
// default). Photographs come decoded from the JPEG of the fixture, as they arrive.
void BM_PngSettings(benchmark::State& state) {
    static const std::vector<vips::VImage> pictures = [] {
        const Fixture& jpeg = fixture(1);
        return std::vector<vips::VImage>{
            vips::VImage::new_from_buffer(jpeg.bytes.data(), jpeg.bytes.size(), "").autorot().copy_memory(),
            screenshot(3840, 2160, 3).copy_memory(),
            scan(2480, 3508, 4).copy_memory(),
        };
    }();
    static const char* const names[] = {"photo-12MP", "screenshot-4K", "scan-A4-300dpi"};
    const auto picture = static_cast<std::size_t>(state.range(0));
    const int level = static_cast<int>(state.range(1));
    const int filter = static_cast<int>(state.range(2));
    std::size_t size = 0;
    for (auto _ : state) {
        auto options = vips::VImage::option()->set("strip", true)->set("compression", level);
        if (filter >= 0) options->set("filter", filter);
        VipsBlob* blob = pictures[picture].pngsave_buffer(options);
        size = reinterpret_cast<VipsArea*>(blob)->length;
        vips_area_unref(reinterpret_cast<VipsArea*>(blob));
    }
    state.SetLabel(names[picture]);
    state.counters["MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_PngSettings)
    ->ArgsProduct({{0, 1, 2},
                   {1, 2, 3, 4, 6},
                   {-1, VIPS_FOREIGN_PNG_FILTER_NONE, VIPS_FOREIGN_PNG_FILTER_SUB, VIPS_FOREIGN_PNG_FILTER_UP,
                    VIPS_FOREIGN_PNG_FILTER_PAETH, VIPS_FOREIGN_PNG_FILTER_ALL}})
    ->ArgNames({"picture", "level", "filter"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

Bytes encode(const vips::VImage& image, const char* suffix) {
    void* data = nullptr;
    size_t size = 0;
    image.write_to_buffer(suffix, &data, &size);
    Bytes bytes(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    g_free(data);
    return bytes;
}

// Preparing pictures one after another must not leave memory behind: resident memory
// after 20 and after 200 pictures (screenshots as PNG, photographs as JPEG) should match.
void BM_ResidentMemoryAfterPictures(benchmark::State& state) {
    if (VIPS_INIT("image_bench") != 0) std::abort();
    std::vector<Bytes> pictures;
    for (int seed = 0; seed < 10; ++seed) {
        pictures.push_back(seed % 2 ? encode(photo(1920, 1080, seed), ".jpg")
                                    : encode(screenshot(1920, 1080, seed), ".png"));
    }
    const double before = residentMegabytes();
    double after20 = 0;
    for (auto _ : state) {
        for (int count = 1; count <= 200; ++count) {
            benchmark::DoNotOptimize(PreparedImage::prepare(pictures[count % pictures.size()]));
            if (count == 20) after20 = residentMegabytes();
        }
    }
    state.counters["rss_before_MB"] = before;
    state.counters["rss_after_20_MB"] = after20;
    state.counters["rss_after_200_MB"] = residentMegabytes();
}
BENCHMARK(BM_ResidentMemoryAfterPictures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The worst pictures the limits let through: 120 megapixels in at most 40 MiB of bytes.
// Each is prepared in a process of its own, whose peak resident memory is read before and
// after, so that one picture's memory is not hidden by another's.
struct WorstPicture {
    const char* name;
    const char* file;
    vips::VImage (*make)();
    const char* options;
};

constexpr int worstWidth = 12000, worstHeight = 10000;  // exactly the pixel limit

// Smooth 16-bit colour: deep pictures that still compress below the byte limit.
vips::VImage deepGradient(int bands) {
    vips::VImage xy = vips::VImage::xyz(worstWidth, worstHeight);
    vips::VImage image = (xy[0] * (65535.0 / worstWidth)).bandjoin(xy[1] * (65535.0 / worstHeight))
                             .bandjoin((xy[0] + xy[1]) * (32767.0 / (worstWidth + worstHeight)));
    if (bands == 4) image = image.bandjoin(vips::VImage::black(worstWidth, worstHeight) + 50000);
    return image.cast(VIPS_FORMAT_USHORT).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
}

vips::VImage turned(vips::VImage image) {
    image = image.copy();
    image.set(VIPS_META_ORIENTATION, 6);
    return image;
}

// A photograph with little grain, so that 120 megapixels of JPEG stay below 40 MiB.
vips::VImage smoothPhoto() {
    vips::VImage grain = vips::VImage::gaussnoise(worstWidth, worstHeight, vips::VImage::option()->set("sigma", 2.0));
    vips::VImage xy = vips::VImage::xyz(worstWidth, worstHeight);
    vips::VImage red = (xy[0] * (255.0 / worstWidth) + grain).cast(VIPS_FORMAT_UCHAR);
    vips::VImage green = (xy[1] * (255.0 / worstHeight) + grain).cast(VIPS_FORMAT_UCHAR);
    vips::VImage blue = ((xy[0] + xy[1]) * (128.0 / (worstWidth + worstHeight)) + grain + 60).cast(VIPS_FORMAT_UCHAR);
    return red.bandjoin(green).bandjoin(blue).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// Grain: a JPEG of about 5 MB whose PNG would pass 40 MiB. One field of grain makes all
// three colours, shifted against each other, which no compressor can use.
vips::VImage grain() {
    const vips::VImage field =
        vips::VImage::gaussnoise(5040, 3600, vips::VImage::option()->set("sigma", 80.0)->set("seed", 1))
            .cast(VIPS_FORMAT_UCHAR);
    auto shifted = [&](int by) { return field.extract_area(by, 0, 5000, 3600); };
    return shifted(0).bandjoin(shifted(17)).bandjoin(shifted(39)).copy(
        vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

const WorstPicture worstPictures[] = {
    {"jpeg-120MP-turned", "jpeg-turned.jpg", [] { return turned(smoothPhoto()); }, "[Q=80]"},
    {"tiff-120MP-16bit-rgb-turned", "tiff16-turned.tif", [] { return turned(deepGradient(3)); },
     "[compression=deflate,predictor=horizontal]"},
    {"tiff-120MP-16bit-rgba", "tiff16.tif", [] { return deepGradient(4); },
     "[compression=deflate,predictor=horizontal]"},
    {"tiff-120MP-16bit-rgba-turned", "tiff16-rgba-turned.tif", [] { return turned(deepGradient(4)); },
     "[compression=deflate,predictor=horizontal]"},
    {"png-120MP-16bit-rgba-turned", "png16-turned.png", [] { return turned(deepGradient(4)); },
     "[compression=9,filter=sub]"},
    {"jpeg-18MP-grain-png-over-40MiB", "grain.jpg", grain, "[Q=40]"},
};

long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

// The child's side: prepares the picture in the file once and prints its peak resident
// growth in MB, the time in ms and what became of the picture.
int measureWorstPicture(const char* path) {
    const Bytes bytes = readFile(path);
    (void)ImageProcessing::pixelSize(bytes);  // starts the library, which is not the picture's cost
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the current size
    const long before = statusKilobytes("VmRSS:");
    std::string outcome;
    const double seconds = secondsOf([&] {
        if (const char* part = std::getenv("VELLUMOR_BENCH_PART")) {  // to see where the memory goes
            if (std::string(part) == "thumbnail") outcome = ImageProcessing::thumbnailPNG(bytes, 640) ? "ok" : "none";
            else outcome = ImageProcessing::writeUprightPNG(bytes, [](auto) { return true; }) ? "ok" : "none";
            return;
        }
        const auto prepared = PreparedImage::prepare(bytes);
        if (const auto* image = std::get_if<PreparedImage>(&prepared)) {
            outcome = "stored_" + std::to_string(image->png.size() / 1000000) + "MB";
        } else {
            outcome = std::get<IgnoreReason>(prepared) == IgnoreReason::tooLarge ? "tooLarge" : "unsupported";
        }
    });
    const long peak = statusKilobytes("VmHWM:");
    std::printf("%.1f %.0f %s\n", static_cast<double>(peak - before) / 1024.0, seconds * 1000, outcome.c_str());
    return 0;
}

void BM_WorstPicture(benchmark::State& state) {
    const WorstPicture& picture = worstPictures[state.range(0)];
    // Kept from one run to the next: they take minutes to make, and the same files make
    // runs comparable.
    const fs::path folder = fs::temp_directory_path() / "vellumor-image-bench-worst-pictures";
    fs::create_directories(folder);
    const fs::path path = folder / picture.file;
    if (!fs::exists(path)) {
        if (VIPS_INIT("image_bench") != 0) std::abort();
        const fs::path partial = path.string() + ".partial" + path.extension().string();
        picture.make().write_to_file((partial.string() + picture.options).c_str());
        fs::rename(partial, path);
    }
    const std::string command = fs::read_symlink("/proc/self/exe").string() + " --measure-worst-picture '" +
                                path.string() + "'";
    double growth = 0, milliseconds = 0;
    char outcome[64] = "";
    for (auto _ : state) {
        FILE* child = popen(command.c_str(), "r");
        if (!child || std::fscanf(child, "%lf %lf %63s", &growth, &milliseconds, outcome) != 3) {
            state.SkipWithError("the measuring process failed");
        }
        if (child) pclose(child);
    }
    state.SetLabel(std::string(picture.name) + " " + outcome);
    state.counters["input_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    state.counters["peak_growth_MiB"] = growth;
    state.counters["prepare_ms"] = milliseconds;
}
BENCHMARK(BM_WorstPicture)->DenseRange(0, std::size(worstPictures) - 1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--measure-worst-picture") == 0) return measureWorstPicture(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
