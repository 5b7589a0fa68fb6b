// Draws the panel with a realistic history into PNG files, for looking at it:
//   panel_pictures OUTPUT_FOLDER   (on the offscreen platform; LANGUAGE picks the texts)
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QPainter>
#include <cstdio>

#include "SampleHistory.h"
#include "app/panel/PanelView.h"
#include "app/panel/Toast.h"
#include "app/shared/ThumbnailCache.h"

using namespace vellumor;
using namespace std::chrono_literals;

namespace {

// Renders the view straight into an image, so no window has to be grabbed. The picture is twice
// the logical size with a 20 point margin on each side: a 720 by 460 panel gives 1520 by 1000
// pixels. An existing file of the same name is overwritten.
void save(PanelView& view, const QString& folder, const QString& name) {
    // The first pass runs pending layout and rebuild work, the wait lets thumbnail loads finish,
    // and the second pass handles what those loads posted back. Without this order a picture could
    // be drawn before its thumbnail is there.
    QCoreApplication::processEvents();
    ThumbnailCache::shared().waitForLoads();
    QCoreApplication::processEvents();
    QImage image(QSize(PanelView::width + 40, PanelView::height + 40) * 2, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is made, so the painter works in logical units and the offset of 20
    // below becomes 40 pixels.
    image.setDevicePixelRatio(2);
    // A new QImage holds undefined pixels. DrawChildren leaves out the view's window background,
    // so this colour shows wherever nothing is painted.
    image.fill(QColor(96, 110, 128));
    QPainter painter(&image);
    view.render(&painter, QPoint(20, 20), QRegion(), QWidget::DrawChildren);
    painter.end();
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    image.save(path);
    std::printf("%s\n", path.toUtf8().constData());
}

// Counts down skip on rows of the wanted kind alone, because && stops before the decrement on
// other rows. With skip 1 the first match lowers it to 0 and the second is selected. Without a
// match the selection stays as it was.
void selectKind(AppModel& model, ClipKind kind, int skip = 0) {
    for (std::size_t row = 0; row < model.resultCount(); ++row)
        if (model.result(row).kind == kind && skip-- == 0) return model.select(model.result(row).id);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform name while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A home folder with some of the copied files still in place.
    QTemporaryDir homeFolder;
    // Set before QDir::homePath() is read below, so the sample paths under the home folder lead
    // into the scratch folder.
    qputenv("HOME", homeFolder.path().toLocal8Bit());
    QApplication app(argc, argv);
    for (const char* file : {"Documents/Quarterly report.pdf", "Documents/Figures.ods", "Pictures/holiday.jpg"}) {
        const QString path = homeFolder.path() + u'/' + QString::fromUtf8(file);
        QDir().mkpath(QFileInfo(path).path());
        // Opening for writing creates an empty file, but not its folders, hence mkpath first. The
        // temporary QFile closes it at the end of the statement.
        QFile(path).open(QIODevice::WriteOnly);
    }
    // Checked after QApplication is made, since that removes the options Qt knows from argc and
    // argv.
    if (argc < 2) {
        std::fputs("usage: panel_pictures OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const AppLanguage language = currentAppLanguage();
    const QString prefix = QString::fromUtf8(rawValue(language).data()) + u'-';

    sample::Fixture fixture;
    const std::string home = QDir::homePath().toStdString();
    {
        sample::Builder history(fixture.store);
        sample::desk(history, fixture.time, "/tmp/vellumor-gone/Old notes.txt", home);
        history.picture(sample::saveDialog(520, 220), fixture.time - 14min, "LibreOffice Calc", sample::saveDialogText);
        // 400 lines of at least 53 bytes make more than 21,000 bytes, well over the 5,000 that the
        // selection loop further down looks for.
        std::string longText;
        for (int i = 0; i < 400; ++i)
            longText += "Line " + std::to_string(i + 1) + " of a long log: the service answered in " +
                        std::to_string(10 + i % 37) + " ms.\n";
        history.text(longText, fixture.time - std::chrono::hours(40), "Terminal");
        // Both pins are set on the builder's own items, so they must come before write() to reach
        // the store that the fixture loads.
        history.items().back().isPinned = true;
        history.items()[2].isPinned = true;
        history.write();
    }
    fixture.load(language);
    AppModel& model = *fixture.model;
    model.preparePanel();
    PanelView view(model, {}, {});
    view.show();

    save(view, folder, prefix + QStringLiteral("text"));
    selectKind(model, ClipKind::link);
    save(view, folder, prefix + QStringLiteral("link"));
    selectKind(model, ClipKind::image);
    save(view, folder, prefix + QStringLiteral("image-with-text"));
    selectKind(model, ClipKind::image, 1);
    save(view, folder, prefix + QStringLiteral("image"));
    selectKind(model, ClipKind::file);
    save(view, folder, prefix + QStringLiteral("files-missing"));
    // The loop does not stop at a match: with several long texts the last one would stay selected.
    for (std::size_t row = 0; row < model.resultCount(); ++row)
        if (model.result(row).text.size() > 5000) model.select(model.result(row).id);
    save(view, folder, prefix + QStringLiteral("long-text"));

    model.setPaused(true);
    model.setBanner(model.strings().format(S::errSave, {"No space left on device"}));
    fixture.trusted = false;
    model.preparePanel();
    model.moveSelection(1);
    save(view, folder, prefix + QStringLiteral("paused-banner-untrusted"));
    // Clears both bars for the search pictures. fixture.trusted is left false for the rest of this
    // fixture.
    model.setPaused(false);
    model.dismissBanner();

    model.setQuery("changes");
    save(view, folder, prefix + QStringLiteral("search-text-in-picture"));
    model.setFilter(ClipFilter::images);
    model.setQuery("quarterly save");
    save(view, folder, prefix + QStringLiteral("search-images-by-text"));
    // Back to the full list, so that the next picture is empty because of its query and not
    // because of the filter.
    model.setFilter(ClipFilter::all);

    model.setQuery("zzzz");
    save(view, folder, prefix + QStringLiteral("no-results"));
    model.setQuery("");
    model.setFilter(ClipFilter::files);
    save(view, folder, prefix + QStringLiteral("filter-files"));

    // What a web page can copy: markup, a style sheet that names a file, direction
    // controls and a very long line, each shown as written.
    sample::Fixture hostile;
    {
        sample::Builder history(hostile.store);
        // The entries are one minute apart, newest first, which gives the numbered pictures below
        // the same order as this list.
        const Date now = hostile.time;
        history.text("<style>p{background-image:url(/tmp/vellumor-gone/f)}</style><p>y <img src=\"/tmp/x.png\">",
                     now - 1min, "<b>Browser</b>");
        // U+202E makes the text after it run right to left, so if obeyed this name would read as
        // awesome.exe.
        history.link("mailto:x<b>bold</b>", now - 2min, "\u202Eexe.emosewa");
        history.link("https://www." + std::string(9988, 'w'), now - 3min, "שלום");
        history.text(std::string(10000, 'W'), now - 4min, std::string(10000, 'A'));
        // The closing tag has a backslash because a slash would split the name into two path
        // parts. The second name has 254 bytes, just within the usual limit of 255.
        history.files({home + "/<i>notes<\\i>\u202Etxt.exe", home + "/" + std::string(250, 'n') + ".txt"}, now - 5min,
                      "<b>Files</b>");
        QImage shot(320, 120, QImage::Format_RGB32);
        shot.fill(QColor(240, 240, 240));
        history.picture(shot, now - 6min, "<i>Viewer</i>", "<b>bold</b> <a href=\"file:///etc\">link</a> &amp; \u202Egnp.exe");
        history.write();
    }
    hostile.load(language);
    hostile.model->preparePanel();
    PanelView hostileView(*hostile.model, {}, {});
    hostileView.show();
    for (std::size_t row = 0; row < hostile.model->resultCount(); ++row) {
        hostile.model->select(hostile.model->result(row).id);
        save(hostileView, folder, prefix + QStringLiteral("hostile-%1").arg(row + 1));
    }
    hostile.model->setQuery("<b>" + std::string(300, 'q') + "</b>");
    save(hostileView, folder, prefix + QStringLiteral("hostile-search"));

    // Nothing is written to this store before loading, which gives the panel of a first start.
    sample::Fixture empty;
    empty.load(language);
    empty.model->preparePanel();
    PanelView emptyView(*empty.model, {}, {});
    emptyView.show();
    save(emptyView, folder, prefix + QStringLiteral("empty"));

    // The notice, at its own width and as a window system that widens it would show it.
    Toast::show(QString::fromStdString(model.strings().format(S::queueProgress, {1, 3})));
    Toast& toast = Toast::instance();
    // Both widths are worked out before the loop starts, so the second is the notice's own width
    // plus 80, whatever the first resize did.
    for (int width : {toast.width(), toast.width() + 80}) {
        toast.resize(width, toast.height());
        QCoreApplication::processEvents();
        const QString path = folder + u'/' + prefix + QStringLiteral("toast-%1.png").arg(width);
        toast.grab().save(path);
        std::printf("%s\n", path.toUtf8().constData());
    }
    return 0;
}
