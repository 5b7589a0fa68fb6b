/*
 * Paints the panel's small parts straight with QPainter; only the wrapping label builds on
 * QTextEdit, so that its text can be selected. In the painted widgets a setter stores its value
 * and asks for a repaint, and the paint event reads the stored state. The wrapping label keeps the
 * full text apart from the text on display: a new text, width or font cuts the full one again, and
 * its height is measured from a document laid out by the same wrap rule.
 */
#include "app/panel/PanelWidgets.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

#include "app/shared/Style.h"
#include "app/shared/Symbols.h"

namespace vellumor {

Divider::Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation) {
    if (orientation == Qt::Horizontal) setFixedHeight(1);
    else setFixedWidth(1);
    // Mouse events pass through to the widget below, so the line never swallows a click or a drag.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The separator colour, at opacity 0.6.
    painter.fillRect(rect(), Style::withAlpha(Style::primary(palette()), 0.15 * 0.6));
}

SymbolView::SymbolView(std::string_view name, double size, QColor color, QWidget* parent)
    : QWidget(parent), name_(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))), size_(size),
      color_(std::move(color)) {
    // Rounding up gives a fractional size whole pixels: 12.5 becomes a 13 by 13 widget, and the
    // symbol is then painted into that full square.
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setSymbol(std::string_view name) {
    name_ = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    update();
}

void SymbolView::setColor(const QColor& color) {
    color_ = color;
    update();
}

void SymbolView::setRotation(double degrees) {
    rotation_ = degrees;
    update();
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The centre is taken in floating point: a side of 11 turns around 5.5, where the integer
    // rectangle would give 5 and make a rotating symbol wobble.
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.rotate(rotation_);
    painter.translate(-centre);
    const QByteArray name = name_.toUtf8();
    Symbols::paint(painter, std::string_view(name.constData(), static_cast<std::size_t>(name.size())),
                   QRectF(rect()), color_);
}

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QWidget(parent), mode_(mode) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor& color) {
    color_ = color;
    update();
}

// The hint is the uncut text with 2 pixels to spare, so a label given its full hint is not elided
// over a rounding difference.
QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text_) + 2, metrics.height());
}

// A minimum width of zero lets a layout squeeze the label below its text, which is when the
// elision takes effect.
QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QFontMetrics(font()).height()); }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Without a colour set, the primary colour is read from the palette at each paint, so it
    // follows a palette change.
    painter.setPen(color_.isValid() ? color_ : Style::primary(palette()));
    const QString shown = QFontMetrics(font()).elidedText(text_, mode_, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

namespace {
// The widget, the line counter and the height measurement share this mode; if one differed, the
// counted lines would no longer match the lines on display.
QTextOption::WrapMode middleCutWrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
}  // namespace

MiddleCutLabel::MiddleCutLabel(int maxLines, QWidget* parent) : QTextEdit(parent), maxLines_(maxLines) {
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::ClickFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(middleCutWrap);
    // With no margin the text wraps at the widget's own width, which is the width that the cut is
    // computed for.
    document()->setDocumentMargin(0);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

int MiddleCutLabel::lineCount(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(middleCutWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line takes its characters only once it has a width, so the width must be set before
        // the next line is created.
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

QString MiddleCutLabel::cut(const QString& text, const QFont& font, int width, int maxLines) {
    // A width of zero or less leaves nothing to wrap to, so the text comes back whole.
    if (width <= 0 || lineCount(text, font, width) <= maxLines) return text;
    // The most characters that still fit, half from each end.
    qsizetype low = 0, high = text.size();
    while (low < high) {
        // Rounding up makes each step progress: with low 6 and high 7 it tries 7, while rounding
        // down would try 6 for ever. If 7 of 10 characters fit, it tries 5, 8, 6 and 7, and the
        // result is the first 4, the "…" and the last 3.
        const qsizetype keep = (low + high + 1) / 2;
        const QString candidate = text.left(keep - keep / 2) + u'…' + text.right(keep / 2);
        if (lineCount(candidate, font, width) <= maxLines) low = keep;
        else high = keep - 1;
    }
    return text.left(low - low / 2) + u'…' + text.right(low / 2);
}

void MiddleCutLabel::setTextAlignment(Qt::Alignment alignment) {
    // Starting from the current option keeps the wrap mode, which a fresh option would reset.
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(alignment);
    document()->setDefaultTextOption(option);
}

void MiddleCutLabel::setFullText(const QString& text) {
    full_ = text;
    // A width of -1 marks the remembered height as stale, since it belonged to the previous text.
    measured_ = {-1, 0};
    setAccessibleName(text);
    refresh();
    updateGeometry();
}

void MiddleCutLabel::refresh() {
    const int width = contentsRect().width() > 0 ? contentsRect().width() : 300;
    const QString shown = cut(full_, font(), width, maxLines_);
    // Setting the same text again would rebuild the document and drop the user's selection.
    if (shown != toPlainText()) setPlainText(shown);
}

int MiddleCutLabel::heightForWidth(int width) const {
    if (measured_.first == width) return measured_.second;
    // Laid out as the widget's own document lays it out.
    QTextDocument document;
    document.setDefaultFont(font());
    document.setDocumentMargin(0);
    QTextOption option;
    option.setWrapMode(middleCutWrap);
    document.setDefaultTextOption(option);
    document.setPlainText(cut(full_, font(), width, maxLines_));
    document.setTextWidth(width);
    // Even an empty text keeps the height of one line, and a fractional height is rounded up so
    // the last line is not clipped.
    const int height = std::max(QFontMetrics(font()).lineSpacing(), static_cast<int>(std::ceil(document.size().height())));
    measured_ = {width, height};
    return height;
}

QSize MiddleCutLabel::sizeHint() const {
    const int width = std::max(100, contentsRect().width());
    return QSize(width, heightForWidth(width));
}

QSize MiddleCutLabel::minimumSizeHint() const { return QSize(0, QFontMetrics(font()).lineSpacing()); }

void MiddleCutLabel::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // The cut depends on the width alone, so a change of height, such as one that follows a new
    // text, causes no further work.
    if (event->oldSize().width() != event->size().width()) refresh();
}

void MiddleCutLabel::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    if (event->type() != QEvent::FontChange) return;
    // Another font changes both where the text is cut and how high it is, so both are computed
    // again.
    measured_ = {-1, 0};
    refresh();
    updateGeometry();
}

TintedBar::TintedBar(QColor tint, QWidget* parent) : QWidget(parent), tint_(std::move(tint)) {}

void TintedBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tint_);
}

void setTextColor(QWidget* widget, const QColor& color) {
    // Labels, text fields and buttons read different palette roles; setting all three lets one
    // function serve each of them.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

}  // namespace vellumor
