// A short notice near the bottom of the screen (an entry was only copied, "2 of 3"): it
// never takes the focus, clicks go through it, and it fades away after 1.8 seconds. Where
// the desktop would focus a window of its kind, it is drawn on the desktop's overlay.
#pragma once

#include <QVariantAnimation>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>

namespace vellumor {

class ElidedLabel;
namespace platform {
class Overlay;
}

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
    bool isShowing() const { return overlay_ ? onOverlay_ : isVisible(); }
    // How long until it starts to fade; zero once fading or hidden.
    std::chrono::milliseconds timeLeft() const {
        return hideWork_.isActive() ? hideWork_.remainingTimeAsDuration() : std::chrono::milliseconds(0);
    }

private:
    Toast();
    ~Toast() override;
    void present(const QString& text);
    void showOnOverlay(double opacity);
    void fadeAway();
    void vanish();

    ElidedLabel* label_;
    QTimer hideWork_;
    QVariantAnimation fade_;  // the opacity, from 1 to 0
    std::unique_ptr<platform::Overlay> overlay_;
    bool onOverlay_ = false;
    bool overlayFades_ = false;  // the overlay fades the picture by itself
    int overlayGap_ = 0;  // from the bottom of the screen
};

}  // namespace vellumor
