// Small widgets the panel's pieces are built from: dividers, symbols, labels that cut
// their text, and tinted bars.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QTextEdit>
#include <QWidget>
#include <string_view>
#include <utility>

namespace vellumor {

// A hairline between parts, drawn at the usual separator strength.
class Divider final : public QWidget {
public:
    explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
};

// One symbol in one colour, `size` square.
class SymbolView final : public QWidget {
public:
    SymbolView(std::string_view name, double size, QColor color, QWidget* parent = nullptr);
    void setSymbol(std::string_view name);
    void setColor(const QColor& color);
    void setRotation(double degrees);
    const QString& symbol() const { return name_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    double size_;
    QColor color_;
    double rotation_ = 0;
};

// A one-line label that cuts its text (at the end or in the middle) to the width it gets.
class ElidedLabel final : public QWidget {
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColor(const QColor& color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode mode_;
    QString text_;
    QColor color_;
};

// A wrapping plain text that shows at most `maxLines` lines, cutting the middle of the
// text when it is longer; its text can be selected. A word longer than a line (a long
// link) is broken anywhere rather than run past the edge, which a label cannot do.
class MiddleCutLabel final : public QTextEdit {
public:
    MiddleCutLabel(int maxLines, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    // The text as shown: whole, or cut.
    QString text() const { return toPlainText(); }
    void setText(const QString&) = delete;  // it would guess markup
    void setTextAlignment(Qt::Alignment alignment);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The text as shown at this width: whole, or cut in the middle with "…".
    static QString cut(const QString& text, const QFont& font, int width, int maxLines);
    static int lineCount(const QString& text, const QFont& font, int width);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    int maxLines_;
    QString full_;
    mutable std::pair<int, int> measured_{-1, 0};  // the last width asked and its height
};

// A widget whose background is a tint over the card (the banner and paused bars).
class TintedBar final : public QWidget {
public:
    TintedBar(QColor tint, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tint_;
};

// Label text in a palette colour level.
void setTextColor(QWidget* widget, const QColor& color);

}  // namespace vellumor
