#include "app/panel/PanelWidgets.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>
#include <cmath>

#include "app/shared/Style.h"
#include "app/shared/Symbols.h"

namespace vellumor {

Divider::Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation) {
    if (orientation == Qt::Horizontal) setFixedHeight(1);
    else setFixedWidth(1);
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

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text_) + 2, metrics.height());
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QFontMetrics(font()).height()); }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color_.isValid() ? color_ : Style::primary(palette()));
    const QString shown = QFontMetrics(font()).elidedText(text_, mode_, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

MiddleCutLabel::MiddleCutLabel(int maxLines, QWidget* parent) : QLabel(parent), maxLines_(maxLines) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

int MiddleCutLabel::lineCount(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

QString MiddleCutLabel::cut(const QString& text, const QFont& font, int width, int maxLines) {
    if (width <= 0 || lineCount(text, font, width) <= maxLines) return text;
    // The most characters that still fit, half from each end.
    qsizetype low = 0, high = text.size();
    while (low < high) {
        const qsizetype keep = (low + high + 1) / 2;
        const QString candidate = text.left(keep - keep / 2) + u'…' + text.right(keep / 2);
        if (lineCount(candidate, font, width) <= maxLines) low = keep;
        else high = keep - 1;
    }
    return text.left(low - low / 2) + u'…' + text.right(low / 2);
}

void MiddleCutLabel::setFullText(const QString& text) {
    full_ = text;
    setAccessibleName(text);
    refresh();
}

void MiddleCutLabel::refresh() {
    const int width = contentsRect().width() > 0 ? contentsRect().width() : 300;
    setText(cut(full_, font(), width, maxLines_));
}

int MiddleCutLabel::heightForWidth(int width) const {
    const QString shown = cut(full_, font(), width, maxLines_);
    return std::max(1, lineCount(shown, font(), width)) * QFontMetrics(font()).lineSpacing();
}

QSize MiddleCutLabel::sizeHint() const {
    const int width = std::max(100, contentsRect().width());
    return QSize(width, heightForWidth(width));
}

void MiddleCutLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (event->oldSize().width() != event->size().width()) refresh();
}

TintedBar::TintedBar(QColor tint, QWidget* parent) : QWidget(parent), tint_(std::move(tint)) {}

void TintedBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tint_);
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

}  // namespace vellumor
