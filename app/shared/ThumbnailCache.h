// The pictures and icons that list rows and previews draw, kept in memory so that
// scrolling and moving the highlight neither read files nor ask the icon theme again.
// Limited to 64 MiB and 400 entries; the least recently used entries go first. Only
// successful loads are kept. Used on the main thread; pictures for the list can be
// decoded on worker threads, which hand them back to the main thread.
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>

namespace vellumor {

class ThumbnailCache final : public QObject {
    Q_OBJECT

public:
    static constexpr std::int64_t costLimit = 67108864;
    static constexpr int countLimit = 400;

    // The process-wide cache, made on first use.
    static ThumbnailCache& shared();

    explicit ThumbnailCache(QObject* parent = nullptr);
    ~ThumbnailCache() override;

    // The picture in a file; read now on a miss; none when the file is not a readable picture.
    std::optional<QImage> image(const QString& path);
    // The picture when it is in memory; otherwise none, and it is read on a worker thread
    // and `imageLoaded` announces it once it is stored. A drawing never waits on the disk.
    std::optional<QImage> imageIfLoaded(const QString& path);
    // A file's icon from its content type and the icon theme, at `size` points (drawn at
    // twice that many pixels); a generic one for a path that is gone. Always an icon.
    QImage icon(const QString& path, double size);
    // The icon of an installed application; none when no application has that id.
    std::optional<QImage> appIcon(const QString& bundleID, double size);

    // How an application id becomes an icon: an icon-theme name or a file, or none when
    // the application is not installed.
    using ApplicationIconLookup = std::function<std::optional<QString>(const QString& bundleID)>;
    void setApplicationIconLookup(ApplicationIconLookup lookup) { appLookup_ = std::move(lookup); }

    // Empties the cache (after the history is cleared).
    void clear();

    std::int64_t totalCost() const { return totalCost_; }
    int count() const { return static_cast<int>(entries_.size()); }
    bool contains(const QString& key) const { return index_.contains(key); }
    // Waits until every picture asked for has been read (tests and measurements).
    void waitForLoads();

    static QString iconKey(const QString& path, double size);
    static QString appIconKey(const QString& bundleID, double size);
    static std::int64_t imageCost(const QImage& image);
    static std::int64_t iconCost(double size);

Q_SIGNALS:
    void imageLoaded(const QString& path);

private:
    struct Entry {
        QString key;
        QImage image;
        std::int64_t cost = 0;
    };

    std::optional<QImage> find(const QString& key);
    void insert(const QString& key, const QImage& image, std::int64_t cost);
    static QImage readImage(const QString& path);
    QImage renderIcon(const QIcon& icon, double size) const;

    std::list<Entry> entries_;  // most recently used first
    QHash<QString, std::list<Entry>::iterator> index_;
    std::int64_t totalCost_ = 0;
    QSet<QString> loading_;
    QThreadPool pool_;
    ApplicationIconLookup appLookup_;
};

}  // namespace vellumor
