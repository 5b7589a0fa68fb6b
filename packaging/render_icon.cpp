// Renders the application's SVG icon as PNG files of the hicolor sizes:
// render_icon ICON.svg OUTPUT-FOLDER SIZE...  writes OUTPUT-FOLDER/SIZExSIZE.png
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    // Must come before the application object, whose constructor picks the platform plugin;
    // offscreen needs no display server.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // The program's own name counts too, so 4 means an icon, a folder and at least one size.
    if (arguments.size() < 4) {
        std::fputs("usage: render_icon ICON.svg OUTPUT-FOLDER SIZE...\n", stderr);
        return 2;
    }
    QSvgRenderer renderer(arguments[1]);
    if (!renderer.isValid()) return 1;
    QDir().mkpath(arguments[2]);
    for (const QString& size : arguments.mid(3)) {
        const int pixels = size.toInt();
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory, which would show through wherever the icon
        // doesn't paint.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        // One arg call fills both places: 48 gives 48x48.png.
        if (!image.save(QDir(arguments[2]).filePath(QString("%1x%1.png").arg(pixels)))) return 1;
    }
    return 0;
}
