/*
 * Renders the panel and the settings tabs over sample data and writes each as a PNG card. Once the
 * arguments are checked and the Fusion look is set, each picture takes the same path: a live
 * widget is captured at twice its size, composed into a card with shadow and outline, then encoded
 * and written. Errors are thrown to one place, which turns them into an exit status. The pictures
 * share one model and one panel, so the selection, marks and edit state left by one carry into the
 * next.
 */
#include "app/screenshots/ScreenshotRenderer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleFactory>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/model/AppModel.h"
#include "app/panel/PanelView.h"
#include "app/screenshots/SampleData.h"
#include "app/screenshots/SettingsPicture.h"
#include "app/shared/ThumbnailCache.h"
#include "core/ImageProcessing.h"

namespace vellumor::ScreenshotRenderer {
namespace {

namespace fs = std::filesystem;

struct Failure {
    RenderError error;
};

// The scratch folder goes whatever happens; a failure to remove it is of no consequence.
class ScratchFolder {
public:
    ScratchFolder() : path_(fs::temp_directory_path() / ("vellumor-screenshots-" + UUID::random().string())) {
        fs::create_directories(path_);
        fs::permissions(path_, fs::perms::owner_all);
    }
    ~ScratchFolder() {
        // With an error code, remove_all reports a failure here; an exception leaving a destructor
        // would end the program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Handles events for at least the given time instead of sleeping, since timers, layouts and queued
// updates advance only while events are processed.
void settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ThumbnailCache::shared().waitForLoads();
    }
}

// Lays the view out at its size and lets its pending updates and pictures arrive, then
// draws it on the window background at twice its size.
QImage capture(QWidget& view, const std::string& name) {
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.move(-20000, -20000);
    view.show();
    // Content that arrives can change the size hint, so sizing and waiting alternate; with the
    // last wait a capture takes at least 6 × 100 + 150 = 750 ms.
    for (int pass = 0; pass < 6; ++pass) {
        view.adjustSize();
        settle(100);
    }
    view.adjustSize();
    settle(150);
    QImage image(view.size() * scale, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw Failure{NoImage{name}};
    image.setDevicePixelRatio(scale);
    image.fill(view.palette().color(QPalette::Window));
    QPainter painter(&image);
    // DrawChildren alone leaves out the window background, which is why the image was filled with
    // its colour first.
    view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    view.hide();
    return image;
}

// A three-pass box blur of an alpha mask, close to a Gaussian of the given deviation.
QImage blurred(const QImage& mask, double sigma) {
    QImage out = mask.convertToFormat(QImage::Format_Alpha8);
    // The shadow's sigma of 18 pixels gives 18 × 0.87 = 15.66, rounded to 16, so each box averages
    // 33 pixels.
    const int radius = std::max(1, int(std::lround(sigma * 0.87)));  // three boxes of this radius
    std::vector<int> line;
    auto pass = [&](bool horizontal) {
        const int length = horizontal ? out.width() : out.height();
        const int count = horizontal ? out.height() : out.width();
        line.resize(std::size_t(length));
        for (int i = 0; i < count; ++i) {
            auto at = [&](int j) -> uchar& { return horizontal ? out.scanLine(i)[j] : out.scanLine(j)[i]; };
            // The loop below overwrites pixels it must still subtract later, so it reads from this
            // copy.
            for (int j = 0; j < length; ++j) line[std::size_t(j)] = at(j);
            int sum = 0;
            // With radius 16, pixel 20 averages pixels 4 to 36; then 37 is added and 4 dropped.
            // Clamped indexes repeat the edge pixel where the window leaves the image.
            for (int j = -radius; j <= radius; ++j) sum += line[std::size_t(std::clamp(j, 0, length - 1))];
            for (int j = 0; j < length; ++j) {
                at(j) = uchar(sum / (2 * radius + 1));
                sum += line[std::size_t(std::clamp(j + radius + 1, 0, length - 1))] -
                       line[std::size_t(std::clamp(j - radius, 0, length - 1))];
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
    return out;
}

// The card: the captured view clipped to rounded corners, outlined, with a soft shadow
// below it, in a transparent margin.
QImage compose(const QImage& view, double radius) {
    // Image sizes are in pixels, the drawing below in points: a capture 1080 pixels wide is a card
    // of 540 points, in a picture (540 + 64) × 2 = 1208 pixels wide.
    const QSizeF card = QSizeF(view.size()) / scale;
    const QSize outer = (card + QSizeF(2 * margin, 2 * margin)).toSize() * scale;
    const QRectF frame(QPointF(margin, margin), card);
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);

    QImage shadowMask(outer, QImage::Format_ARGB32_Premultiplied);
    shadowMask.setDevicePixelRatio(scale);
    shadowMask.fill(Qt::transparent);
    {
        QPainter painter(&shadowMask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(shape.translated(0, 8), QColor(0, 0, 0, 255));
    }
    // The blur reaches 3 × 16 = 48 pixels and the 8-point drop adds 16 at the bottom: together 64,
    // exactly the 32-point margin. A wider blur, a longer drop or a smaller margin would cut the
    // shadow off.
    const QImage shadow = blurred(shadowMask, 9.0 * scale);

    QImage out(outer, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(scale);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    {
        // Black takes its opacity from the blurred mask, weakened to 0.18; the restore afterwards
        // keeps the card itself opaque.
        QImage tinted(outer, QImage::Format_ARGB32_Premultiplied);
        tinted.fill(QColor(0, 0, 0));
        tinted.setAlphaChannel(shadow);
        tinted.setDevicePixelRatio(scale);
        painter.save();
        painter.setOpacity(0.18);
        painter.drawImage(QPointF(0, 0), tinted);
        painter.restore();
    }
    painter.save();
    painter.setClipPath(shape);
    painter.drawImage(frame, view);
    painter.restore();
    // The outline lies inside the edge.
    const double inset = 0.25;
    // A pen 0.5 points wide, centred 0.25 inside the edge, covers just the outermost pixel at
    // scale 2.
    QPainterPath outline;
    outline.addRoundedRect(frame.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    painter.setPen(QPen(QColor(0, 0, 0, int(0.12 * 255)), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.end();
    return out;
}

void write(const QImage& image, const fs::path& path) {
    if (image.isNull()) throw Failure{NoImage{path.filename().string()}};
    // PNG stores straight alpha, so the premultiplied colours are converted first. The bitmap only
    // refers to these pixels: rgba must outlive the encoding.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const ImageProcessing::Bitmap bitmap{rgba.width(), rgba.height(), 4, rgba.bytesPerLine(),
                                         std::span<const std::uint8_t>(rgba.constBits(), rgba.sizeInBytes())};
    const auto png = ImageProcessing::encodePNG(bitmap);
    if (!png) throw Failure{NoImage{path.filename().string()}};
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    // Closing flushes the buffer, so a late write error still shows in the stream state tested
    // next.
    file.close();
    if (!file) throw Failure{CannotWrite{path.string()}};
    std::printf("Wrote %s (%d×%d px)\n", path.c_str(), rgba.width(), rgba.height());
    std::fflush(stdout);
}

void render(QWidget& view, double radius, std::optional<int> width, const fs::path& path) {
    if (width) view.setFixedWidth(*width);
    write(compose(capture(view, path.filename().string()), radius), path);
}

fs::path expandHome(const QString& argument) {
    std::string text = argument.toStdString();
    // "~/shots" becomes the home folder followed by "/shots", while "~name/shots" stays as typed.
    if (text == "~" || text.starts_with("~/")) text = QDir::homePath().toStdString() + text.substr(1);
    return fs::path(text);
}

// The same light look on every machine.
void useLightLook() {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
        QApplication::setPalette(fusion->standardPalette());
    }
}

}  // namespace

std::string describe(const RenderError& error) {
    if (const auto* noImage = std::get_if<NoImage>(&error)) return "noImage(\"" + noImage->fileName + "\")";
    return "cannotWrite(\"" + std::get<CannotWrite>(error).path + "\")";
}

bool isRequested(const QStringList& arguments) { return arguments.contains(QStringLiteral("--render-screenshots")); }

int run(const QStringList& arguments, Platform wording) {
    const auto at = arguments.indexOf(QStringLiteral("--render-screenshots"));
    if (at < 0 || at + 1 >= arguments.size()) {
        std::fputs(usage, stderr);
        return 2;
    }
    const fs::path output = expandHome(arguments[at + 1]);
    const auto languageAt = arguments.indexOf(QStringLiteral("--language"));
    // A missing or unknown language falls back to English.
    const AppLanguage language = languageAt >= 0 && languageAt + 1 < arguments.size() &&
                                         arguments[languageAt + 1] == QStringLiteral("nl")
                                     ? AppLanguage::nl
                                     : AppLanguage::en;
    useLightLook();
    try {
        // Declared first so that it is destroyed last: the panel, model and store go before their
        // folder does.
        ScratchFolder scratch;
        fs::create_directories(output);
        const SampleData sample(language, wording, scratch.path());
        AppModel model(sample.store, Strings{language, wording}, [now = sample.now] { return now; }, true);

        PanelView panel(model, {}, {});
        panel.setScreenshotLook(true);
        panel.setFixedSize(PanelView::width, PanelView::height);
        model.preparePanel();
        model.select(sample.featuredText);
        render(panel, PanelView::cornerRadius, std::nullopt, output / "panel.png");
        model.select(sample.featuredImage);
        render(panel, PanelView::cornerRadius, std::nullopt, output / "images.png");

        // Several entries: three rows marked, then the highlighted text being edited.
        model.select(sample.featuredText);
        for (std::size_t row = 0; row < 3 && row < model.resultCount(); ++row) model.marks().mark(model.result(row));
        panel.footer()->setEditable(true);
        render(panel, PanelView::cornerRadius, std::nullopt, output / "marked.png");
        // Marks stay in the shared model until cleared and would carry over into the editing
        // picture.
        model.marks().clear();
        panel.preview()->beginEdit();
        render(panel, PanelView::cornerRadius, std::nullopt, output / "editing.png");
        panel.preview()->cancelEdit();

        std::unique_ptr<QWidget> privacy = SettingsPicture::privacyTab(model);
        render(*privacy, 12, 540, output / "privacy.png");
        std::unique_ptr<QWidget> general = SettingsPicture::generalTab(model);
        render(*general, 12, 540, output / "general.png");
        return 0;
    } catch (const Failure& failure) {
        // Failure does not derive from std::exception, so it needs this clause of its own.
        std::fprintf(stderr, "screenshots failed: %s\n", describe(failure.error).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "screenshots failed: %s\n", error.what());
    }
    return 1;
}

}  // namespace vellumor::ScreenshotRenderer
