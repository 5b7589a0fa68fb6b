/*
 * Tests the shared drawing helpers: the thumbnail cache, the symbols, the isolating of text by
 * direction and the window background. The cache tests take most of the room and follow an entry
 * from its key and cost through loading, reuse and eviction. Each of them makes its own cache, so
 * counts and costs start from zero, and pictures are written to temporary folders that vanish with
 * the test. The widgets and pixmaps need a QApplication, so main creates one before running the
 * tests.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "../TestSupport.h"
#include "app/shared/PlainText.h"
#include "app/shared/Symbols.h"
#include "app/shared/ThumbnailCache.h"
#include "app/shared/VisualEffectBackground.h"

namespace vellumor {
namespace {

// Writes a plain picture of the given size and returns its path. The file lives only as long as
// the caller's folder.
QString picture(const QTemporaryDir& folder, const QString& name, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = folder.path() + u'/' + name;
    image.save(path, "PNG");
    return path;
}

TEST(ThumbnailCache, KeysAndCosts) {
    EXPECT_EQ(ThumbnailCache::iconKey("/a/b.txt", 36), "icon:36:/a/b.txt");
    EXPECT_EQ(ThumbnailCache::iconKey("/a/b.txt", 13.9), "icon:13:/a/b.txt");
    EXPECT_EQ(ThumbnailCache::appIconKey("org.example.App", 14), "app:14:org.example.App");
    EXPECT_EQ(ThumbnailCache::iconCost(36), 36 * 36 * 16);
    EXPECT_EQ(ThumbnailCache::iconCost(13.9), 3091);
    EXPECT_EQ(ThumbnailCache::imageCost(QImage(100, 50, QImage::Format_RGB32)), 20000);
    EXPECT_EQ(ThumbnailCache::imageCost(QImage()), 1);
}

TEST(ThumbnailCache, PicturesStayUntilEvictedAndFailuresAreNotKept) {
    QTemporaryDir folder;
    ThumbnailCache cache;
    const QString path = picture(folder, "a.png", {40, 30});
    ASSERT_TRUE(cache.image(path));
    EXPECT_EQ(cache.image(path)->size(), QSize(40, 30));
    // With the file gone, a picture can come only from memory, which is why the same call succeeds
    // before clear and fails after it.
    QFile::remove(path);
    EXPECT_TRUE(cache.image(path)) << "still served from memory";
    cache.clear();
    EXPECT_FALSE(cache.image(path));
    EXPECT_FALSE(cache.contains(path));

    QFile text(folder.path() + "/not-a-picture.png");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();
    // The file exists and can be read but cannot be decoded; this failure must leave no entry
    // either.
    EXPECT_FALSE(cache.image(text.fileName()));
    EXPECT_EQ(cache.count(), 0);
}

TEST(ThumbnailCache, FileIconsPerSizeAndApplicationsThatAreNotInstalled) {
    ThumbnailCache cache;
    const QImage small = cache.icon("/nowhere/report.pdf", 14);
    const QImage large = cache.icon("/nowhere/report.pdf", 36);
    EXPECT_FALSE(small.isNull());
    EXPECT_EQ(large.size(), QSize(72, 72)) << "drawn at twice the point size";
    // The same path at two sizes makes two entries, since the size is part of the key. Asking
    // again for 36 adds neither an entry nor any cost.
    EXPECT_EQ(cache.count(), 2);
    cache.icon("/nowhere/report.pdf", 36);
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.totalCost(), ThumbnailCache::iconCost(14) + ThumbnailCache::iconCost(36));

    int asked = 0;
    cache.setApplicationIconLookup([&](const QString& id) -> std::optional<QString> {
        ++asked;
        // An empty name means installed without an icon name, and a picture is still expected. The
        // missing application costs two lookups and this one a single lookup, as its second
        // request is served from the cache, which makes 3.
        if (id == "org.example.Here") return QString();
        return std::nullopt;
    });
    EXPECT_FALSE(cache.appIcon("org.example.Gone", 14));
    EXPECT_FALSE(cache.appIcon("org.example.Gone", 14));
    EXPECT_EQ(asked, 2) << "a missing application is looked up every time";
    EXPECT_TRUE(cache.appIcon("org.example.Here", 14));
    EXPECT_TRUE(cache.appIcon("org.example.Here", 14));
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(cache.contains("app:14:org.example.Here"));
}

TEST(ThumbnailCache, BothLimitsHold) {
    QTemporaryDir folder;
    ThumbnailCache cache;
    // 4 × 1024 × 1024 = 4 MiB each: sixteen fit in 64 MiB, the seventeenth pushes the first out.
    const QString big = picture(folder, "big.png", {1024, 1024});
    // The copies have the same content but different paths, and the path is the key, so each takes
    // its own 4 MiB. After twenty, big4 to big19 remain. The cost is checked after each step, so
    // the limit may not be passed even for a moment between calls.
    for (int i = 0; i < 20; ++i) {
        const QString copy = folder.path() + QStringLiteral("/big%1.png").arg(i);
        QFile::copy(big, copy);
        ASSERT_TRUE(cache.image(copy));
        EXPECT_LE(cache.totalCost(), ThumbnailCache::costLimit);
    }
    EXPECT_EQ(cache.count(), 16);
    EXPECT_FALSE(cache.contains(folder.path() + "/big0.png")) << "the least recently used went first";
    EXPECT_TRUE(cache.contains(folder.path() + "/big19.png"));

    cache.clear();
    // An icon of 8 points costs 8 × 8 × 16 = 1024, so 450 of them stay far below 64 MiB and the
    // limit on the count is the one that takes effect.
    for (int i = 0; i < 450; ++i) cache.icon(QStringLiteral("/nowhere/%1.txt").arg(i), 8);
    EXPECT_EQ(cache.count(), ThumbnailCache::countLimit);
}

TEST(ThumbnailCache, ListPicturesAreReadInTheBackground) {
    QTemporaryDir folder;
    ThumbnailCache cache;
    const QString path = picture(folder, "row.png", {64, 48});
    // Connected before the first request, so that the signal cannot be missed.
    QSignalSpy loaded(&cache, &ThumbnailCache::imageLoaded);
    EXPECT_FALSE(cache.imageIfLoaded(path)) << "a drawing never waits for the disk";
    EXPECT_FALSE(cache.imageIfLoaded(path));
    ASSERT_TRUE(testing::waitUntil([&] { return loaded.count() > 0; }));
    EXPECT_EQ(loaded.count(), 1) << "asked twice, read once";
    EXPECT_EQ(loaded.at(0).at(0).toString(), path);
    ASSERT_TRUE(cache.imageIfLoaded(path));

    EXPECT_FALSE(cache.imageIfLoaded(folder.path() + "/missing.png"));
    // Waits for the background read to end; checked earlier, the missing entry might only mean
    // that the read had not finished.
    cache.waitForLoads();
    EXPECT_FALSE(cache.contains(folder.path() + "/missing.png"));
}

TEST(Symbols, EveryNameDrawsSomething) {
    for (const Symbols::Symbol& symbol : Symbols::all()) {
        // 16 points at a ratio of 2 give 32 × 32 = 1024 pixels, of which more than 20 must not be
        // fully transparent. A name that draws nothing would give 0.
        const QImage image = Symbols::pixmap(symbol.name, 16, Qt::black, 2).toImage();
        ASSERT_EQ(image.size(), QSize(32, 32)) << symbol.name;
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(inked, 20) << symbol.name;
    }
    // The loop above sees only names that are in the list, so it cannot notice one that was
    // removed. These are asked for by name.
    for (const char* used : {"magnifyingglass", "pin", "pin.fill", "doc.on.clipboard", "text.alignleft", "link",
                             "photo", "doc", "exclamationmark.triangle", "xmark", "pause.circle", "hand.raised",
                             "gearshape", "arrow.up.forward.square"})
        EXPECT_TRUE(Symbols::exists(used)) << used;
}

TEST(PlainText, IsolatesOnlyWhatCouldReorderItsNeighboursAndClosesWhatItOpens) {
    const std::string fsi = "\u2068", pdi = "\u2069";
    struct Case {
        const char* name;
        std::string text;
        std::string isolated;
    };
    // The whole text is wrapped in FSI and PDI only when it holds something that affects
    // direction. A stray PDI is dropped, as it would close the outer isolate early. An isolate
    // left open gets its own PDI before the outer one, hence two at the end. An open override
    // needs no mark of its own, because the outer PDI ends it too.
    const Case cases[] = {
        {"left-to-right words", "Firefox 3 <b>", "Firefox 3 <b>"},
        {"nothing", "", ""},
        {"right-to-left letters", "שלום", fsi + "שלום" + pdi},
        {"Arabic digits", "\u0661\u0662", fsi + "\u0661\u0662" + pdi},
        {"an override left open", "\u202Egnp.exe", fsi + "\u202Egnp.exe" + pdi},
        {"an embedding", "a\u202Bb\u202Cc", fsi + "a\u202Bb\u202Cc" + pdi},
        {"a closing mark without its opening one", "a\u2069b", fsi + "ab" + pdi},
        {"an isolate left open", "\u2067abc", fsi + "\u2067abc" + pdi + pdi},
        {"a closed isolate", "\u2066a\u2069", fsi + "\u2066a" + pdi + pdi},
    };
    for (const Case& c : cases) EXPECT_EQ(PlainText::isolated(c.text), c.isolated) << c.name;
}

TEST(VisualEffectBackground, ClipsOnlyWithRoundedCorners) {
    // Declared before its children, so they are destroyed first and the parent does not try to
    // delete objects on the stack.
    QWidget window;
    VisualEffectBackground square(VisualEffectBackground::Material::popover, 0, &window);
    EXPECT_FALSE(square.clips());
    VisualEffectBackground round(VisualEffectBackground::Material::hudWindow, 12, &window);
    EXPECT_TRUE(round.clips());
    round.setCornerRadius(0);
    EXPECT_FALSE(round.clips());
    window.resize(200, 100);
    window.show();
    EXPECT_EQ(square.geometry(), window.rect()) << "fills the window it is behind";
}

}  // namespace
}  // namespace vellumor

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Has to come before QApplication, which picks the platform as it is constructed; the tests
    // then need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
