// A short notice near the bottom of the screen (an entry was only copied): it never takes
// the focus, clicks go through it, and it fades away after 1.8 seconds.
#pragma once

#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>
#include <chrono>

namespace vellumor {

class ElidedLabel;

class Toast final : public QWidget {
public:
    static constexpr std::chrono::milliseconds visibleTime{1800};
    static constexpr std::chrono::milliseconds fadeTime{350};
    // A longer text is cut at the end.
    static constexpr int maxTextWidth = 480;

    // Shows the text in the process's one toast; a second call restarts the time.
    static void show(const QString& text);
    // The toast window, made on first use.
    static Toast& instance();

    QString text() const;
    bool isShowing() const { return isVisible(); }
    // How long until it starts to fade; zero once fading or hidden.
    std::chrono::milliseconds timeLeft() const {
        return hideWork_.isActive() ? hideWork_.remainingTimeAsDuration() : std::chrono::milliseconds(0);
    }

private:
    Toast();
    void present(const QString& text);

    ElidedLabel* label_;
    QTimer hideWork_;
    QPropertyAnimation fade_;
};

}  // namespace vellumor
