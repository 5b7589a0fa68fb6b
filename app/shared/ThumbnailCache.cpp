#include "app/shared/ThumbnailCache.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QCoreApplication>
#include <algorithm>
#include <cmath>

#include "app/shared/Symbols.h"

namespace vellumor {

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
        if (icon.isNull()) icon = Symbols::icon("folder", QColor(90, 130, 190), size * 2);
    } else {
        // By the name alone: reading the file's content would make drawing wait on the disk.
        const QMimeType type = mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
        if (icon.isNull()) icon = Symbols::icon("doc", QColor(120, 120, 128), size * 2);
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
    if (!name->isEmpty()) icon = QFileInfo(*name).isAbsolute() ? QIcon(*name) : QIcon::fromTheme(*name);
    if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (icon.isNull()) icon = Symbols::icon("doc", QColor(120, 120, 128), size * 2);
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
