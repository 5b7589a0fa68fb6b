#include "app/shared/ThumbnailCache.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QCoreApplication>
#include <algorithm>
#include <cmath>

#include <QSvgRenderer>

namespace vellumor {

namespace {

// Icons for files when the desktop has no icon theme: a sheet of paper and a folder,
// drawn in colour like theme icons are, so they read on the highlight too.
constexpr char documentDrawing[] =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 32 32'>"
    "<path d='M8 3.5h11l6.5 6.5v17a1.5 1.5 0 0 1-1.5 1.5H8a1.5 1.5 0 0 1-1.5-1.5V5A1.5 1.5 0 0 1 8 3.5z' "
    "fill='#fbfbfc' stroke='#8e8e96' stroke-width='1.2'/>"
    "<path d='M19 3.5V9a1 1 0 0 0 1 1h5.5' fill='#e4e4e8' stroke='#8e8e96' stroke-width='1.2'/>"
    "<path d='M10.5 15h11M10.5 18.5h11M10.5 22h7' stroke='#c4c4cc' stroke-width='1.2' stroke-linecap='round'/></svg>";
constexpr char folderDrawing[] =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 32 32'>"
    "<path d='M3.5 8A1.5 1.5 0 0 1 5 6.5h7l2.5 3H27A1.5 1.5 0 0 1 28.5 11v14A1.5 1.5 0 0 1 27 26.5H5A1.5 1.5 0 0 1 "
    "3.5 25z' fill='#5b9ee6' stroke='#3d7fc8' stroke-width='1'/>"
    "<path d='M3.5 12.5h25' stroke='#8fc0f2' stroke-width='1'/></svg>";

QIcon drawnIcon(const char* svg) {
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer{QByteArray(svg)};
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, 128, 128));
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

ThumbnailCache& ThumbnailCache::shared() {
    static ThumbnailCache* cache = new ThumbnailCache;  // lives as long as the process
    return *cache;
}

ThumbnailCache::ThumbnailCache(QObject* parent) : QObject(parent) {
    // Two readers keep a page of thumbnails coming without starving the rest.
    pool_.setMaxThreadCount(2);
}

ThumbnailCache::~ThumbnailCache() {
    pool_.clear();
    pool_.waitForDone();
}

QString ThumbnailCache::iconKey(const QString& path, double size) {
    return QStringLiteral("icon:") + QString::number(static_cast<std::int64_t>(size)) + u':' + path;
}

QString ThumbnailCache::appIconKey(const QString& bundleID, double size) {
    return QStringLiteral("app:") + QString::number(static_cast<std::int64_t>(size)) + u':' + bundleID;
}

std::int64_t ThumbnailCache::imageCost(const QImage& image) {
    if (image.isNull()) return 1;
    return std::max<std::int64_t>(1, std::int64_t{4} * image.width() * image.height());
}

std::int64_t ThumbnailCache::iconCost(double size) { return static_cast<std::int64_t>(size * size * 16); }

std::optional<QImage> ThumbnailCache::find(const QString& key) {
    const auto found = index_.constFind(key);
    if (found == index_.cend()) return std::nullopt;
    entries_.splice(entries_.begin(), entries_, *found);
    return entries_.front().image;
}

void ThumbnailCache::insert(const QString& key, const QImage& image, std::int64_t cost) {
    if (const auto old = index_.find(key); old != index_.end()) {
        totalCost_ -= (*old)->cost;
        entries_.erase(*old);
        index_.erase(old);
    }
    entries_.push_front({key, image, cost});
    index_.insert(key, entries_.begin());
    totalCost_ += cost;
    // The newest entry stays even when it alone is over the limit, as a cache would keep it
    // until the next insertion.
    while (entries_.size() > 1 && (totalCost_ > costLimit || static_cast<int>(entries_.size()) > countLimit)) {
        totalCost_ -= entries_.back().cost;
        index_.remove(entries_.back().key);
        entries_.pop_back();
    }
}

QImage ThumbnailCache::readImage(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<QImage> ThumbnailCache::image(const QString& path) {
    if (auto hit = find(path)) return hit;
    const QImage image = readImage(path);
    if (image.isNull()) return std::nullopt;
    insert(path, image, imageCost(image));
    return image;
}

std::optional<QImage> ThumbnailCache::imageIfLoaded(const QString& path) {
    if (auto hit = find(path)) return hit;
    if (loading_.contains(path)) return std::nullopt;
    loading_.insert(path);
    // The cache waits for its readers before it goes, so `this` outlives every task; a
    // queued call to a destroyed object is dropped by Qt.
    pool_.start([this, path] {
        QImage image = readImage(path);
        QMetaObject::invokeMethod(this, [this, path, image = std::move(image)] {
            loading_.remove(path);
            if (image.isNull()) return;  // not kept: asked again on the next drawing
            insert(path, image, imageCost(image));
            Q_EMIT imageLoaded(path);
        }, Qt::QueuedConnection);
    });
    return std::nullopt;
}

void ThumbnailCache::waitForLoads() {
    pool_.waitForDone();
    QCoreApplication::processEvents();
}

QImage ThumbnailCache::renderIcon(const QIcon& icon, double size) const {
    // Twice the point size, for high-resolution screens; the cost counts it so.
    const int pixels = std::max(1, static_cast<int>(std::lround(size * 2)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The largest drawing the icon has, scaled to the square (paint() would not enlarge it).
    const QPixmap drawing = icon.pixmap(QSize(pixels, pixels), 1.0);
    if (!drawing.isNull()) painter.drawPixmap(QRect(0, 0, pixels, pixels), drawing);
    painter.end();
    image.setDevicePixelRatio(2);
    return image;
}

QImage ThumbnailCache::icon(const QString& path, double size) {
    const QString key = iconKey(path, size);
    if (auto hit = find(key)) return *hit;

    static const QMimeDatabase mimeTypes;
    const QFileInfo info(path);
    QIcon icon;
    if (info.isDir()) {
        icon = QIcon::fromTheme(QStringLiteral("folder"));
        if (icon.isNull()) icon = drawnIcon(folderDrawing);
    } else {
        // By the name alone: reading the file's content would make drawing wait on the disk.
        const QMimeType type = mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
        if (icon.isNull()) icon = drawnIcon(documentDrawing);
    }
    const QImage image = renderIcon(icon, size);
    insert(key, image, iconCost(size));
    return image;
}

std::optional<QImage> ThumbnailCache::appIcon(const QString& bundleID, double size) {
    const QString key = appIconKey(bundleID, size);
    if (auto hit = find(key)) return hit;
    if (!appLookup_) return std::nullopt;
    const std::optional<QString> name = appLookup_(bundleID);
    if (!name) return std::nullopt;
    QIcon icon;
    // A desktop entry can name any path as its icon; only a regular file is read, since
    // opening a FIFO or a device would wait forever.
    const QFileInfo file(*name);
    if (file.isAbsolute()) {
        if (file.isFile()) icon = QIcon(*name);
    } else if (!name->isEmpty()) {
        icon = QIcon::fromTheme(*name);
    }
    if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (icon.isNull()) icon = drawnIcon(documentDrawing);
    const QImage image = renderIcon(icon, size);
    insert(key, image, iconCost(size));
    return image;
}

void ThumbnailCache::clear() {
    entries_.clear();
    index_.clear();
    totalCost_ = 0;
}

}  // namespace vellumor
