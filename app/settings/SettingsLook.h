// The pieces the settings and welcome windows build from: texts by key, labels in the
// named fonts and colours, link-styled buttons, two-column forms and the application icon.
#pragma once

#include <QColor>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <optional>
#include <string_view>

#include "core/Strings.h"

namespace vellumor::SettingsLook {

inline QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The sizes the layouts name, beside those of Style.
inline constexpr double bodySize = 13;
inline constexpr double captionSize = 10;
inline constexpr double title2Size = 17;

QColor red();
QColor green();

enum class Tone { primary, secondary, tertiary, red, green };
QColor color(Tone tone, const QPalette& palette);

// A label in the system font at `size`, in a tone; wrapping ones grow as high as they need.
QLabel* label(const QString& text, double size, Tone tone = Tone::primary, bool wrap = false,
              QWidget* parent = nullptr);
void setTone(QLabel* label, Tone tone);

// A symbol followed by a text, the symbol aligned on the text's first line; the symbol
// in `symbolTone` when given, else in the text's tone.
QWidget* symbolLabel(std::string_view symbol, const QString& text, double size, Tone tone, bool wrap,
                     int spacing = 6, int symbolBox = 0, std::optional<Tone> symbolTone = std::nullopt);

// A button drawn as a link in the accent colour.
QPushButton* linkButton(const QString& text, QWidget* parent = nullptr);

// A form whose labels stand right-aligned in the first column and controls in the
// second, with 8 points of margin.
class Form {
public:
    explicit Form(QWidget* parent);
    // `firstLine`, when given, is the control the label lines up with (a button that is
    // taller than the label's text).
    void addRow(QWidget* label, QWidget* field, QWidget* firstLine = nullptr);
    QGridLayout* layout() const { return grid_; }

private:
    QGridLayout* grid_;
};

// After a part appeared or went away: every layout up to the window measures again, so
// a window that is as high as its content grows or shrinks with it.
void relayout(QWidget* changed);

// The application's icon: from the icon theme when installed, else the built-in drawing.
QIcon applicationIcon();

}  // namespace vellumor::SettingsLook
