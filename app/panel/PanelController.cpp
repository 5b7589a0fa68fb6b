/*
 * Runs the history panel from the first show to the release of its window, and turns key presses
 * in it into work on the model, the clipboard and the application it opened over. A show waits for
 * the focus to settle, notes which window is in front, builds or reuses the panel window, fades it
 * in and starts filtering keys. A chosen entry goes through one shared step that writes the
 * clipboard, updates the history, hides the panel and reactivates the previous application; a
 * paste then polls until the noted window is in front before it types. Work that outlives a call
 * holds a weak pointer to the controller, and edits to the preview are queued until the current
 * key event is over.
 */
#include "app/panel/PanelController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/ChangeJudgement.h"
#include "app/model/ClipboardMonitor.h"
#include "app/model/FreedMemory.h"
#include "app/model/Identity.h"
#include "app/model/EntryEdits.h"
#include "app/model/PasteQueue.h"
#include "app/model/PasteService.h"
#include "app/panel/PanelView.h"
#include "app/panel/Placement.h"
#include "app/panel/RowText.h"
#include "app/panel/Toast.h"
#include "app/platform/Desktop.h"
#include "app/platform/KeySender.h"
#include "app/platform/Pasteboard.h"
#include "app/shared/ThumbnailCache.h"
#include "app/shared/VisualEffectBackground.h"
#include "core/Hotkey.h"
#include "core/SeveralEntries.h"

namespace vellumor {

namespace {

// Wayland has no pop-ups without a parent window of our own: there the panel is a
// borderless window that takes the focus and goes away when it loses it.
bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

Qt::WindowFlags panelFlags() {
    if (onWayland()) return Qt::Window | Qt::FramelessWindowHint;
    return Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
}

}  // namespace

// The pop-up window: Qt grabs the keyboard and the pointer for it while the application
// in front keeps the input focus, and closes it on a click outside.
class PanelWindow final : public QWidget {
public:
    explicit PanelWindow(PanelController& controller) : QWidget(nullptr, panelFlags()), controller_(controller) {
        setAttribute(Qt::WA_TranslucentBackground);
        // Without this, Qt would replay the click that closes the pop-up to whatever widget of
        // ours lies under the pointer.
        setAttribute(Qt::WA_NoMouseReplay);
        setFixedSize(Placement::panelSize);
    }

protected:
    // Both ways of closing end here, the controller's own hide and Qt's closing of the pop-up, so
    // clean-up that must follow each of them belongs in windowHidden.
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        controller_.windowHidden();
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // The pop-up is closed by Qt itself, so this applies to the Wayland window only. The
        // visibility test keeps a loss of activation that comes with hiding from asking for a
        // second hide.
        if (event->type() == QEvent::ActivationChange && onWayland() && isVisible() && !isActiveWindow())
            controller_.hide();
    }

private:
    PanelController& controller_;
};

namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Against the 500 ms pasteWaitLimit this allows roughly 25 looks at the front window before the
// paste is given up.
constexpr std::chrono::milliseconds pasteRecheckInterval{20};

// The same window, by the backend's reference where both have one, else the same process.
bool isSameWindow(const std::optional<platform::RunningApplication>& a,
                  const std::optional<platform::RunningApplication>& b) {
    // Nothing in front both times counts as the same; nothing on one side only does not.
    if (!a || !b) return !a && !b;
    // The first reference that both sides have decides alone. Tokens 7 and 9 differ even within
    // one process, while 7 and 0 say nothing and the process IDs are compared instead.
    if (a->windowToken != 0 && b->windowToken != 0) return a->windowToken == b->windowToken;
    if (a->processID != 0 && b->processID != 0) return a->processID == b->processID;
    // Two missing bundle IDs are not a match: with nothing left to compare, the answer is no.
    return a->bundleID && a->bundleID == b->bundleID;
}

}  // namespace

PanelController::PanelController(AppModel& model, ClipboardMonitor& monitor, platform::Pasteboard& pasteboard,
                                 platform::Applications& applications, platform::KeySender& keys, QObject* parent)
    : QObject(parent), model_(model), monitor_(monitor), pasteboard_(pasteboard), applications_(applications),
      keys_(keys) {
    release_.setSingleShot(true);
    release_.setInterval(releaseDelay);
    connect(&release_, &QTimer::timeout, this, &PanelController::releaseWindow);
    // The cache is shared and can outlive this controller, and the lambda holds a reference to the
    // applications object, so the destructor has to take the lookup out again.
    ThumbnailCache::shared().setApplicationIconLookup([&applications](const QString& id) -> std::optional<QString> {
        const std::optional<platform::InstalledApplication> app = applications.installed(id.toStdString());
        if (!app) return std::nullopt;
        // An empty name means installed but without an icon name, as opposed to nullopt, which
        // means not installed.
        return QString::fromStdString(app->iconName.value_or(std::string()));
    });
    // A paste the desktop did not type after all (its permission went meanwhile, or the
    // user refused it) leaves the entry on the clipboard, as a copy-only pick does.
    keys_.setOnNotTyped([this] {
        model_.refreshAccessibility();
        Toast::show(q(model_.strings()[S::copiedToast]));
    });
}

// Takes back what was registered with objects that live on without the controller: the key
// sender's callback, which captures a bare `this`, the application's event filter and the icon
// lookup.
PanelController::~PanelController() {
    keys_.setOnNotTyped({});
    removeKeyMonitor();
    ThumbnailCache::shared().setApplicationIconLookup({});
}

QWidget* PanelController::window() const { return window_.get(); }
PanelView* PanelController::view() const { return view_; }
bool PanelController::isShown() const { return window_ && window_->isVisible(); }

void PanelController::makeWindow() {
    window_ = std::make_unique<PanelWindow>(*this);
    // Gives the new window the dynamic properties releaseWindow saved from the one before, so
    // those who set them need not know that the window was replaced.
    for (const auto& [name, value] : windowMarks_) window_->setProperty(name.constData(), value);
    window_->setAccessibleName(q(model_.strings()[S::appName]));
    window_->setWindowTitle(q(panelTitle));
    // The actions are stored in the view and run later, so they check a weak pointer instead of
    // capturing `this`.
    QPointer<PanelController> weak(this);
    PanelActions actions;
    actions.paste = [weak](const ClipItem& item, bool plainText) {
        if (weak) weak->paste(item, plainText);
    };
    actions.close = [weak] {
        if (weak) weak->hide();
    };
    actions.openGearMenu = [weak] {
        if (weak) weak->openGearMenu();
    };
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is the view's parent and deletes it; view_ only borrows it and must be reset
    // whenever the window goes.
    view_ = new PanelView(model_, std::move(actions),
                          [weak](const std::string& url) {
                              if (weak) weak->applications_.openURL(url);
                          },
                          window_.get());
    layout->addWidget(view_);
    view_->footer()->setEditable(true);
    fade_ = std::make_unique<QPropertyAnimation>(window_.get(), "windowOpacity");
}

// Runs from the timer or by a direct call, hence the stop at the start. A visible window is left
// alone, and with no window there is nothing to do.
void PanelController::releaseWindow() {
    release_.stop();
    if (!window_ || window_->isVisible()) return;
    // Cleared first so that the list mirrors the current window only; otherwise each release would
    // add the same names again.
    windowMarks_.clear();
    for (const QByteArray& name : window_->dynamicPropertyNames())
        windowMarks_.emplace_back(name, window_->property(name.constData()));
    // The animation and the borrowed view pointer are dropped before the window they refer to, so
    // neither is left dangling.
    fade_.reset();
    view_ = nullptr;
    window_.reset();
    ThumbnailCache::shared().clear();
    returnFreedMemory();
}

QWidget* PanelController::prepareWindow() {
    if (!window_) makeWindow();
    return window_.get();
}

// A show still waiting for the focus counts as shown: a second toggle in that moment cancels it
// through hide instead of queueing another.
void PanelController::toggle() {
    if (!isShown() && !settling_.isWaiting()) show();
    else hide();
}

void PanelController::show() {
    // A pop-up shown while Qt still has to tell of a window of ours losing the focus (the
    // panel itself, hidden a moment ago) would be closed by that news.
    settling_.whenSettled([this] { showNow(); });
}

void PanelController::showNow() {
    // Asked before our window appears, since afterwards the panel itself could be reported as the
    // one in front.
    const std::optional<platform::RunningApplication> front = applications_.frontmost();
    openedOver_ = front;
    // The two records differ when the panel opens over a window of this program: openedOver_ holds
    // that window, while previousApp_ stays empty and there is no other application to reactivate.
    previousApp_ = front && front->processID != QCoreApplication::applicationPid() ? front : std::nullopt;
    // The countdown from the last hide may still be running; it ends here, before that window is
    // reused.
    release_.stop();
    model_.preparePanel();
    if (!window_) makeWindow();

    // The title given here must equal the one makeWindow sets, as it is what identifies the window
    // to the compositor.
    platform::placePanelWindow(Identity::applicationID, std::string(panelTitle),
                               model_.settings().panelPosition == PanelPosition::pointer);
    int primary = -1;
    const QRect area = Placement::area(QCursor::pos(), Placement::currentScreens(&primary), primary);
    window_->setGeometry(Placement::panelFrame(model_.settings().panelPosition, QCursor::pos(), area));
    VisualEffectBackground::applyWindowShape(window_.get(), PanelView::cornerRadius);

    // Wayland windows have no opacity of their own to fade.
    const bool fades = !onWayland();
    // Made transparent before it is shown, or the panel would flash at full opacity before the
    // fade begins.
    if (fades) window_->setWindowOpacity(0);
    window_->show();
    window_->raise();
    window_->activateWindow();
    view_->searchField()->setFocus(Qt::PopupFocusReason);
    if (fades) {
        fade_->stop();
        fade_->setDuration(static_cast<int>(fadeInTime.count()));
        fade_->setStartValue(0.0);
        fade_->setEndValue(1.0);
        fade_->start();
    }
    // Installed on the application, not on one widget, because the key focus can sit in any child
    // of the panel.
    installKeyMonitor();
}

// Cancels a show that is still waiting even when no window is visible. Hiding the window leads
// through its hide event to windowHidden, which does the rest of the clean-up.
void PanelController::hide() {
    settling_.cancel();
    removeKeyMonitor();
    if (window_ && window_->isVisible()) {
        fade_->stop();
        window_->hide();
    }
}

void PanelController::windowHidden() {
    // Closed by Qt as well, on a click outside.
    removeKeyMonitor();
    if (fade_) fade_->stop();
    // A fade stopped halfway leaves the window translucent: hidden 60 ms into the 120 ms fade, it
    // would stay at about 0.5. The next user of the window gets it opaque.
    if (window_) window_->setWindowOpacity(1);
    // Starting a running timer restarts it, so the release delay counts from the latest hide.
    release_.start();
}

// The flag makes installing and removing safe to repeat, which is needed because one hide removes
// the filter twice, in hide and again in windowHidden.
void PanelController::installKeyMonitor() {
    if (keyMonitor_) return;
    qApp->installEventFilter(this);
    keyMonitor_ = true;
}

void PanelController::removeKeyMonitor() {
    if (!keyMonitor_) return;
    qApp->removeEventFilter(this);
    keyMonitor_ = false;
}

bool PanelController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !window_) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sees events for every object in the application. Qt delivers a key to the native
    // window object first, which is no QWidget and is passed over here, and a menu opened from the
    // panel is a window of its own, so it keeps its keys.
    if (!widget || widget->window() != window_.get()) return false;
    return handle(static_cast<const QKeyEvent&>(*event));
}

bool PanelController::textIsSelected() const {
    const QWidget* focus = window_ ? window_->focusWidget() : nullptr;
    if (const auto* field = qobject_cast<const QLineEdit*>(focus)) return field->hasSelectedText();
    if (const auto* text = qobject_cast<const QTextEdit*>(focus)) return text->textCursor().hasSelection();
    return false;
}

bool PanelController::handle(const QKeyEvent& event) {
    // The pop-up holds the keyboard, so the global shortcut arrives here as an ordinary key:
    // pressed again, it hides the panel.
    if (PanelKeys::isHotkey(event, model_.settings().hotkey)) {
        hide();
        return true;
    }
    return handle(PanelKeys::press(event));
}

bool PanelController::handle(const PanelKeys::Press& press) {
    using PanelKeys::Action;
    // While an entry is edited the keys are the editor's, but for saving and leaving.
    if (PreviewPane* preview = view_ ? view_->preview() : nullptr; preview && preview->isEditing()) {
        // Only Return or keypad Enter together with the command modifier saves; a plain Return
        // falls through as unused and reaches the editor as a line break or whatever it makes of
        // it.
        const bool save = press.command && (press.keyCode == KeyCode::return_ || press.keyCode == KeyCode::keypadEnter);
        if (press.keyCode != KeyCode::escape && !save) return false;
        // After the key event: the editor that receives it goes.
        QPointer<PanelController> weak(this);
        QMetaObject::invokeMethod(this, [weak, save] {
            if (!weak || !weak->view_) return;
            PreviewPane& pane = *weak->view_->preview();
            // The edit may have ended between the key press and this queued call, for instance
            // through a second Escape already in the queue.
            if (!pane.isEditing()) return;
            if (save && !pane.saveEdit()) return;  // the reason is shown; the editor stays
            if (!save) pane.cancelEdit();
            // The editor that had the focus is gone, and with it the window's focus child,
            // while the application still names the search field: taken off and given
            // again, the focus is whole.
            QLineEdit* search = weak->view_->searchField();
            search->clearFocus();
            search->setFocus(Qt::OtherFocusReason);
        }, Qt::QueuedConnection);
        return true;
    }
    const std::optional<PanelKeys::Decision> decision = PanelKeys::decide(press, textIsSelected());
    // False lets the event travel on to the focused widget, which is how ordinary typing reaches
    // the search field.
    if (!decision) return false;
    // Entries are copied before anything changes the list they live in.
    const std::optional<ClipItem> selected =
        model_.selectedItem() ? std::optional<ClipItem>(*model_.selectedItem()) : std::nullopt;
    switch (decision->action) {
    case Action::paste:
        // Marks take precedence over the highlighted entry, but only with a queue to put them in;
        // the plain-text variant applies to the single paste alone.
        if (!model_.marks().isEmpty() && queue_) pasteInOrder();
        else if (selected) paste(*selected, decision->alternate);
        break;
    case Action::cycleFilter: model_.cycleFilter(!decision->alternate); break;
    case Action::deleteItem:
        if (selected) model_.deleteItem(selected->id);
        break;
    case Action::escape:
        // Each press takes back one layer. With a search text and marks present, the first Escape
        // clears only the text, and the panel closes only on a press that finds neither.
        if (!model_.query().empty()) model_.setQuery({});
        else if (!model_.marks().isEmpty()) model_.marks().clear();
        else hide();
        break;
    case Action::pageUp: model_.moveSelection(-8); break;
    case Action::pageDown: model_.moveSelection(8); break;
    case Action::selectFirst: model_.selectFirst(); break;
    case Action::selectLast: model_.selectLast(); break;
    case Action::moveUp: model_.moveSelection(-1); break;
    case Action::moveDown: model_.moveSelection(1); break;
    case Action::quickPaste:
        // A digit with no entry behind it does nothing, though the key still counts as used. The
        // entry is copied because pasting reloads the list it points into.
        if (const ClipItem* item = model_.item(decision->digit)) paste(ClipItem(*item), decision->alternate);
        break;
    case Action::togglePin:
        if (selected) model_.togglePin(selected->id);
        break;
    case Action::open:
        if (selected) open(*selected);
        break;
    case Action::copy:
        if (selected) copyOnly(*selected);
        break;
    case Action::openSettings: openSettings(); break;
    case Action::close: hide(); break;
    case Action::focusSearch:
        if (view_) view_->searchField()->setFocus(Qt::ShortcutFocusReason);
        break;
    case Action::toggleMark:
        if (selected) model_.marks().toggle(*selected);
        break;
    case Action::extendUp:
    case Action::extendDown:
        if (!selected) break;
        // Marks both ends of the step: from the fourth entry, extending down marks the fourth and
        // the fifth. It marks and does not toggle, so going back over marked entries leaves them
        // marked.
        model_.marks().mark(*selected);
        model_.moveSelection(decision->action == Action::extendUp ? -1 : 1);
        if (const ClipItem* next = model_.selectedItem()) model_.marks().mark(*next);
        break;
    case Action::merge: mergeMarked(); break;
    case Action::edit: {
        // After the key event, which a widget of the preview may be receiving.
        QPointer<PanelController> weak(this);
        QMetaObject::invokeMethod(this, [weak] {
            // The marks go only once editing has really begun; if the preview declines, they stay
            // as they were.
            if (weak && weak->view_ && weak->view_->preview()->beginEdit()) weak->model_.marks().clear();
        }, Qt::QueuedConnection);
        break;
    }
    }
    // A decided key is consumed even when there was no entry to act on, so it never ends up as
    // text in the search field.
    return true;
}

void PanelController::openGearMenu() {
    if (offerGearItems && view_) {
        auto* menu = new QMenu(view_);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<PanelController> weak(this);
        // The callback passed along is the `before` step of the items: it hides the panel ahead of
        // the chosen item's own work.
        if (offerGearItems(*menu, [weak] {
                if (weak) weak->hide();
            })) {
            const QAbstractButton* gear = view_->footer()->settingsButton();
            const QWidget* anchor = gear ? static_cast<const QWidget*>(gear) : view_->footer();
            const QPoint corner = anchor->mapToGlobal(QPoint(anchor->width(), 0));
            // Puts the menu's bottom right corner at the anchor's top right, so it opens upwards.
            // With the corner at (900, 700) and a 200 by 150 menu, the top left is (700, 550).
            menu->popup(corner - QPoint(menu->sizeHint().width(), menu->sizeHint().height()));
            return;
        }
        // The menu was never shown, so delete-on-close would not fire and it has to be deleted by
        // hand.
        delete menu;
    }
    openSettings();
}

void PanelController::openSettings() {
    hide();
    if (onOpenSettings) onOpenSettings();
}

// The common part of paste and copyOnly. The item must not refer into the model's list, because
// its id is read after the write and the list is reloaded before the end.
bool PanelController::putOnClipboard(const ClipItem& item, bool plainText) {
    PasteService::write(item, model_.engine(), plainText, pasteboard_);
    // Must directly follow the write: it concerns the clipboard's current change, which at this
    // point is our own, and keeps that from being taken for a new copy.
    monitor_.skipCurrentChange();
    model_.engine().markUsed(item.id, model_.clockNow());
    model_.reloadItems();
    model_.scheduleSave();
    hide();
    // The panel is hidden by now, so the other application can take the focus. With no previous
    // application there is nothing to activate, and that counts as success.
    return !previousApp_ || applications_.activate(*previousApp_);
}

void PanelController::paste(const ClipItem& chosen, bool plainText) {
    const ClipItem item = chosen;  // the caller's reference may point into the list
    const bool returning = putOnClipboard(item, plainText);
    // By this point the entry is on the clipboard in either case; without permission to type, or
    // when activation failed, the notice is all that remains to do.
    if (!model_.accessibilityTrusted() || !returning) return Toast::show(q(model_.strings()[S::copiedToast]));
    QPointer<PanelController> weak(this);
    // The target is captured by value, as opening the panel again within the 80 ms delay would
    // overwrite openedOver_. The deadline is set when the timer fires, so the wait ends about 80 +
    // 500 = 580 ms after the pick.
    QTimer::singleShot(pasteDelay, this, [weak, window = openedOver_] {
        if (weak) weak->pasteWhenInFront(window, std::chrono::steady_clock::now() + pasteWaitLimit);
    });
}

// A keystroke typed into whatever window took the focus instead could do anything there:
// the entry then stays on the clipboard and the user pastes it where they want it. A
// window of ours that took it (a notice, where a desktop can only show it as a window,
// which it may focus) gives it back.
void PanelController::pasteWhenInFront(std::optional<platform::RunningApplication> window,
                                       std::chrono::steady_clock::time_point deadline) {
    const std::optional<platform::RunningApplication> front = applications_.frontmost();
    if (isSameWindow(window, front)) {
        QPointer<PanelController> weak(this);
        // The lambda repeats the comparison with whatever is in front at the time it is called,
        // and answers no once the controller is gone.
        return PasteService::sendPaste(keys_, PasteService::pasteShortcut(window, applications_), [weak, window] {
            return weak && isSameWindow(window, weak->applications_.frontmost());
        });
    }
    // Tested after the comparison, so a late timer still gets one look at the front window before
    // giving up.
    if (std::chrono::steady_clock::now() >= deadline) return Toast::show(q(model_.strings()[S::copiedToast]));
    // Focus is reclaimed only from a window of this program and only for a target outside it; if
    // the user has switched to another application, that one is left in front.
    if (window && !ChangeJudgement::isThisProgram(window) && ChangeJudgement::isThisProgram(front))
        applications_.activate(*window);
    QPointer<PanelController> weak(this);
    QTimer::singleShot(pasteRecheckInterval, this, [weak, window = std::move(window), deadline] {
        if (weak) weak->pasteWhenInFront(window, deadline);
    });
}

void PanelController::pasteInOrder() {
    const EntryMarks& marks = model_.marks();
    std::vector<UUID> order =
        SeveralEntries::inCopyOrder(model_.items(), [&marks](const UUID& id) { return marks.isMarked(id); });
    // Cleared only after the order is built, because the predicate above reads these same marks.
    model_.marks().clear();
    if (order.empty() || !queue_) return;
    const std::optional<ClipItem> first = model_.engine().history().item(order.front());
    // Counted before the vector is moved into the queue, after which its size can no longer be
    // relied on.
    const int total = static_cast<int>(order.size());
    queue_->start(std::move(order), 1);
    paste(*first, false);
    // With three entries marked this reports 1 of 3. Without permission to type, paste has already
    // shown its own notice, which this one would otherwise follow.
    if (model_.accessibilityTrusted()) Toast::show(q(model_.strings().format(S::queueProgress, {1, total})));
}

void PanelController::mergeMarked() {
    EntryMarks& marks = model_.marks();
    if (marks.isEmpty()) return;
    // Refusing leaves the marks in place, so the user can unmark the offending entries and try
    // again.
    if (!marks.allMergeable()) return Toast::show(q(model_.strings()[S::mergeNotPossible]));
    const std::vector<UUID> order =
        SeveralEntries::inCopyOrder(model_.items(), [&marks](const UUID& id) { return marks.isMarked(id); });
    marks.clear();
    EntryEdits::merge(model_, order);
}

void PanelController::copyOnly(const ClipItem& chosen) {
    const ClipItem item = chosen;
    putOnClipboard(item, false);
    // Shown whether or not the previous application could be activated, since the copy does not
    // depend on it.
    Toast::show(q(model_.strings()[S::copiedToast]));
}

// Plain text has nothing to open and is ignored. Unlike paste and copyOnly, this does not itself
// hide the panel or touch the clipboard.
void PanelController::open(const ClipItem& item) {
    switch (item.kind) {
    case ClipKind::text: return;
    case ClipKind::link: {
        const std::string link = PreviewText::link(item);
        const QUrl url(QString::fromStdString(link), QUrl::StrictMode);
        // Strict parsing plus the scheme test means that a bare host name, which parses as a
        // relative path, is not passed on.
        if (url.isValid() && !url.scheme().isEmpty()) applications_.openURL(link);
        return;
    }
    case ClipKind::image:
        // When the engine has no file for the picture, the request ends quietly.
        if (const auto file = model_.engine().imageURL(item))
            applications_.openURL(QUrl::fromLocalFile(QString::fromStdString(file->string())).toString().toStdString());
        return;
    case ClipKind::file: applications_.revealFiles(item.filePaths); return;
    }
}

}  // namespace vellumor
