// The history panel's window and its life: it opens over the application in front (which
// keeps the keyboard focus on X11: the panel is a pop-up that grabs the keyboard), takes
// the panel's keys, and pastes, copies or opens the chosen entry.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/panel/FocusSettling.h"
#include "app/panel/PanelKeys.h"
#include "app/platform/Applications.h"
#include "core/Models.h"

class QKeyEvent;
class QMenu;
class QWidget;

namespace vellumor {

class AppModel;
class ClipboardMonitor;
class PasteQueue;
class PanelView;
class PanelWindow;

namespace platform {
class KeySender;
class Pasteboard;
}  // namespace platform

class PanelController final : public QObject {
public:
    static constexpr std::chrono::milliseconds fadeInTime{120};
    static constexpr std::chrono::milliseconds pasteDelay{80};
    // How long after the delay the keystroke may wait for that window to be in front again.
    static constexpr std::chrono::milliseconds pasteWaitLimit{500};
    // How long the panel stays hidden before its window and the pictures it drew are let
    // go; the next show builds them again from the model.
    static constexpr std::chrono::seconds releaseDelay{30};
    // The panel window's title, by which a compositor's window rules find it.
    static constexpr std::string_view panelTitle = "Vellumor";

    PanelController(AppModel& model, ClipboardMonitor& monitor, platform::Pasteboard& pasteboard,
                    platform::Applications& applications, platform::KeySender& keys, QObject* parent = nullptr);
    ~PanelController() override;

    void toggle();
    // Right away, or on X11 a moment later when Qt has still to tell of a window of ours
    // losing the focus; a hide meanwhile cancels it.
    void show();
    void hide();
    bool isShown() const;

    // Puts the entry on the clipboard, hides the panel, gives the keyboard back to the
    // application that was in front and pastes there once its window is in front again;
    // when it is not (or keystrokes are not allowed), says to paste by hand.
    void paste(const ClipItem& item, bool plainText);
    // The same without the paste keystroke: the entry is left on the clipboard.
    void copyOnly(const ClipItem& item);
    // Opens a link or picture in its application, or shows the files in the file manager.
    void open(const ClipItem& item);
    // The marked entries go to the paste queue in the order they were copied, and the
    // first is pasted as `paste` does; the marks are let go.
    void pasteInOrder();
    // The marked texts become one new entry, highlighted; the marks are let go. With a
    // picture or files marked nothing is merged and a notice says why.
    void mergeMarked();

    // Where "Paste in order" puts the marked entries; without one Enter pastes the
    // highlighted entry only.
    void setPasteQueue(PasteQueue* queue) { queue_ = queue; }

    // One key press in the panel; true when the panel used it.
    bool handle(const PanelKeys::Press& press);
    bool handle(const QKeyEvent& event);

    // What the panel's settings button and Ctrl+comma do.
    std::function<void()> onOpenSettings;
    // The settings button's menu: fills it (its items running `before` first) and gives
    // true, or gives false and the button opens Settings.
    std::function<bool(QMenu&, const std::function<void()>& before)> offerGearItems;

    // Makes the window now rather than on the first show; gives it.
    QWidget* prepareWindow();
    // The window and its view; made on the first show.
    QWidget* window() const;
    PanelView* view() const;
    const std::optional<platform::RunningApplication>& previousApp() const { return previousApp_; }
    // Lets the hidden window, its view and the pictures cache go now, as the release
    // timer does; does nothing while the panel is shown.
    void releaseWindow();
    void setReleaseDelay(std::chrono::milliseconds delay) { release_.setInterval(delay); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class PanelWindow;
    void makeWindow();
    void showNow();
    void installKeyMonitor();
    void removeKeyMonitor();
    void windowHidden();
    // True when the window the panel opened over is in front again, or on its way there.
    bool putOnClipboard(const ClipItem& item, bool plainText);
    void pasteWhenInFront(std::optional<platform::RunningApplication> window,
                          std::chrono::steady_clock::time_point deadline);
    bool textIsSelected() const;
    void openSettings();
    void openGearMenu();

    AppModel& model_;
    ClipboardMonitor& monitor_;
    platform::Pasteboard& pasteboard_;
    platform::Applications& applications_;
    platform::KeySender& keys_;
    PasteQueue* queue_ = nullptr;
    // Declared before the window, which may still report being hidden as it goes.
    QTimer release_;
    // A show waiting for Qt to settle the focus; goes with the controller, and its step with it.
    FocusSettling settling_;
    // What others marked on the window (its dynamic properties), given to the next one.
    std::vector<std::pair<QByteArray, QVariant>> windowMarks_;
    std::unique_ptr<PanelWindow> window_;
    PanelView* view_ = nullptr;
    std::unique_ptr<QPropertyAnimation> fade_;
    bool keyMonitor_ = false;
    std::optional<platform::RunningApplication> previousApp_;
    // The window in front when the panel opened, ours included: the only one pasted into.
    std::optional<platform::RunningApplication> openedOver_;
};

}  // namespace vellumor
