/*
 * Builds a fixed, bilingual clipboard history in a scratch folder. The constructor saves the
 * settings, then feeds each entry of a static table to a history engine as a snapshot with a time
 * counted back from one fixed moment, pins the marked entries and saves. Entries that are files
 * get a real file on disk, and the image entry gets a landscape painted and encoded here. The
 * table's order matters, because the two featured ids are picked from it by position.
 */
#include "app/screenshots/SampleData.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "app/platform/PasteboardTypes.h"
#include "core/HistoryEngine.h"
#include "core/ImageProcessing.h"

namespace vellumor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// 3 December 2026, 14:47 on the local clock.
Date sampleNow() {
    // The year counts from 1900 and the month from 0, so 11 is December. With tm_isdst at -1,
    // mktime works out itself whether summer time applies; a fixed value could shift the hour in
    // some time zones.
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 3;
    local.tm_hour = 14;
    local.tm_min = 47;
    local.tm_isdst = -1;
    return system_clock::from_time_t(std::mktime(&local));
}

// Only pointers to string literals are held, so there is nothing to release.
struct Source {
    const char* bundleID;
    const char* nameEN;
    const char* nameNL;
};

// The desktop's own applications standing in for the ones people copy from.
const Source chat{"org.gnome.Fractal", "Fractal", "Fractal"};
const Source contacts{"org.gnome.Contacts", "Contacts", "Contacten"};
const Source notes{"org.gnome.Notes", "Notes", "Notities"};
const Source browser{"firefox-esr", "Firefox ESR", "Firefox ESR"};
const Source terminal{"org.gnome.Terminal", "Terminal", "Terminal"};
const Source files{"org.gnome.Nautilus", "Files", "Bestanden"};
const Source viewer{"org.gnome.eog", "Image Viewer", "Afbeeldingen"};
const Source writer{"libreoffice-writer", "LibreOffice Writer", "LibreOffice Writer"};
const Source mail{"thunderbird", "Thunderbird", "Thunderbird"};

enum class Content { text, file, image };

// One table row. The source is held by reference, so it must outlive the table; the constants
// above do.
struct Copy {
    Content content;
    const Source& source;
    // Counted back from sampleNow: 1560 is 26 hours, which lands at 12:47 on 2 December.
    int ageMinutes;
    const char* english;  // the text, or the file's name
    const char* dutch;
    bool pinned;
};

// Rows run from the oldest copy to the newest, and the constructor records them in that order.
// Inserting or moving a row shifts the positions 8 and 11 that the constructor uses for the
// featured entries.
const std::vector<Copy>& copies() {
    static const std::vector<Copy> list{
        {Content::text, chat, 1560, "Sounds good, see you at 7 at the station!",
         "Klinkt goed, tot 7 uur bij het station!", false},
        {Content::text, contacts, 1380, "Marta de Vries\nKeizersgracht 123, 1015 CJ Amsterdam",
         "Marta de Vries\nKeizersgracht 123, 1015 CJ Amsterdam", true},
        {Content::text, notes, 1200, "NL91 ABNA 0417 1643 00", "NL91 ABNA 0417 1643 00", true},
        {Content::text, browser, 190, "https://www.openstreetmap.org/search?query=Rijksmuseum%20Amsterdam",
         "https://www.openstreetmap.org/search?query=Rijksmuseum%20Amsterdam", false},
        {Content::text, terminal, 150, "git commit -am \"Fix the date picker on narrow screens\"",
         "git commit -am \"Datumkiezer op smalle schermen gerepareerd\"", false},
        {Content::file, files, 95, "Budget 2027.ods", "Begroting 2027.ods", false},
        {Content::text, notes, 70,
         "Meeting notes, 3 December\n- Launch moves to 14 January\n- Marta prepares the press kit\n- Next check-in Friday",
         "Notulen, 3 december\n- Lancering schuift naar 14 januari\n- Marta maakt de perskit\n- Volgend overleg vrijdag",
         false},
        {Content::text, browser, 41, "https://vellumor.app", "https://vellumor.app", false},
        {Content::image, viewer, 28, "", "", false},
        {Content::file, files, 17, "Quote Studio Noord.pdf", "Offerte Studio Noord.pdf", false},
        {Content::text, writer, 9, "Open Monday to Friday, 9:00–17:30. Closed on public holidays.",
         "Open van maandag tot en met vrijdag, 9.00–17.30 uur. Gesloten op feestdagen.", true},
        {Content::text, mail, 2,
         "Hi Marta,\n\nThanks for sending the quote so quickly. We would like to go ahead with the second option, "
         "with delivery in the week of 14 January.\n\nCould you send the final contract by Friday?\n\nBest regards,\nJoris",
         "Hoi Marta,\n\nDank je voor de snelle offerte. We kiezen graag voor de tweede optie, met levering in de week "
         "van 14 januari.\n\nKun je het definitieve contract voor vrijdag sturen?\n\nMet vriendelijke groet,\nJoris",
         false},
    };
    return list;
}

}  // namespace

// The store lives inside the scratch folder, and the same settings object that is saved to it is
// later passed to each record call, so the stored settings and those used for capturing agree.
SampleData::SampleData(AppLanguage language, Platform wording, const fs::path& scratch)
    : now(sampleNow()), store(scratch / "data") {
    const bool dutch = language == AppLanguage::nl;
    AppSettings settings;
    settings.hotkey = Hotkey::defaultHotkey();
    settings.retention = Retention::month;
    settings.panelPosition = PanelPosition::pointer;
    settings.excludedApps = PasswordManagers::defaults(wording);
    settings.isPaused = false;
    settings.hasSeenWelcome = true;
    store.save(settings);

    const fs::path documents = scratch / (dutch ? "Documenten" : "Documents");
    fs::create_directories(documents);

    HistoryEngine engine(store);
    // Holds one slot for each table row, empty when the row was not added, so that positions here
    // and in copies() stay the same.
    std::vector<std::optional<UUID>> added;
    for (const Copy& copy : copies()) {
        ClipboardSnapshot snapshot;
        snapshot.sourceBundleID = copy.source.bundleID;
        snapshot.sourceAppName = dutch ? copy.source.nameNL : copy.source.nameEN;
        const char* content = dutch ? copy.dutch : copy.english;
        switch (copy.content) {
        case Content::text:
            snapshot.types = {platform::PasteboardTypes::string};
            snapshot.string = content;
            break;
        case Content::file: {
            const fs::path file = documents / content;
            // Opening the stream creates an empty file and the temporary closes it at once. The
            // file is made before its URL goes into the snapshot, so the URL refers to something
            // that exists.
            if (!std::ofstream(file)) throw std::runtime_error("cannot write " + file.string());
            snapshot.types = {platform::PasteboardTypes::fileURL};
            snapshot.fileURLs = {FileURL::fromPath(file.string())};
            break;
        }
        case Content::image:
            snapshot.types = {platform::PasteboardTypes::png};
            // The row's text is empty for an image and is not used.
            snapshot.imageData = sampleImage();
            break;
        }
        // The age is taken from the fixed moment and not from the system clock, so the mail of 2
        // minutes ago is stamped 14:45 on every run.
        const CaptureResult result = engine.record(snapshot, settings, now - minutes{copy.ageMinutes});
        added.push_back(result.kind() == CaptureResult::Case::added ? result.itemID() : std::nullopt);
    }
    for (std::size_t i = 0; i < copies().size(); ++i)
        if (copies()[i].pinned && added[i]) engine.setPinned(true, *added[i]);
    // Saving comes after pinning, so the pins are part of what is saved.
    engine.save();
    // Position 11 is the mail text and position 8 the image. If a row was not added, a fresh
    // random id stands in, which belongs to none of the entries.
    featuredText = added[11].value_or(UUID::random());
    featuredImage = added[8].value_or(UUID::random());
}

// Paints from back to front, each layer covering the one before: sky, sun, water, then three
// dunes. Throws when the result cannot be encoded.
std::vector<std::uint8_t> SampleData::sampleImage() {
    constexpr int width = 1600, height = 1000;
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn as described with y upwards from the bottom edge.
    painter.translate(0, height);
    // Together with the translation this maps y to 1000 - y, so the sun's span from 430 to 620
    // fills rows 380 to 570 from the top. Scaling before translating would put everything above
    // the image.
    painter.scale(1, -1);

    // The gradient runs upwards from the horizon at 380 to the top at 1000; the stop at 0.45
    // therefore lies at y 659.
    QLinearGradient sky(0, 380, 0, 1000);
    sky.setColorAt(0, QColor(0xF6C9A8));
    sky.setColorAt(0.45, QColor(0xC7B8F0));
    sky.setColorAt(1, QColor(0x6E7FD6));
    painter.fillRect(QRectF(0, 380, width, 620), sky);

    // Without this the sun and the dunes, which are drawn as shapes, would get an outline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFFE6B0));
    painter.drawEllipse(QRectF(1040, 430, 190, 190));

    QLinearGradient water(0, 400, 0, 0);
    water.setColorAt(0, QColor(0x5B6FC4));
    water.setColorAt(1, QColor(0x2E3A78));
    // The water reaches 20 units above the sky's lower edge and is painted over it, so no gap can
    // show between them.
    painter.fillRect(QRectF(0, 0, width, 400), water);

    // The crest is the base plus two sine waves, the second at 0.4 of the amplitude, so it stays
    // within 1.4 amplitudes of the base: for 260 and 34, between about 212 and 308.
    struct Dune {
        double base, amplitude, phase;
        QRgb colour;
    };
    for (const Dune& dune : {Dune{260, 34, 0.6, 0xC9A27A}, Dune{170, 28, 2.1, 0xA9825E}, Dune{80, 22, 4, 0x7E5F45}}) {
        QPainterPath path(QPointF(0, 0));
        // 1600 is a multiple of 8, so the last point falls exactly on the right edge. The path
        // then drops to the bottom corner and closes along the lower edge. For the first dune the
        // crest starts at about 292.
        for (int x = 0; x <= width; x += 8)
            path.lineTo(x, dune.base + dune.amplitude * std::sin(x / 260.0 + dune.phase) +
                               0.4 * dune.amplitude * std::sin(x / 90.0 + 2 * dune.phase));
        path.lineTo(width, 0);
        path.closeSubpath();
        painter.setBrush(QColor(dune.colour));
        painter.drawPath(path);
    }
    painter.end();
    // The bitmap only refers to the image's memory, so the image must stay alive and unchanged
    // until encodePNG returns. The painter is ended before its pixels are read.
    const ImageProcessing::Bitmap bitmap{width, height, 4, image.bytesPerLine(),
                                         std::span<const std::uint8_t>(image.constBits(), image.sizeInBytes())};
    auto png = ImageProcessing::encodePNG(bitmap);
    if (!png) throw std::runtime_error("the sample picture cannot be encoded");
    return *png;
}

}  // namespace vellumor
