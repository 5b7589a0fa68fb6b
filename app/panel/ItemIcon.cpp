/*
 * Paints the square icon at the start of an entry and reports which sort was drawn. paint tries
 * the most specific picture first: a thumbnail for an image, then the icon of a file, and
 * otherwise a tinted tile with the symbol that look gives for the kind. Each helper saves and
 * restores the painter, so the caller's state is unchanged.
 */
#include "app/panel/ItemIcon.h"

#include <QPainter>
#include <QPainterPath>

#include "app/model/AppModel.h"
#include "app/shared/Style.h"
#include "app/shared/Symbols.h"
#include "app/shared/ThumbnailCache.h"

namespace vellumor::ItemIcon {

Look look(ClipKind kind) {
    switch (kind) {
    case ClipKind::text: return {Style::textTint(), "text.alignleft"};
    case ClipKind::link: return {Style::blue(), "link"};
    case ClipKind::image: return {Style::teal(), "photo"};
    case ClipKind::file: return {Style::orange(), "doc"};
    }
    // Reached only by a value outside the four kinds, so that each path returns a look.
    return {Style::textTint(), "doc"};
}

namespace {

void paintThumbnail(QPainter& painter, const QRectF& square, const QImage& image, const QPalette& palette) {
    // Scaled to fill the square and cropped.
    const QSizeF size = image.size();
    // The larger ratio fills the square and the excess is cropped evenly. An image of 200 by 100
    // in a square of 28 gives max(0.14, 0.28) = 0.28, so the middle 100 by 100 is drawn, starting
    // at x = 50.
    const double scale = std::max(square.width() / size.width(), square.height() / size.height());
    const QSizeF source(square.width() / scale, square.height() / scale);
    const QRectF sourceRect((size.width() - source.width()) / 2, (size.height() - source.height()) / 2,
                            source.width(), source.height());
    QPainterPath outline;
    outline.addRoundedRect(square, 6, 6);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(outline);
    painter.drawImage(square, image, sourceRect);
    painter.restore();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Style::withAlpha(Style::primary(palette), 0.1), 0.5));
    painter.setBrush(Qt::NoBrush);
    // The pen is 0.5 wide and centred on the path; moving in by half of that, 0.25, keeps the line
    // inside the square.
    painter.drawRoundedRect(square.adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
    painter.restore();
}

void paintTile(QPainter& painter, const QRectF& square, ClipKind kind, bool onAccent) {
    const Look kindLook = look(kind);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(onAccent ? QColor(255, 255, 255, 56) : Style::withAlpha(kindLook.tint, 0.14));
    painter.drawRoundedRect(square, 7, 7);
    // In a square of 28 the symbol is 12.6 wide, with 7.7 on each side.
    const double side = square.width() * 0.45;
    const QRectF symbol(square.center().x() - side / 2, square.center().y() - side / 2, side, side);
    Symbols::paint(painter, kindLook.symbol, symbol, onAccent ? QColor(Qt::white) : kindLook.tint);
    painter.restore();
}

}  // namespace

Content paint(QPainter& painter, const QRectF& square, const ClipItem& item, const AppModel& model, bool onAccent,
              const QPalette& palette) {
    if (item.kind == ClipKind::image) {
        if (const auto file = model.engine().previewURL(item)) {
            const QString path = QString::fromStdString(file->string());
            // An image not loaded yet falls through to the tile; painting does not wait for it.
            if (const std::optional<QImage> image = ThumbnailCache::shared().imageIfLoaded(path)) {
                paintThumbnail(painter, square, *image, palette);
                return Content::thumbnail;
            }
        }
    }
    if (item.kind == ClipKind::file && !item.filePaths.empty()) {
        // The first path stands for the whole entry, however many files it holds.
        const QImage icon =
            ThumbnailCache::shared().icon(QString::fromStdString(item.filePaths.front()), square.width());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(square, icon);
        painter.restore();
        return Content::fileIcon;
    }
    // Texts and links end here, as do images without a loaded preview and file entries without
    // paths.
    paintTile(painter, square, item.kind, onAccent);
    return Content::tile;
}

}  // namespace vellumor::ItemIcon
