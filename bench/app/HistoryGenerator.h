// A long-used history for the application's benchmarks: mostly short texts, some long
// ones with rich forms, links, file lists and pictures whose files exist, copied over
// the weeks before `now` by a handful of applications.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/Classifier.h"
#include "core/ImageProcessing.h"
#include "core/Store.h"

namespace vellumor::bench {

// Adds whole words until the text has at least `bytes` bytes, so no multi-byte character is cut.
// It can run up to 9 bytes over, since the longest words take 9 bytes and a space follows each.
inline std::string words(std::mt19937& random, std::size_t bytes) {
    static const char* const vocabulary[] = {"the", "history", "clipboard", "entry", "über", "naïve", "quarterly",
                                             "report", "function", "return", "value", "/usr/lib", "日本語", "meeting",
                                             "notes", "march", "friday", "\"quoted\"", "line\n", "Vellumor"};
    std::string text;
    while (text.size() < bytes) {
        text += vocabulary[random() % std::size(vocabulary)];
        text += ' ';
    }
    return text;
}

// Writes the history document and the picture files into `folder`; gives the history.
inline History writeHistory(const std::filesystem::path& folder, int count, Date now) {
    // The fixed seed gives the same kinds and texts on each run with the same count; the
    // identifiers are drawn separately.
    std::mt19937 random(42);
    const Store store(folder);
    std::vector<std::uint8_t> pixels(64 * 48 * 3, 90);
    // Encoded once: every picture item writes these same bytes for both its file and its
    // thumbnail.
    const auto png = *ImageProcessing::encodePNG({64, 48, 3, 0, pixels});
    std::vector<ClipItem> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const UUID id = UUID::random();
        // Spread over the last three weeks, newest first.
        const Date copied = now - std::chrono::seconds{(i + 1) * (1'800'000 / count + 1)};
        // Out of 100 draws about 60 give short texts, 4 long texts, 16 links, 12 file lists and 8
        // pictures.
        const int pick = int(random() % 100);
        // Starts as a text from the editor; the branches below replace what differs for their
        // kind.
        ClipItem item = ClipItem::make(id, ClipKind::text, "", {}, std::nullopt, {}, "org.gnome.TextEditor",
                                       "Text Editor", copied, std::nullopt, i % 50 == 0, "");
        if (pick < 60) {
            // The words end in a space, so the index stands as a last word of its own and no two
            // texts are equal.
            item.text = words(random, 20 + random() % 200) + std::to_string(i);
        } else if (pick < 64) {
            item.text = words(random, 1000 + random() % 2000) + std::to_string(i);
        } else if (pick < 80) {
            item.kind = ClipKind::link;
            item.text = "https://example.com/articles/" + std::to_string(i) + "/a-long-title?id=" +
                        std::to_string(random());
            item.sourceBundleID = "firefox-esr";
            item.sourceAppName = "Firefox ESR";
        } else if (pick < 92) {
            item.kind = ClipKind::file;
            // The limit is drawn again on each pass: the first path is always added, the second in
            // three cases of four, and a fifth never, as the limit is at most 4.
            for (unsigned f = 0; f < 1 + random() % 4; ++f)
                item.filePaths.push_back("/home/ann/Documents/Project " + std::to_string(i) + "/file-" +
                                         std::to_string(f) + ".pdf");
            // Comes after the kind and the paths are set, because the text is asked of the item
            // itself.
            item.text = item.plainText().value_or("");
            item.sourceBundleID = "org.gnome.Nautilus";
            item.sourceAppName = "Files";
        } else {
            item.kind = ClipKind::image;
            item.image = ImageInfo{64, 48, std::int64_t(png.size()), id.string() + ".png", id.string() + "-thumb.png"};
            // Plain writes: thousands of durable ones would take minutes.
            std::filesystem::create_directories(store.blobDirectory());
            for (const auto& name : {item.image->fileName, *item.image->thumbnailFileName})
                std::ofstream(store.blobURL(name), std::ios::binary)
                    .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
            item.sourceBundleID = "org.gimp.GIMP";
            item.sourceAppName = "GIMP";
        }
        // Hashed last, when the text and the paths have their final values.
        if (item.kind == ClipKind::file) item.contentHash = ContentHash::files(item.filePaths);
        else if (item.kind == ClipKind::image) item.contentHash = "i:" + ContentHash::text(std::to_string(i)).substr(2);
        else item.contentHash = ContentHash::text(item.text);
        items.push_back(std::move(item));
    }
    History history(std::move(items));
    store.saveHistory(history);
    AppSettings settings;
    // The entries reach back three weeks, and this setting keeps them from being dropped for their
    // age.
    settings.retention = Retention::forever;
    store.save(settings);
    return history;
}

}  // namespace vellumor::bench
