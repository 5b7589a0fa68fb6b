/*
 * Turns a tone and a size into finished widgets. color maps a tone to a colour, setTone writes it
 * into a label's palette, label builds on setTone, and symbolLabel puts a picture before such a
 * label. Widgets made without a parent belong to the caller until a layout takes them. Form and
 * relayout deal with placement: one lines labels up with controls, the other makes the layouts
 * around a changed widget measure again.
 */
#include "app/settings/SettingsLook.h"

#include <QApplication>
#include <QHBoxLayout>
#include <algorithm>

#include "app/model/Identity.h"
#include "app/shared/Style.h"
#include "app/shared/Symbols.h"

namespace vellumor::SettingsLook {

// Fixed values, unlike the first three tones, which follow the palette.
QColor red() { return QColor(215, 0, 21); }
QColor green() { return QColor(36, 138, 61); }

QColor color(Tone tone, const QPalette& palette) {
    switch (tone) {
    case Tone::primary: return Style::primary(palette);
    case Tone::secondary: return Style::secondary(palette);
    case Tone::tertiary: return Style::tertiary(palette);
    case Tone::red: return red();
    case Tone::green: return green();
    }
    return Style::primary(palette);
}

void setTone(QLabel* label, Tone tone) {
    // From the application's colours, not the label's own, which an earlier tone changed.
    const QColor shown = color(tone, QApplication::palette(label));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, shown);
    palette.setColor(QPalette::Text, shown);  // the foreground over a list's base
    label->setPalette(palette);
}

QLabel* label(const QString& text, double size, Tone tone, bool wrap, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Style::font(size));
    // Names from desktop entries pass through here; as plain text, angle brackets in one show as
    // typed.
    label->setTextFormat(Qt::PlainText);
    setTone(label, tone);
    if (wrap) {
        label->setWordWrap(true);  // its size policy then asks for a height for its width
    }
    return label;
}

QWidget* symbolLabel(std::string_view symbol, const QString& text, double size, Tone tone, bool wrap, int spacing,
                     int symbolBox, std::optional<Tone> symbolTone) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    auto* icon = new QLabel(row);
    const QColor tint = color(symbolTone.value_or(tone), row->palette());
    // At size 13 the picture is 16 high. A symbolBox of 20 makes the label 20 by 16 with the
    // picture centred, so texts in several rows start at the same place.
    const int side = static_cast<int>(size + 3);
    icon->setPixmap(Symbols::pixmap(symbol, side, tint, 2));
    icon->setFixedSize(symbolBox > 0 ? symbolBox : side, side);
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName({});
    QLabel* words = label(text, size, tone, wrap, row);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(words, 1);
    return row;
}

QPushButton* linkButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Style::font(bodySize));
    const QColor accent = Style::accent(button->palette());
    // darker(130) divides the brightness by 1.3, so a pressed link at 195 drops to 150.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 0; }"
                                         "QPushButton:pressed { color: %2; }")
                              .arg(accent.name(), accent.darker(130).name()));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// The grid belongs to parent, so it outlasts this object. Parent must not have a layout yet, since
// Qt keeps the first.
Form::Form(QWidget* parent) : grid_(new QGridLayout(parent)) {
    grid_->setContentsMargins(8, 8, 8, 8);
    grid_->setHorizontalSpacing(10);
    grid_->setVerticalSpacing(14);
    grid_->setColumnStretch(1, 1);
}

void Form::addRow(QWidget* label, QWidget* field, QWidget* firstLine) {
    const int row = grid_->rowCount();
    if (firstLine) {
        // A button 24 high beside a label 16 high gives (24 - 16) / 2 = 4 above the label; a
        // taller label would give a negative offset, which becomes 0.
        const int offset = (firstLine->sizeHint().height() - label->sizeHint().height()) / 2;
        label->setContentsMargins(0, std::max(0, offset), 0, 0);
    }
    // Labels line up with the first line of their control.
    grid_->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignTop);
    grid_->addWidget(field, row, 1);
}

void relayout(QWidget* changed) {
    for (QWidget* widget = changed; widget; widget = widget->parentWidget()) {
        if (QLayout* layout = widget->layout()) layout->invalidate();
        widget->updateGeometry();
        // A dialog can have a parent widget; the walk ends at the dialog's own edge.
        if (widget->isWindow()) break;
    }
}

QIcon applicationIcon() {
    // Built on the first call and kept; the theme is asked on each call.
    static const QIcon builtIn(QStringLiteral(":/vellumor/app.vellumor.Vellumor.svg"));
    return QIcon::fromTheme(QString::fromLatin1(Identity::applicationID), builtIn);
}

}  // namespace vellumor::SettingsLook
