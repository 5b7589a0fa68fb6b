// Histories made in code for the panel's tests, pictures and measurements: entries of every
// kind written straight into a data folder (with picture files), then loaded by a model.
#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/model/AppModel.h"
#include "core/Classifier.h"
#include "core/History.h"
#include "core/Store.h"

namespace vellumor::sample {

using namespace std::chrono_literals;

// 14:30 on a weekday, in UTC.
inline Date referenceTime() { return Date(std::chrono::milliseconds(1765895400000)); }

// Encodes in memory: the buffer writes through its pointer into `bytes`, which therefore has to
// outlive it. A null image gives an empty vector.
inline std::vector<std::uint8_t> png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// A small landscape: sky, sun and hills, so a thumbnail looks like a picture.
inline QImage landscape(int width, int height, int seed = 0) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    // The seed turns the hues so that pictures can be told apart; the modulo keeps them within the
    // 0 to 359 that fromHsv accepts. Seed 0 gives 200 at the top, seed 10 gives (200 + 370) % 360
    // = 210.
    sky.setColorAt(0, QColor::fromHsv((200 + seed * 37) % 360, 120, 235));
    sky.setColorAt(1, QColor::fromHsv((180 + seed * 37) % 360, 40, 250));
    // A new QImage holds undefined pixels, so the sky has to cover all of it before anything else
    // is drawn.
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 214, 90));
    // Both radii come from the height, which keeps the sun round at every aspect ratio: in 320 ×
    // 200 its centre is (240, 60) and its radius 24.
    painter.drawEllipse(QPointF(width * 0.75, height * 0.3), height * 0.12, height * 0.12);
    painter.setBrush(QColor::fromHsv((110 + seed * 23) % 360, 140, 150));
    QPainterPath hills;
    // The outline runs from the bottom left along the curve to the right edge, then down to the
    // bottom right; filling closes it along the bottom.
    hills.moveTo(0, height);
    hills.cubicTo(width * 0.3, height * 0.45, width * 0.6, height * 0.9, width, height * 0.55);
    hills.lineTo(width, height);
    painter.drawPath(hills);
    return image;
}

// A screenshot of a save dialog, its words in the interface font, for a picture whose
// text was read.
inline QImage saveDialog(int width, int height) {
    // The layout uses fixed pixel distances. From a width of 356 the three buttons keep the left
    // margin of 24, and from a height of 184 they stay below the text box, which ends at 132.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 246));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, width, 34), QColor(228, 228, 231));
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels, not points, keeps the text the same height whatever the screen's
    // resolution.
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(QColor(40, 40, 40));
    painter.drawText(QRect(0, 0, width, 34), Qt::AlignCenter, QStringLiteral("LibreOffice Calc"));
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(24, 56, width - 48, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Save changes to “Quarterly report.ods”?"));
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRect(24, 84, width - 48, 48), Qt::AlignLeft | Qt::TextWordWrap,
                     QStringLiteral("Your changes will be lost if you don’t save them."));
    const QStringList buttons{QStringLiteral("Don’t Save"), QStringLiteral("Cancel"), QStringLiteral("Save")};
    // Right edge of the next button to draw. The names are in reading order, so the loop runs
    // backwards from the right: at a width of 400 the buttons start at 280, 174 and 68, each 96
    // wide with a gap of 10.
    int right = width - 24;
    for (qsizetype i = buttons.size() - 1; i >= 0; --i) {
        const QRect button(right - 96, height - 52, 96, 30);
        painter.setPen(QColor(190, 190, 196));
        painter.setBrush(i == buttons.size() - 1 ? QColor(53, 132, 228) : QColor(255, 255, 255));
        painter.drawRoundedRect(button, 6, 6);
        painter.setPen(i == buttons.size() - 1 ? QColor(Qt::white) : QColor(40, 40, 40));
        painter.drawText(button, Qt::AlignCenter, buttons[i]);
        right -= 106;
    }
    return image;
}

// The words read in saveDialog().
inline constexpr const char* saveDialogText =
    "LibreOffice Calc\n\nSave changes to “Quarterly report.ods”?\n\nYour changes will be lost if you don’t save "
    "them.\n\nDon’t Save Cancel Save";

// Collects entries in memory, while picture and HTML files go to the store at once; the history
// itself is saved by write(). The adding methods return a reference into items_, so finish with it
// before adding another entry, which may move the vector's contents, and before write(), which
// reorders them.
class Builder {
public:
    explicit Builder(Store store) : store_(std::move(store)) {}

    // The method called decides the kind; the text itself is not examined, so a web address passed
    // here stays a text entry.
    ClipItem& text(std::string text, Date copiedAt, std::optional<std::string> app = {},
                   std::optional<std::string> bundle = {}) {
        return add(ClipKind::text, std::move(text), {}, {}, copiedAt, std::move(app), std::move(bundle));
    }
    ClipItem& link(std::string text, Date copiedAt, std::optional<std::string> app = {},
                   std::optional<std::string> bundle = {}) {
        return add(ClipKind::link, std::move(text), {}, {}, copiedAt, std::move(app), std::move(bundle));
    }
    // Paths are taken as given without a look at the disk, so an entry can name a file that does
    // not exist.
    ClipItem& files(std::vector<std::string> paths, Date copiedAt, std::optional<std::string> app = {}) {
        return add(ClipKind::file, {}, std::move(paths), {}, copiedAt, std::move(app), {});
    }
    // A picture of that size with a thumbnail file; `thumbnail` false leaves both files out.
    ClipItem& image(int width, int height, Date copiedAt, std::optional<std::string> app = {}, bool files = true) {
        // The id is made here and handed to add(), because the file names have to carry the same
        // id as the entry.
        const UUID id = UUID::random();
        ImageInfo info;
        info.width = width;
        info.height = height;
        info.fileName = id.string() + ".png";
        if (files) {
            // The drawing is at most 320 × 200, while the entry keeps the size asked for: 1920 ×
            // 1080 is recorded, but the file holds 320 × 200. The counter rises first, so the
            // first picture uses seed 1.
            const QImage picture = landscape(std::min(width, 320), std::min(height, 200), ++pictures_);
            const std::vector<std::uint8_t> bytes = png(picture);
            // The recorded size is not that of the file: 10,000 encoded bytes are entered as
            // 370,000.
            info.byteCount = static_cast<std::int64_t>(bytes.size()) * 37;
            store_.writeBlob(bytes, info.fileName);
            info.thumbnailFileName = id.string() + "-preview.png";
            store_.writeBlob(bytes, *info.thumbnailFileName);
        }
        return add(ClipKind::image, {}, {}, info, copiedAt, std::move(app), {}, id);
    }

    // A picture drawn by the caller, with the words read in it.
    ClipItem& picture(const QImage& picture, Date copiedAt, std::optional<std::string> app,
                      std::optional<std::string> recognizedText) {
        const UUID id = UUID::random();
        ImageInfo info;
        // Unlike image(), this records the true dimensions and byte count, and both files hold the
        // picture at full size.
        info.width = picture.width();
        info.height = picture.height();
        info.fileName = id.string() + ".png";
        const std::vector<std::uint8_t> bytes = png(picture);
        info.byteCount = static_cast<std::int64_t>(bytes.size());
        store_.writeBlob(bytes, info.fileName);
        info.thumbnailFileName = id.string() + "-preview.png";
        store_.writeBlob(bytes, *info.thumbnailFileName);
        ClipItem& item = add(ClipKind::image, {}, {}, info, copiedAt, std::move(app), {}, id);
        // add() has no parameter for the words, so they are set on the stored entry through the
        // reference it returned.
        item.recognizedText = std::move(recognizedText);
        return item;
    }

    // Writes the history; the newest entry first, as the history keeps it.
    void write() {
        // Stable, so entries with the same time keep the order in which they were added.
        std::stable_sort(items_.begin(), items_.end(),
                         [](const ClipItem& a, const ClipItem& b) { return a.copiedAt > b.copiedAt; });
        store_.saveHistory(History(items_));
    }
    // Gives a text entry HTML side data, as a copy from a browser has.
    void withHTML(ClipItem& item, std::string_view html) {
        // Replaces any list of rich types the entry had. The file is written straight away, but
        // this list is saved with the history, so call this before write().
        item.richTypes = {std::string(RichType::html)};
        store_.writeBlob(html, *RichType::fileName(item.id, RichType::html));
    }
    // Gives direct access for changes the adding methods do not offer; make them before write() to
    // have them saved.
    std::vector<ClipItem>& items() { return items_; }

private:
    ClipItem& add(ClipKind kind, std::string text, std::vector<std::string> paths, std::optional<ImageInfo> image,
                  Date copiedAt, std::optional<std::string> app, std::optional<std::string> bundle,
                  std::optional<UUID> id = {}) {
        // The hash is taken before the text and paths are moved into the entry; afterwards they
        // would be empty or unspecified.
        std::string hash;
        switch (kind) {
        case ClipKind::text:
        case ClipKind::link: hash = ContentHash::text(text); break;
        case ClipKind::file: hash = ContentHash::files(paths); break;
        // Pictures are hashed by position instead of by pixels, so equal drawings still differ
        // while entries are only added: as third entry a picture hashes "picture 2". The first
        // character is then overwritten with i.
        case ClipKind::image: hash = ContentHash::text("picture " + std::to_string(items_.size())); hash[0] = 'i'; break;
        }
        // A given id is kept, since picture files are already named after it; the others get a
        // random one. Both time arguments receive copiedAt.
        items_.push_back(ClipItem::make(id.value_or(UUID::random()), kind, std::move(text), std::move(paths),
                                        std::move(image), {}, std::move(bundle), std::move(app), copiedAt, copiedAt,
                                        false, std::move(hash)));
        return items_.back();
    }

    Store store_;
    std::vector<ClipItem> items_;
    // Counts the pictures drawn by image() and serves as their seed; picture() leaves it alone.
    int pictures_ = 0;
};

// A data folder and a model over it, with a fixed clock.
struct Fixture {
    // Has to stay the first member: the store's path is taken from it, and members are destroyed
    // in reverse, so the folder is removed after the model and the store are gone.
    QTemporaryDir directory;
    Store store{std::filesystem::path(directory.path().toStdString())};
    // The model asks for the time through a callback, so changing this after load() moves its
    // clock.
    Date time = referenceTime();
    std::unique_ptr<AppModel> model;
    bool trusted = true;
    // Every write of the model to the clipboard, last one last.
    std::vector<std::vector<platform::PasteboardItem>> clipboardWrites;

    // In the Linux program's words unless told otherwise.
    void load(AppLanguage language = AppLanguage::en, AppSettings settings = {},
              Platform wording = Platform::linuxDesktop,
              AppModel::HistoryLoading loading = AppModel::HistoryLoading::atOnce) {
        // The settings are not passed to the model but reach it through the store, so they have to
        // be saved before it is made.
        store.save(settings);
        AppModel::Services services;
        // The callbacks hold this fixture's address, so it must not be moved once load() has run.
        // They read the fields at each call, so a test can switch `trusted` midway.
        services.accessibilityTrusted = [this] { return trusted; };
        services.writeClipboard = [this](const std::vector<platform::PasteboardItem>& items) {
            clipboardWrites.push_back(items);
        };
        // On a second load() the new model is built before the old one is destroyed, so for a
        // moment both use the same folder.
        model = std::make_unique<AppModel>(store, Strings{language, wording}, [this] { return time; }, false,
                                           std::move(services), loading);
    }
};

// A realistic desk's worth of copies: texts of every length, links, files, pictures.
inline void desk(Builder& history, Date now, const std::string& missingFile, const std::string& home) {
    // Adds twelve entries, newest first, from 2 minutes to 6 days old; the caller still has to
    // call write(). All times hang on `now`, so a fixed clock gives the same ages on every run.
    history.text("Meeting moved to Thursday 10:00, room 4.12. Bring the quarterly figures.", now - 2min,
                 "Thunderbird", "org.mozilla.Thunderbird");
    history.link("https://docs.vellumor.app/guide/getting-started#shortcuts", now - 9min, "Firefox", "firefox-esr");
    history.image(1920, 1080, now - 25min, "GNU Image Manipulation Program");
    history.files({home + "/Documents/Quarterly report.pdf", home + "/Documents/Figures.ods", missingFile},
                  now - 50min, "Files");
    history.text("git rebase -i HEAD~3", now - 3h, "Terminal");
    history.text("Dear Ms. Jansen,\n\nThank you for your letter of 12 March. We have looked into the matter you "
                 "raised and found that the invoice was sent to the wrong address.\n\nKind regards,\nPeter",
                 now - 5h, "LibreOffice Writer");
    // With `now` at 14:30, the entry before this is from 9:30 the same day and this one from 12:30
    // the day before, so the list crosses midnight here.
    history.link("https://en.wikipedia.org/wiki/Clipboard_(computing)", now - 26h, "Firefox", "firefox-esr");
    // No app is named here or in the last entry, which covers copies of unknown origin.
    history.files({home + "/Pictures/holiday.jpg"}, now - 28h);
    history.text("+31 20 123 4567", now - 30h, "Contacts");
    history.text("SELECT id, name FROM customers WHERE country = 'NL' ORDER BY name;", now - 3 * 24h, "DBeaver");
    history.image(800, 600, now - 4 * 24h, "Screenshot");
    history.text("The quick brown fox jumps over the lazy dog.", now - 6 * 24h);
}

}  // namespace vellumor::sample
