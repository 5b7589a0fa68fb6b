/*
 * Checks the reading, converting and thumbnailing of copied pictures, with fixtures drawn and
 * encoded through libvips. Most pictures are white on the left and black on the right, so a few
 * sampled points show whether a turn took place; others hold grain or a pattern and are compared
 * sample by sample. The lower functions are tested first, each on its own. PreparedImage::prepare,
 * which combines them into a PNG, a thumbnail, a size and a hash or else a reason for refusal,
 * follows with its limits. Results are decoded again with libvips and not with the code under
 * test.
 */
#include "core/ImageProcessing.h"

#include "core/Classifier.h"
#include "core/Models.h"
#include "tests/core/TestPictures.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace vellumor;
using test::encode;
using test::startVips;
using Bytes = std::vector<std::uint8_t>;

// The HEIC encoder used to make fixtures keeps a few allocations until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace {

// A picture whose left half is white and right half black, so a turn is visible.
vips::VImage halves(int width, int height) {
    // Starting the library here means that a test which draws its first picture with this helper
    // need not do so itself.
    startVips();
    // Adding 255 to black makes white but leaves the samples as floating point, hence the cast
    // back to bytes below. With an odd width the black side gets the extra column: 641 becomes 320
    // white and 321 black.
    const vips::VImage left = vips::VImage::black(width / 2, height) + 255;
    // Without "expand" the result would keep the size of the left half and the black part would be
    // cut off.
    const vips::VImage both = left.insert(vips::VImage::black(width - width / 2, height), width / 2, 0,
                                          vips::VImage::option()->set("expand", true));
    const vips::VImage grey = both.cast(VIPS_FORMAT_UCHAR);
    return grey.bandjoin(grey).bandjoin(grey).copy(
        vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

vips::VImage withOrientation(vips::VImage image, int orientation) {
    // The copy comes first because picture handles share what they refer to; setting the tag
    // directly could also mark the caller's picture. Only the tag changes and the pixels stay
    // where they are.
    image = image.copy();
    image.set(VIPS_META_ORIENTATION, orientation);
    return image;
}

// The picture refers to the given bytes and decodes them when they are needed, so they have to
// outlive it.
vips::VImage decode(const Bytes& png) {
    return vips::VImage::new_from_buffer(png.data(), png.size(), "");
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace

TEST(ImageProcessing, ReadsEveryClipboardFormat) {
    const vips::VImage picture = halves(20, 10);
    for (const char* suffix : {".png", ".tif", ".jpg", ".gif", ".webp", ".heic", ".avif"}) {
        SCOPED_TRACE(suffix);
        const Bytes bytes = encode(picture, suffix);
        EXPECT_EQ(ImageProcessing::pixelSize(bytes), (ImageProcessing::PixelSize{20, 10}));

        const auto png = ImageProcessing::pngData(bytes);
        ASSERT_TRUE(png);
        const vips::VImage stored = decode(*png);
        // The name of the loader shows what the bytes really are: PNG, whatever format went in.
        EXPECT_EQ(stored.get_string("vips-loader"), std::string("pngload_buffer"));
        EXPECT_EQ(stored.width(), 20);
        EXPECT_EQ(stored.height(), 10);
        // The points lie well away from the border in the middle, and the limits are loose,
        // because some of these formats do not keep samples exactly.
        EXPECT_GT(stored.getpoint(2, 5)[0], 200);
        EXPECT_LT(stored.getpoint(17, 5)[0], 50);

        const auto thumbnail = ImageProcessing::thumbnailPNG(bytes, 8);
        ASSERT_TRUE(thumbnail);
        // The number given limits the longer side, so 20 x 10 is reduced to 8 x 4.
        EXPECT_EQ(decode(*thumbnail).width(), 8);
        EXPECT_EQ(decode(*thumbnail).height(), 4);
    }
}

TEST(ImageProcessing, RefusesWhatIsNoPictureOrNotAClipboardFormat) {
    // The last four are documents that libvips can have loaders for. They show that it is not
    // enough for the library to open something: the format must also be one of those accepted from
    // the clipboard.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"text", bytesOf("just some words")},
        {"svg", bytesOf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
                        "<rect width=\"20\" height=\"10\"/></svg>")},
        {"pdf", bytesOf("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                        "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                        "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 20 10]>>endobj\n"
                        "trailer<</Root 1 0 R>>\n%%EOF\n")},
        {"ppm", bytesOf("P2\n2 2\n255\n0 255\n255 0\n")},
        {"matrix", bytesOf("2 2\n0 1\n1 0\n")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ImageProcessing::pixelSize(bytes));
        EXPECT_FALSE(ImageProcessing::pngData(bytes));
        EXPECT_FALSE(ImageProcessing::thumbnailPNG(bytes, 8));
    }

    // A truncated picture still has its header, but no thumbnail comes of it.
    Bytes truncated = encode(halves(20, 10), ".png");
    truncated.resize(truncated.size() / 2);
    EXPECT_FALSE(ImageProcessing::thumbnailPNG(truncated, 8));
}

TEST(ImageProcessing, QuarterTurnOrientationsSwapTheSize) {
    const vips::VImage picture = halves(40, 30);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const Bytes jpeg = encode(withOrientation(picture, orientation), ".jpg");
        // Orientations 1 to 4 are mirrors and half turns, which keep the sides. From 5 to 8 a
        // quarter turn is included, so the size as displayed is 30 x 40.
        const bool turned = orientation >= 5;
        EXPECT_EQ(ImageProcessing::pixelSize(jpeg),
                  (turned ? ImageProcessing::PixelSize{30, 40} : ImageProcessing::PixelSize{40, 30}));
    }
}

TEST(ImageProcessing, PngIsKeptAsCopiedAndOtherFormatsAreStoredUnturnedWithoutOrientation) {
    const vips::VImage picture = withOrientation(halves(40, 30), 6);

    const Bytes png = encode(picture, ".png");
    // Compared byte for byte: a PNG is passed through with its orientation tag and not encoded
    // again.
    EXPECT_EQ(ImageProcessing::pngData(png), png);

    const auto converted = ImageProcessing::pngData(encode(picture, ".jpg"));
    ASSERT_TRUE(converted);
    const vips::VImage stored = decode(*converted);
    // pngData() drops the tag without turning the pixels, so the stored picture reads as 40 x 30
    // where the JPEG with its tag counts as 30 x 40. PreparedImage::prepare differs and stores the
    // picture upright, as its own tests show.
    EXPECT_EQ(stored.width(), 40);
    EXPECT_EQ(stored.height(), 30);
    EXPECT_GT(stored.getpoint(2, 15)[0], 200);  // white still on the left
    EXPECT_LT(stored.getpoint(37, 15)[0], 50);
    EXPECT_EQ(stored.get_typeof(VIPS_META_ORIENTATION), 0u);
    EXPECT_EQ(ImageProcessing::pixelSize(*converted), (ImageProcessing::PixelSize{40, 30}));
}

TEST(ImageProcessing, ThumbnailIsTurnedUprightAndReducedButNeverEnlarged) {
    const Bytes turned = encode(withOrientation(halves(40, 20), 6), ".jpg");
    const auto thumbnail = ImageProcessing::thumbnailPNG(turned, 20);
    ASSERT_TRUE(thumbnail);
    const vips::VImage small = decode(*thumbnail);
    // Displayed, the 40 x 20 picture is 20 x 40, and the limit of 20 on the longer side halves
    // that to 10 x 20.
    EXPECT_EQ(small.width(), 10);
    EXPECT_EQ(small.height(), 20);
    EXPECT_GT(small.getpoint(5, 2)[0], 200);  // the white left half is now on top
    EXPECT_LT(small.getpoint(5, 17)[0], 50);
    // Had the tag survived, a viewer would turn the upright thumbnail a second time.
    EXPECT_EQ(small.get_typeof(VIPS_META_ORIENTATION), 0u);

    // At 641 x 10 the height comes to 9.98 and is rounded to 10 again. At 100 x 300 the height is
    // the longer side, so 60 means a fifth of both sides.
    const struct {
        int width, height, maxPixels, expectedWidth, expectedHeight;
    } sizes[] = {
        {641, 10, 640, 640, 10},
        {100, 300, 60, 20, 60},
        {30, 20, 640, 30, 20},  // smaller than asked: kept as it is
    };
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.width);
        const auto made = ImageProcessing::thumbnailPNG(encode(halves(size.width, size.height), ".png"),
                                                        size.maxPixels);
        ASSERT_TRUE(made);
        EXPECT_EQ(decode(*made).width(), size.expectedWidth);
        EXPECT_EQ(decode(*made).height(), size.expectedHeight);
    }
}

TEST(ImageProcessing, EncodesBitmapsWithPaddedRows) {
    // 2 x 2 RGBA, each row padded to 12 bytes.
    const std::vector<std::uint8_t> pixels = {
        255, 0, 0, 255, 0, 255, 0, 255, 9, 9, 9, 9,  //
        0, 0, 255, 255, 1, 2, 3, 4, 9, 9, 9, 9,
    };
    // The fields are width, height, samples in a pixel, bytes in a row, and the samples
    // themselves. A pixel row fills 8 of its 12 bytes and the nines are padding.
    const auto png = ImageProcessing::encodePNG({2, 2, 4, 12, pixels});
    ASSERT_TRUE(png);
    const vips::VImage image = decode(*png);
    EXPECT_EQ(image.bands(), 4);
    EXPECT_EQ(image.getpoint(0, 0), (std::vector<double>{255, 0, 0, 255}));
    // The second row starts at byte 12. If padding were ignored and rows taken as 8 bytes, this
    // point would read 0, 0, 255, 255. The low alpha also shows that colours are stored without
    // being multiplied by it.
    EXPECT_EQ(image.getpoint(1, 1), (std::vector<double>{1, 2, 3, 4}));

    // A row length of 0 is accepted and means rows without padding, here 3 bytes.
    const auto grey = ImageProcessing::encodePNG({3, 1, 1, 0, pixels});
    ASSERT_TRUE(grey);
    EXPECT_EQ(decode(*grey).bands(), 1);

    // In the third case a row needs 8 bytes but is said to have 4. In the last, even without
    // padding after the third row, 32 bytes are needed and the buffer has 24.
    const ImageProcessing::Bitmap invalid[] = {
        {0, 2, 4, 0, pixels},   // no width
        {2, 2, 5, 0, pixels},   // no such layout
        {2, 2, 4, 4, pixels},   // rows overlap
        {2, 3, 4, 12, pixels},  // more rows than pixels
    };
    for (const auto& bitmap : invalid) EXPECT_FALSE(ImageProcessing::encodePNG(bitmap));
}

TEST(ImageProcessing, LibraryWarningsNeverReachStandardError) {
    // Decoding a truncated JPEG and reading an AVIF both make the library warn.
    Bytes truncated = encode(halves(64, 64), ".jpg");
    // Two thirds keep the header and part of the pixels, so decoding starts and then runs out of
    // data.
    truncated.resize(truncated.size() * 2 / 3);
    const Bytes avif = encode(halves(64, 64), ".avif");

    // The fixtures are encoded before this, so that only output caused by the calls below is
    // caught. Capturing redirects the descriptor itself and so includes what a C library prints.
    testing::internal::CaptureStderr();
    (void)ImageProcessing::pngData(truncated);
    (void)ImageProcessing::pngData(avif);
    (void)ImageProcessing::thumbnailPNG(avif, 16);
    (void)ImageProcessing::pixelSize(bytesOf("not a picture"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ImageProcessing, WorksFromSeveralThreadsAtOnce) {
    const Bytes jpeg = encode(halves(700, 20), ".jpg");
    std::vector<std::optional<Bytes>> thumbnails(4);
    std::vector<std::thread> threads;
    for (auto& thumbnail : thumbnails) {
        // Each thread writes to an element of its own in a vector that already has its full size,
        // and all read the same JPEG, so no lock is needed.
        threads.emplace_back([&] { thumbnail = ImageProcessing::thumbnailPNG(jpeg, 64); });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& thumbnail : thumbnails) {
        ASSERT_TRUE(thumbnail);
        // Equal input has to give equal bytes in every thread; a mere check for success would miss
        // pictures mixed up between them.
        EXPECT_EQ(*thumbnail, *thumbnails.front());
    }
}

namespace {

// The checksum a PNG chunk carries, computed bit by bit with the register starting at all ones and
// inverted at the end.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The low bit decides whether the polynomial is mixed in: 0 minus 1 gives a mask of all
        // ones, and 0 minus 0 gives none.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG that claims the given size in its header but holds the pixels of a 1 x 1 picture.
Bytes pngHeaderClaiming(std::uint32_t width, std::uint32_t height) {
    Bytes png = encode(vips::VImage::black(1, 1).cast(VIPS_FORMAT_UCHAR), ".png");
    // PNG numbers have their highest byte first: 10000 is written as 00 00 27 10.
    auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    };
    put(16, width);  // IHDR data starts after the signature, the length and the chunk type
    put(20, height);
    // The checksum covers the chunk type and the 13 bytes of data, 17 in all from byte 12, and is
    // stored right after them at byte 29. It must be computed once both sizes are in place, or a
    // reader would find the header damaged.
    put(29, crc32(png.data() + 12, 17));
    return png;
}

// Reports a refusal as a failed check and returns an empty picture, so the test goes on without
// reading the wrong side of the variant. The result is a reference into the argument: a caller
// that passes a temporary has to copy it within the same statement, as the tests below do.
const PreparedImage& prepared(const std::variant<PreparedImage, IgnoreReason>& result) {
    static const PreparedImage none;
    EXPECT_TRUE(std::holds_alternative<PreparedImage>(result));
    return std::holds_alternative<PreparedImage>(result) ? std::get<PreparedImage>(result) : none;
}

}  // namespace

TEST(PreparedImage, RefusesBeforeDecodingByBytesAndArea) {
    Bytes padded = encode(halves(20, 10), ".png");
    // Zero bytes after a complete PNG raise its length without changing the picture. The case
    // "exactly the byte limit" takes one of them away again.
    padded.resize(static_cast<std::size_t>(Limits::maxImageBytes) + 1);

    // A null refusal means the picture has to be accepted. The area limit is met at 10000 x 12000,
    // which is 120 million pixels, and one more column adds 12,000. These two files hold almost no
    // pixels, so the answer must come from the header, and the first is accepted although its
    // picture could not be decoded.
    const struct {
        const char* name;
        Bytes bytes;
        std::optional<IgnoreReason> refusal;
        ImageProcessing::PixelSize size;
    } cases[] = {
        {"empty", {}, IgnoreReason::unsupported, {}},
        {"no picture", bytesOf("hello"), IgnoreReason::unsupported, {}},
        {"one byte over", padded, IgnoreReason::tooLarge, {}},
        {"exactly the byte limit", Bytes(padded.begin(), padded.end() - 1), std::nullopt, {20, 10}},
        {"area at the limit", pngHeaderClaiming(10000, 12000), std::nullopt, {10000, 12000}},
        {"area over the limit", pngHeaderClaiming(10001, 12000), IgnoreReason::tooLarge, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto result = PreparedImage::prepare(test.bytes);
        if (test.refusal) {
            ASSERT_TRUE(std::holds_alternative<IgnoreReason>(result));
            EXPECT_EQ(std::get<IgnoreReason>(result), *test.refusal);
        } else {
            // Accepted PNG bytes come back unchanged, including the zeros added after the picture.
            EXPECT_EQ(prepared(result).png, test.bytes);
            EXPECT_EQ(prepared(result).size, test.size);
        }
    }
}

TEST(PreparedImage, KeepsSmallPngAsCopiedAndThumbnailsLargerPictures) {
    const Bytes small = encode(halves(640, 480), ".png");
    const PreparedImage kept = prepared(PreparedImage::prepare(small));
    EXPECT_EQ(kept.png, small);
    // The thumbnail begins above 640 on the longer side: 640 x 480 has none, and 641 x 10 below
    // has one.
    EXPECT_FALSE(kept.thumbnail);
    EXPECT_EQ(kept.size, (ImageProcessing::PixelSize{640, 480}));
    EXPECT_EQ(kept.contentHash, ContentHash::image(small));

    const PreparedImage wide = prepared(PreparedImage::prepare(encode(halves(641, 10), ".png")));
    ASSERT_TRUE(wide.thumbnail);
    EXPECT_EQ(decode(*wide.thumbnail).width(), 640);

    // A picture of more than 50 megapixels is thumbnailed after its PNG, not beside it.
    const PreparedImage huge = prepared(PreparedImage::prepare(encode(vips::VImage::black(8000, 6400), ".png")));
    ASSERT_TRUE(huge.thumbnail);
    EXPECT_EQ(decode(*huge.thumbnail).width(), 640);
    EXPECT_EQ(decode(*huge.thumbnail).height(), 512);
}

TEST(PreparedImage, ConvertsOtherFormatsAndHashesTheBytesAsCopied) {
    const vips::VImage picture = halves(800, 600);
    const Bytes tiff = encode(picture, ".tif");
    const Bytes png = encode(picture, ".png");
    const PreparedImage fromTiff = prepared(PreparedImage::prepare(tiff));
    EXPECT_EQ(decode(fromTiff.png).get_string("vips-loader"), std::string("pngload_buffer"));
    // The hash is taken from the bytes that were copied and not from the PNG made of them. One
    // picture copied as TIFF and as PNG therefore counts as two contents.
    EXPECT_EQ(fromTiff.contentHash, ContentHash::image(tiff));
    EXPECT_NE(fromTiff.contentHash, prepared(PreparedImage::prepare(png)).contentHash);

    // A turned photograph is stored upright: the PNG, its thumbnail and the size agree,
    // and the white left half of the file is on top.
    const PreparedImage turned = prepared(PreparedImage::prepare(encode(withOrientation(picture, 6), ".jpg")));
    EXPECT_EQ(turned.size, (ImageProcessing::PixelSize{600, 800}));
    const vips::VImage stored = decode(turned.png);
    EXPECT_EQ(stored.width(), 600);
    EXPECT_EQ(stored.height(), 800);
    EXPECT_EQ(stored.get_typeof(VIPS_META_ORIENTATION), 0u);
    EXPECT_GT(stored.getpoint(300, 20)[0], 200);
    EXPECT_LT(stored.getpoint(300, 780)[0], 50);
    // With the pixels turned and the tag gone, measuring the stored PNG gives the size recorded
    // beside it; a tag left behind would swap the sides once more.
    EXPECT_EQ(ImageProcessing::pixelSize(turned.png), turned.size);
    ASSERT_TRUE(turned.thumbnail);
    const vips::VImage small = decode(*turned.thumbnail);
    EXPECT_EQ(small.width(), 480);
    EXPECT_EQ(small.height(), 640);
    EXPECT_GT(small.getpoint(240, 10)[0], 200);
    EXPECT_LT(small.getpoint(240, 630)[0], 50);
}

TEST(PreparedImage, ConvertedPicturesKeepEveryPixelWhateverWayTheyAreCompressed) {
    // Flat graphics, grain and a picture a single row high take different PNG settings;
    // none of them may change a pixel.
    const vips::VImage grain =
        (vips::VImage::gaussnoise(700, 300, vips::VImage::option()->set("sigma", 30.0)->set("seed", 7)))
            .cast(VIPS_FORMAT_UCHAR);
    // The bands of grain are the same field turned and mirrored, so the colours differ from each
    // other, and the fixed seed gives the same picture in every run.
    const struct {
        const char* name;
        vips::VImage picture;
    } cases[] = {
        {"graphics", halves(900, 300)},
        {"grain", grain.bandjoin(grain.rot180()).bandjoin(grain.flip(VIPS_DIRECTION_HORIZONTAL))},
        {"one row", halves(700, 1)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const PreparedImage image = prepared(PreparedImage::prepare(encode(test.picture, ".tif")));
        const vips::VImage stored = decode(image.png);
        ASSERT_EQ(stored.width(), test.picture.width());
        ASSERT_EQ(stored.height(), test.picture.height());
        ASSERT_EQ(stored.bands(), test.picture.bands());
        // The largest difference over all samples must be 0. TIFF keeps samples exactly, so any
        // other value would come from the conversion.
        EXPECT_EQ((stored.cast(VIPS_FORMAT_INT) - test.picture.cast(VIPS_FORMAT_INT)).abs().max(), 0);
    }
}

namespace {

// Every pixel differs from its neighbours in both directions, so any wrong turn, mirror
// or shifted band shows. Eight or sixteen bits a sample.
vips::VImage distinctPixels(int width, int height, bool deep) {
    startVips();
    const vips::VImage xy = vips::VImage::xyz(width, height);
    // The factor 257 spreads 0 to 255 over the full range of sixteen bits, since 255 times 257 is
    // 65535. Each sample then uses both of its bytes.
    const double scale = deep ? 257.0 : 1.0;
    // For the 37 x 23 picture used below no band wraps: the largest values are 252, 242 and 218.
    // The first band then gives the column and the second the row, which identifies each pixel.
    const vips::VImage image = ((xy[0] * 7) % 256 * scale)
                                   .bandjoin((xy[1] * 11) % 256 * scale)
                                   .bandjoin((xy[0] * 3 + xy[1] * 5) % 256 * scale);
    return image.cast(deep ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation",
                                          deep ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB));
}

// What the picture looks like displayed: decoded whole, then turned.
vips::VImage displayed(const Bytes& bytes) {
    // Turning reads pixels in another order than the file has them, which random access allows. As
    // in decode(), the bytes have to outlive the picture.
    return vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "",
                                         vips::VImage::option()->set("access", VIPS_ACCESS_RANDOM))
        .autorot();
}

// Sizes and bands are checked first because samples can only be compared between pictures of one
// shape. A failed ASSERT leaves this helper but not the test that called it. Comparing the format
// catches sixteen bits reduced to eight.
void expectSamePixels(const vips::VImage& actual, const vips::VImage& expected) {
    ASSERT_EQ(actual.width(), expected.width());
    ASSERT_EQ(actual.height(), expected.height());
    ASSERT_EQ(actual.bands(), expected.bands());
    EXPECT_EQ(actual.format(), expected.format());
    EXPECT_EQ((actual.cast(VIPS_FORMAT_INT) - expected.cast(VIPS_FORMAT_INT)).abs().max(), 0);
}

}  // namespace

TEST(ImageProcessing, TurnedAndDeepPicturesAreStoredUprightWhateverTheBandsTheyAreTurnedIn) {
    for (const bool deep : {false, true}) {
        // 37 rows of 23 pixels, or 23 of 37 once turned: bands of 1, 3 and all rows, the
        // last band shorter than the others.
        const vips::VImage picture = distinctPixels(37, 23, deep);
        // Three bands of one or two bytes each.
        const std::size_t pixel = deep ? 6 : 3;
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << (deep ? "16-bit" : "8-bit") << " orientation " << orientation);
            const Bytes tiff = encode(withOrientation(picture, orientation), ".tif");
            // The reference is made by libvips from the same file: decoded whole and turned in
            // memory, without the bands the writer works in.
            const vips::VImage expected = displayed(tiff);

            const PreparedImage image = prepared(PreparedImage::prepare(tiff));
            EXPECT_EQ(image.size, (ImageProcessing::PixelSize{expected.width(), expected.height()}));
            expectSamePixels(decode(image.png), expected);
            EXPECT_EQ(decode(image.png).get_typeof(VIPS_META_ORIENTATION), 0u);

            // The writer is given a number of bytes, not rows, so the rows are multiplied by the
            // bytes in a row of the upright picture. For 8 bits and orientation 6 that row has 23
            // pixels, so 3 rows are 207 bytes, and its 37 rows make 12 such bands and one of a
            // single row.
            for (const std::size_t bandRows : {1, 3, 37}) {
                SCOPED_TRACE(bandRows);
                Bytes png;
                ASSERT_TRUE(ImageProcessing::writeUprightPNG(
                    tiff,
                    [&](std::span<const std::uint8_t> piece) {
                        png.insert(png.end(), piece.begin(), piece.end());
                        return true;
                    },
                    bandRows * pixel * static_cast<std::size_t>(expected.width())));
                expectSamePixels(decode(png), expected);
            }
        }
    }

    // A turned JPEG as a camera makes it; its pixels are only near the original's.
    const Bytes jpeg = encode(withOrientation(halves(400, 300), 6), ".jpg");
    const PreparedImage fromJpeg = prepared(PreparedImage::prepare(jpeg));
    const vips::VImage stored = decode(fromJpeg.png);
    const vips::VImage expected = displayed(jpeg);
    ASSERT_EQ(stored.width(), 300);
    ASSERT_EQ(stored.height(), 400);
    // The comparison is with the JPEG as decoded and not with the picture drawn. What the
    // compression changed is in both, so the difference still has to be exactly 0.
    EXPECT_EQ((stored.cast(VIPS_FORMAT_INT) - expected.cast(VIPS_FORMAT_INT)).abs().max(), 0);
}

TEST(ImageProcessing, PngWriterStopsAsSoonAsTheSinkRefusesMore) {
    // Grain a PNG cannot compress: about 720 KB written, of which only the first 64 KB are taken.
    startVips();
    // Each colour gets its own seed; three equal bands would give the compressor something to
    // save.
    auto grain = [](int seed) {
        return vips::VImage::gaussnoise(600, 400, vips::VImage::option()->set("sigma", 80.0)->set("seed", seed))
            .cast(VIPS_FORMAT_UCHAR);
    };
    const Bytes tiff = encode(withOrientation(grain(1).bandjoin(grain(2)).bandjoin(grain(3)), 6), ".tif");
    const std::size_t limit = 64 * 1024;
    // The second size is deliberately small: upright, the picture is 400 wide with 1200 bytes a
    // row, so 18,000 bytes hold 15 of its 600 rows. Refusal then comes with many bands still to be
    // turned.
    for (const std::size_t bandBytes : {ImageProcessing::uprightBandBytes, std::size_t{600 * 3 * 10}}) {
        SCOPED_TRACE(bandBytes);
        std::size_t taken = 0, largestPiece = 0;
        int piecesAfterRefusal = 0;
        bool refused = false;
        const bool written = ImageProcessing::writeUprightPNG(
            tiff,
            [&](std::span<const std::uint8_t> piece) {
                // After the sink has returned false it must not be called again, not even for the
                // end of the file.
                if (refused) ++piecesAfterRefusal;
                largestPiece = std::max(largestPiece, piece.size());
                taken += piece.size();
                refused = refused || taken > limit;
                return !refused;
            },
            bandBytes);
        EXPECT_FALSE(written);
        EXPECT_TRUE(refused);
        EXPECT_EQ(piecesAfterRefusal, 0);
        // The piece that passes the limit is counted before it is refused, so the total may exceed
        // the limit by one piece at most.
        EXPECT_LE(taken, limit + largestPiece);
        EXPECT_LE(largestPiece, 64u * 1024);
    }

    // Taken whole, the same PNG is ten times the limit.
    const auto whole = ImageProcessing::uprightPNGData(tiff);
    ASSERT_TRUE(whole);
    // Shows that the refusals above cut the writing short: the full PNG is more than 655,360
    // bytes, so stopping near 64 KB was not simply reaching the end.
    EXPECT_GT(whole->size(), 10 * limit);
}

TEST(PreparedImage, RefusesAPictureWhosePngWouldPassTheByteLimit) {
    // A JPEG of grain of about 5 MB that becomes a PNG of about 45 MB. One field of grain
    // makes all three colours, shifted against each other, which no compressor can use.
    startVips();
    const vips::VImage grain =
        vips::VImage::gaussnoise(5040, 3600, vips::VImage::option()->set("sigma", 80.0)->set("seed", 1))
            .cast(VIPS_FORMAT_UCHAR);
    // The field is 40 columns wider than the cut, so the largest shift of 39 still fits: 39 and
    // 5000 make 5039 of 5040.
    auto shifted = [&](int by) { return grain.extract_area(by, 0, 5000, 3600); };
    const vips::VImage picture = shifted(0).bandjoin(shifted(17)).bandjoin(shifted(39)).copy(
        vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    const Bytes jpeg = encode(picture, ".jpg[Q=40]");
    // Makes sure that the copied bytes are few. With 18 million pixels the area is also far below
    // the 120 million accepted earlier, so the refusal has to come from the PNG as it is written.
    ASSERT_LT(jpeg.size(), 10u << 20);
    const auto result = PreparedImage::prepare(jpeg);
    ASSERT_TRUE(std::holds_alternative<IgnoreReason>(result));
    EXPECT_EQ(std::get<IgnoreReason>(result), IgnoreReason::tooLarge);
}
