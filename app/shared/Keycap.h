// A key's caption drawn like a key cap: the footer hints of the panel show their keys so.
#pragma once

#include <QString>
#include <QWidget>

namespace vellumor {

class Keycap final : public QWidget {
public:
    explicit Keycap(QString text, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr double horizontalMargin = 4.5;
    static constexpr double minimumWidth = 18;
    static constexpr double minimumHeight = 17;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

}  // namespace vellumor
