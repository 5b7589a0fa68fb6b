/*
 * Turns a symbol's name into a picture in one colour. The name is looked up in the table, its
 * shape comes from the icon theme or else from the row's SVG, and the colour is then laid over it,
 * so only the shape's opacity matters. paint() and icon() both go through pixmap(), which keeps
 * the uncoloured shapes in a static hash, so asking again for the same name and pixel size skips
 * the theme and the SVG. The shared hash and QPixmap tie these drawing calls to the GUI thread.
 */
#include "app/shared/Symbols.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace vellumor::Symbols {

namespace {

// Joins adjacent string literals at compile time, so `body` must itself be a literal. The
// attributes set here are defaults: an element inside can override them, as the solid shapes do
// with their own fill.
#define SVG(body) \
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16' fill='none' stroke='#000' " \
    "stroke-width='1.5' stroke-linecap='round' stroke-linejoin='round'>" body "</svg>"

// The views in each row point at string literals, which live as long as the program. find() takes
// the first match, so a second row with the same name would never be reached.
const std::vector<Symbol> table{
    {"magnifyingglass", "edit-find-symbolic", SVG("<circle cx='6.75' cy='6.75' r='4.75'/><path d='M10.3 10.3 14.5 14.5'/>")},
    {"pin", "view-pin-symbolic",
     SVG("<path d='M5.5 1.75h5M6.5 1.75v4.5L4 9.25h8L9.5 6.25v-4.5M8 9.25v5'/>")},
    {"pin.fill", "",
     SVG("<path fill='#000' d='M5.5 1.75h5M6.5 1.75v4.5L4 9.25h8L9.5 6.25v-4.5z'/><path d='M8 9.25v5'/>")},
    {"doc.on.clipboard", "edit-paste-symbolic",
     SVG("<rect x='2.75' y='2.75' width='8.5' height='11' rx='1.75'/><path d='M5.25 1.5h3.5v2.25h-3.5z'/>"
         "<path d='M11.25 5.25h.5a1.75 1.75 0 0 1 1.75 1.75v6.25'/><path d='M5 7.5h4M5 10.25h2.5'/>")},
    {"doc.on.doc", "edit-copy-symbolic",
     SVG("<rect x='5.25' y='5.25' width='9' height='9' rx='1.75'/>"
         "<path d='M10.75 5.25v-1.5a2 2 0 0 0-2-2h-5a2 2 0 0 0-2 2v5a2 2 0 0 0 2 2h1.5'/>")},
    {"text.alignleft", "format-justify-left-symbolic",
     SVG("<path d='M2 3.5h12M2 6.5h8M2 9.5h12M2 12.5h7'/>")},
    {"link", "insert-link-symbolic",
     SVG("<path d='M7 9a3 3 0 0 0 4.24 0l2.12-2.12a3 3 0 0 0-4.24-4.24L8 3.76'/>"
         "<path d='M9 7a3 3 0 0 0-4.24 0L2.64 9.12a3 3 0 0 0 4.24 4.24L8 12.24'/>")},
    {"photo", "image-x-generic-symbolic",
     SVG("<rect x='1.75' y='2.75' width='12.5' height='10.5' rx='2'/><circle cx='5.5' cy='6.25' r='1.25'/>"
         "<path d='M2 11.5 6 8l3 2.5 2-1.5 3 2.5'/>")},
    {"doc", "text-x-generic-symbolic",
     SVG("<path d='M4.25 1.75h5L12.75 5.25v8a1 1 0 0 1-1 1h-7.5a1 1 0 0 1-1-1v-10.5a1 1 0 0 1 1-1z'/>"
         "<path d='M9 1.75v3.75h3.75'/>")},
    {"folder", "folder",
     SVG("<path d='M1.75 4a1.25 1.25 0 0 1 1.25-1.25h3.25l1.5 1.75h5.25a1.25 1.25 0 0 1 1.25 1.25v6.75"
         "a1.25 1.25 0 0 1-1.25 1.25h-10a1.25 1.25 0 0 1-1.25-1.25z'/>")},
    {"exclamationmark.triangle", "dialog-warning-symbolic",
     SVG("<path d='M8 2 14.5 13.5h-13z'/><path d='M8 6.5v3.25'/><circle cx='8' cy='11.6' r='.4' fill='#000'/>")},
    {"xmark", "window-close-symbolic", SVG("<path d='M3.5 3.5l9 9M12.5 3.5l-9 9'/>")},
    {"pause.circle", "media-playback-pause-symbolic",
     SVG("<circle cx='8' cy='8' r='6.25'/><path d='M6.5 5.5v5M9.5 5.5v5'/>")},
    {"hand.raised", "",
     SVG("<path d='M5.25 9V4.25a1 1 0 0 1 2 0V8M7.25 8V2.75a1 1 0 0 1 2 0V8M9.25 8V3.5a1 1 0 0 1 2 0V9"
         "M11.25 9V5.75a1 1 0 0 1 2 0v4.5a4.75 4.75 0 0 1-4.75 4.75h-.25a4.5 4.5 0 0 1-3.9-2.25L2.6 9.9"
         "a1 1 0 0 1 1.7-1.05L5.25 10.25'/>")},
    {"gearshape", "emblem-system-symbolic",
     SVG("<circle cx='8' cy='8' r='2.25'/><path d='M8 1.5v2M8 12.5v2M1.5 8h2M12.5 8h2M3.4 3.4l1.4 1.4"
         "M11.2 11.2l1.4 1.4M3.4 12.6l1.4-1.4M11.2 4.8l1.4-1.4'/><circle cx='8' cy='8' r='4.5'/>")},
    {"arrow.up.forward.square", "",
     SVG("<rect x='2' y='2' width='12' height='12' rx='2.5'/><path d='M6.25 9.75 10 6M6.75 6H10v3.25'/>")},
    {"clock.arrow.circlepath", "document-open-recent-symbolic",
     SVG("<path d='M2.5 8a5.5 5.5 0 1 0 1.6-3.9'/><path d='M4.1 1.9v2.2h2.2'/><path d='M8 5v3.25l2 1.25'/>")},
    {"info.circle", "help-about-symbolic",
     SVG("<circle cx='8' cy='8' r='6.25'/><path d='M8 7.25v4'/><circle cx='8' cy='4.9' r='.4' fill='#000'/>")},
    {"checkmark.circle.fill", "",
     SVG("<path fill='#000' stroke='none' fill-rule='evenodd' d='M8 1.5a6.5 6.5 0 1 1 0 13a6.5 6.5 0 1 1 0-13z"
         "M4.6 8.2 5.7 7.1 7.1 8.5 10.3 5.3 11.4 6.4 7.1 10.7z'/>")},
    {"lock.shield", "",
     SVG("<path d='M8 1.5 13.25 3.5v4c0 3.25-2.25 5.75-5.25 7-3-1.25-5.25-3.75-5.25-7v-4z'/>"
         "<rect x='5.75' y='7.5' width='4.5' height='3.5' rx='.75'/><path d='M6.75 7.5v-1a1.25 1.25 0 0 1 2.5 0v1'/>")},
    {"eye.slash", "view-conceal-symbolic",
     SVG("<path d='M1.5 8s2.5-4.5 6.5-4.5S14.5 8 14.5 8s-2.5 4.5-6.5 4.5S1.5 8 1.5 8z'/>"
         "<circle cx='8' cy='8' r='2'/><path d='M2.5 2.5l11 11'/>")},
    {"plus", "list-add-symbolic", SVG("<path d='M8 2.75v10.5M2.75 8h10.5'/>")},
    {"app.dashed", "",
     SVG("<rect x='1.75' y='1.75' width='12.5' height='12.5' rx='3' stroke-width='1.25' stroke-dasharray='2.2 1.6'/>")},
};

#undef SVG

// Null for an unknown name. The pointer stays valid because the table is const and never grows.
const Symbol* find(std::string_view name) {
    const auto found = std::find_if(table.begin(), table.end(), [&](const Symbol& s) { return s.name == name; });
    return found == table.end() ? nullptr : &*found;
}

// A null icon means "use our own drawing": it comes back when the row names no theme icon or the
// theme has none to offer.
QIcon themeIcon(const Symbol& symbol) {
    if (symbol.themeName.empty()) return {};
    return QIcon::fromTheme(QString::fromUtf8(symbol.themeName.data(), static_cast<qsizetype>(symbol.themeName.size())));
}

// The shape in black at the pixel size, from the theme or our own drawing.
QImage shape(const Symbol& symbol, int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; whatever the drawing does not cover must be
    // transparent, or the tint would fill it too.
    image.fill(Qt::transparent);
    const QIcon fromTheme = themeIcon(symbol);
    QPainter painter(&image);
    if (!fromTheme.isNull()) {
        fromTheme.paint(&painter, QRect(0, 0, pixels, pixels));
    } else {
        QSvgRenderer renderer(QByteArray(symbol.svg.data(), static_cast<qsizetype>(symbol.svg.size())));
        // The 16-unit view box is stretched over the whole image, so at 32 pixels each unit covers
        // two.
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    return image;
}

}  // namespace

const std::vector<Symbol>& all() { return table; }
bool exists(std::string_view name) { return find(name) != nullptr; }

bool fromTheme(std::string_view name) {
    const Symbol* symbol = find(name);
    // Asks the theme afresh instead of looking at the cached shapes; an unknown name gives false
    // as well.
    return symbol && !themeIcon(*symbol).isNull();
}

QPixmap pixmap(std::string_view name, double size, const QColor& color, double devicePixelRatio) {
    // Rounded up so that a fractional scale loses no detail: 15 at 1.25 is 18.75 and becomes 19
    // pixels. The minimum of 1 avoids a null image when the size is zero.
    const int pixels = std::max(1, static_cast<int>(std::ceil(size * devicePixelRatio)));
    const Symbol* symbol = find(name);
    if (!symbol) {
        QPixmap empty(pixels, pixels);
        empty.fill(Qt::transparent);
        empty.setDevicePixelRatio(devicePixelRatio);
        return empty;
    }
    // Shapes are cached per name and size; the colour is applied to a copy.
    static QHash<QString, QImage> shapes;
    // The ratio is already part of the pixel count, so size 16 at ratio 2 and size 32 at ratio 1
    // share the entry "pin:32".
    const QString key = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + u':' +
                        QString::number(pixels);
    auto cached = shapes.find(key);
    if (cached == shapes.end()) cached = shapes.insert(key, shape(*symbol, pixels));
    // QImage shares its pixels until one copy is written to; painting on this one detaches it and
    // leaves the cached shape black.
    QImage tinted = *cached;
    QPainter painter(&tinted);
    // SourceIn replaces the colour and multiplies the opacities: an edge pixel of opacity 0.5
    // under a colour of alpha 0.5 ends at 0.25.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), color);
    painter.end();
    QPixmap result = QPixmap::fromImage(tinted);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

void paint(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color) {
    const double side = std::min(rect.width(), rect.height());
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap image = pixmap(name, side, color, ratio);
    // The largest centred square: a 20 × 16 rectangle at the origin gives side 16, starting at x =
    // 2.
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source rectangle is in the pixmap's real pixels, as QPixmap::size() reports them, so the
    // whole image is drawn at any ratio.
    painter.drawPixmap(target, image, QRectF(QPointF(0, 0), QSizeF(image.size())));
    painter.restore();
}

QIcon icon(std::string_view name, const QColor& color, double size) {
    QIcon result;
    // Size 16 yields 16 and 32 pixels, so Qt can pick the one that suits the screen's scale.
    for (double ratio : {1.0, 2.0}) result.addPixmap(pixmap(name, size, color, ratio));
    return result;
}

}  // namespace vellumor::Symbols
