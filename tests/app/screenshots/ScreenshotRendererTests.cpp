/*
 * Runs the real program as a child process to check its screenshot mode: exit codes, messages,
 * picture files and what it leaves on disk. The fixture gives each test a fresh scratch folder,
 * and render() points the program's home, data, fonts and temporary files at it or at the pinned
 * configuration. Pictures are then compared with stored references by differenceFrom(), which
 * allows small deviations. The last two tests need no process and call the renderer's helpers and
 * the sample data directly.
 */
#include "app/screenshots/ScreenshotRenderer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>

#include "app/screenshots/SampleData.h"
#include "core/ImageProcessing.h"

namespace vellumor {
namespace {

// An exit code of -1 means that the program did not start, did not finish in time or crashed.
struct Outcome {
    int exitCode = -1;
    QString output, errors;
};

// The program in screenshot mode, with a home, a data folder and one pinned font folder
// of its own.
class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a scratch folder the paths below would be meaningless, so a failure here ends
        // the test before its body runs.
        ASSERT_TRUE(scratch.isValid());
        QDir().mkpath(home());
        QDir().mkpath(dataFolder());
        QDir().mkpath(temporaryFolder());
    }
    QString home() const { return scratch.filePath("home"); }
    QString dataFolder() const { return scratch.filePath("data"); }
    QString fontConfig() const { return VELLUMOR_FONT_CONFIG; }
    QString temporaryFolder() const { return scratch.filePath("tmp"); }

    Outcome render(const QStringList& arguments) {
        QProcess program;
        // Starts from the caller's environment, so library paths and the like still work, and then
        // replaces what could reach the user's own files or fonts.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home());
        environment.insert("VELLUMOR_DATA_DIR", dataFolder());
        environment.insert("FONTCONFIG_FILE", fontConfig());
        environment.insert("TMPDIR", temporaryFolder());
        // Without this variable the program cannot find an X display, so the pictures have to come
        // out without one.
        environment.remove("DISPLAY");
        program.setProcessEnvironment(environment);
        program.start(VELLUMOR_PROGRAM, arguments);
        Outcome run;
        // Waits at most three minutes. A program that cannot be started also ends here, with -1
        // and empty texts.
        if (!program.waitForFinished(180000)) return run;
        // After a crash exitCode() has no meaning, so -1 takes its place and cannot pass for a
        // success.
        run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        run.output = QString::fromUtf8(program.readAllStandardOutput());
        run.errors = QString::fromUtf8(program.readAllStandardError());
        return run;
    }

    QTemporaryDir scratch;
};

TEST_F(ScreenshotTest, WithoutAFolderItPrintsTheUsageAndExitsWithTwo) {
    // In both lists the option comes last, so no folder follows it, with or without another option
    // in front.
    for (const QStringList& arguments : {QStringList{"--render-screenshots"}, QStringList{"--language", "nl", "--render-screenshots"}}) {
        const Outcome run = render(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.errors, QString(ScreenshotRenderer::usage));
        EXPECT_TRUE(run.output.isEmpty());
    }
}

TEST_F(ScreenshotTest, WritesTheThreePicturesAtTwiceTheirSizeAndLeavesTheUsersDataAlone) {
    // QProcess uses no shell, so the program receives the ~ as it stands and has to replace it
    // with HOME itself.
    const Outcome run = render({"--render-screenshots", "~/shots", "--language", "nl"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QString folder = home() + "/shots";
    struct Expected {
        const char* file;
        int width, height;  // 0: any
    };
    // Sizes are in pixels at scale 2: 1568 × 1048 is a picture of 784 × 524, and 1208 is a width
    // of 604.
    for (const Expected& expected : {Expected{"panel.png", 1568, 1048}, Expected{"images.png", 1568, 1048},
                                     Expected{"privacy.png", 1208, 0}}) {
        SCOPED_TRACE(expected.file);
        const QImage image(folder + "/" + expected.file);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), expected.width);
        if (expected.height) {
            EXPECT_EQ(image.height(), expected.height);
        }
        // Checked along with the corner pixel because a format without alpha reports 255 for every
        // pixel.
        EXPECT_TRUE(image.hasAlphaChannel());
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the margin is transparent";
        // The first arg() fills %1 and %2 together; each later call takes the lowest number left,
        // so width comes before height.
        EXPECT_TRUE(run.output.contains(QString("Wrote %1/%2 (%3×%4 px)")
                                            .arg(folder, expected.file)
                                            .arg(image.width())
                                            .arg(image.height())))
            << run.output.toStdString();
    }
    // Hidden is needed for files whose names start with a dot to count as well.
    EXPECT_TRUE(QDir(dataFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_TRUE(QDir(temporaryFolder()).entryList({"vellumor-screenshots-*"}, QDir::AllEntries).isEmpty())
        << "the scratch folder is gone";
}

TEST_F(ScreenshotTest, AFolderThatCannotBeMadeFailsWithOne) {
    // The temporary stream closes at the end of this statement, so the file exists before the
    // program starts. A plain file where a parent folder is needed makes creation fail, even for
    // root.
    std::ofstream(scratch.filePath("a file").toStdString()) << "in the way";
    const Outcome run = render({"--render-screenshots", scratch.filePath("a file/shots")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.startsWith("screenshots failed: ")) << run.errors.toStdString();
}

// With one pinned font folder the pictures come out the same on every machine; small
// differences (antialiasing, rounding in a library update) are tolerated, a moved,
// missing or cut-off element is not.
double differenceFrom(const QImage& picture, const QImage& reference, double* changedShare) {
    // One common format puts four bytes per pixel in the same order in both. The pictures must be
    // of equal size and not empty, as the loops use the first one's size for both and the results
    // are divided by its pixel count.
    const QImage a = picture.convertToFormat(QImage::Format_RGBA8888);
    const QImage b = reference.convertToFormat(QImage::Format_RGBA8888);
    double total = 0;
    std::size_t changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* left = a.constScanLine(y);
        const uchar* right = b.constScanLine(y);
        for (int x = 0; x < a.width() * 4; x += 4) {
            int largest = 0;
            for (int c = 0; c < 4; ++c) {
                const int d = std::abs(int(left[x + c]) - int(right[x + c]));
                total += d;
                largest = std::max(largest, d);
            }
            // A pixel counts as changed when a single channel is more than 48 of 255 off; exactly
            // 48 does not count.
            if (largest > 48) ++changed;
        }
    }
    const double pixels = double(a.width()) * a.height();
    *changedShare = double(changed) / pixels;
    // The mean is per channel: one channel off by 255 in a picture of 100 pixels gives 255 / 400 =
    // 0.64 and a changed share of 0.01.
    return total / (pixels * 4);
}

TEST_F(ScreenshotTest, MatchesTheReferencePicturesInBothLanguages) {
    for (const char* language : {"en", "nl"}) {
        SCOPED_TRACE(language);
        const QString folder = scratch.filePath(QString("shots-") + language);
        const Outcome run = render({"--render-screenshots", folder, "--language", language});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        for (const char* file : {"panel.png", "images.png", "privacy.png"}) {
            SCOPED_TRACE(file);
            const QString referencePath = QString(VELLUMOR_SCREENSHOT_REFERENCES) + "/" + language + "-" + file;
            const QImage reference(referencePath);
            ASSERT_FALSE(reference.isNull()) << "no reference at " << referencePath.toStdString()
                                             << "; render one with tests/app/screenshots/update-references.sh";
            const QImage picture(folder + "/" + file);
            // Has to end the test on a mismatch, because differenceFrom() would read past the
            // smaller picture.
            ASSERT_EQ(picture.size(), reference.size());
            double changedShare = 0;
            const double meanDifference = differenceFrom(picture, reference, &changedShare);
            // The two limits complement each other. A shift of 2 in every channel fails here
            // though no pixel counts as changed; a small missing element barely moves the mean but
            // fails below, where a picture of 1568 × 1048 may have 6,573 changed pixels.
            EXPECT_LT(meanDifference, 1.5);
            EXPECT_LT(changedShare, 0.004) << "a share of the pixels differs clearly from the reference";
        }
    }
}

TEST(ScreenshotRendererTest, DescribesItsErrorsByCaseAndPayload) {
    EXPECT_EQ(ScreenshotRenderer::describe(ScreenshotRenderer::NoImage{"panel.png"}), "noImage(\"panel.png\")");
    EXPECT_EQ(ScreenshotRenderer::describe(ScreenshotRenderer::CannotWrite{"/x/privacy.png"}),
              "cannotWrite(\"/x/privacy.png\")");
    // The option is found at any position, but it has to be an argument by itself; joined to its
    // value with = it is not recognised.
    EXPECT_TRUE(ScreenshotRenderer::isRequested({"vellumor", "--language", "nl", "--render-screenshots", "out"}));
    EXPECT_FALSE(ScreenshotRenderer::isRequested({"vellumor", "--render-screenshots=out"}));
}

TEST(SampleDataTest, BuildsTheSampleWorldWithThreePinnedEntriesAndThePicture) {
    QTemporaryDir scratch;
    const SampleData sample(AppLanguage::en, Platform::linuxDesktop, scratch.path().toStdString());
    // Reads the history back through the store, so this checks what was saved to the folder.
    const History history = sample.store.loadHistory().history;
    // Ends the test on a wrong count, since front() below needs at least one entry.
    ASSERT_EQ(history.count(), 12u);
    EXPECT_EQ(history.pinnedCount(), 3u);
    EXPECT_EQ(history.items.front().id, sample.featuredText);
    const auto picture = history.item(sample.featuredImage);
    ASSERT_TRUE(picture && picture->image);
    EXPECT_EQ(picture->image->width, 1600);
    EXPECT_EQ(picture->image->height, 1000);
    EXPECT_EQ(sample.store.loadSettings().hasSeenWelcome, true);
    const auto size = ImageProcessing::pixelSize(SampleData::sampleImage());
    // The encoded picture must have the size its entry records, so change both together. The outer
    // parentheses keep the macro from splitting the braces at the comma.
    EXPECT_EQ(size, (ImageProcessing::PixelSize{1600, 1000}));
}

}  // namespace
}  // namespace vellumor
