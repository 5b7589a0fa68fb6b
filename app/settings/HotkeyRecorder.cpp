/*
 * Turns a key press into a key position plus modifier bits, tries it as a global shortcut and
 * saves it once registration succeeds. start() releases the registered shortcut and installs an
 * application-wide event filter, which hands key presses to handleKey(). From there a press leads
 * to stop(), to apply(), or to an error message that leaves recording on. The purpose selects the
 * centre, the setting and the default together, so one flow serves both shortcuts. The model holds
 * the saved shortcut: refresh() draws from it and stop() registers it again.
 */
#include "app/settings/HotkeyRecorder.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <utility>

#include "app/model/AppModel.h"
#include "app/model/HotkeyCenter.h"
#include "app/platform/KeyPositions.h"
#include "app/settings/SettingsLook.h"
#include "app/shared/Style.h"
#include "app/shell/EditShortcuts.h"
#include "core/Hotkey.h"

namespace vellumor {
namespace {

using SettingsLook::text;

// Qt's keys and the positions they have on an ANSI keyboard, for platforms whose key
// events carry no key position (the offscreen platform).
constexpr std::array<std::pair<int, std::uint32_t>, 63> qtKeyPositions{{
    {Qt::Key_A, 0},           {Qt::Key_S, 1},          {Qt::Key_D, 2},          {Qt::Key_F, 3},
    {Qt::Key_H, 4},           {Qt::Key_G, 5},          {Qt::Key_Z, 6},          {Qt::Key_X, 7},
    {Qt::Key_C, 8},           {Qt::Key_V, 9},          {Qt::Key_B, 11},         {Qt::Key_Q, 12},
    {Qt::Key_W, 13},          {Qt::Key_E, 14},         {Qt::Key_R, 15},         {Qt::Key_Y, 16},
    {Qt::Key_T, 17},          {Qt::Key_1, 18},         {Qt::Key_2, 19},         {Qt::Key_3, 20},
    {Qt::Key_4, 21},          {Qt::Key_6, 22},         {Qt::Key_5, 23},         {Qt::Key_Equal, 24},
    {Qt::Key_9, 25},          {Qt::Key_7, 26},         {Qt::Key_Minus, 27},     {Qt::Key_8, 28},
    {Qt::Key_0, 29},          {Qt::Key_BracketRight, 30}, {Qt::Key_O, 31},      {Qt::Key_U, 32},
    {Qt::Key_BracketLeft, 33}, {Qt::Key_I, 34},        {Qt::Key_P, 35},         {Qt::Key_Return, 36},
    {Qt::Key_L, 37},          {Qt::Key_J, 38},         {Qt::Key_Apostrophe, 39}, {Qt::Key_K, 40},
    {Qt::Key_Semicolon, 41},  {Qt::Key_Backslash, 42}, {Qt::Key_Comma, 43},     {Qt::Key_Slash, 44},
    {Qt::Key_N, 45},          {Qt::Key_M, 46},         {Qt::Key_Period, 47},    {Qt::Key_Tab, 48},
    {Qt::Key_Space, 49},      {Qt::Key_QuoteLeft, 50}, {Qt::Key_Backspace, 51}, {Qt::Key_Escape, 53},
    {Qt::Key_Enter, 76},      {Qt::Key_Home, 115},     {Qt::Key_PageUp, 116},   {Qt::Key_Delete, 117},
    {Qt::Key_End, 119},       {Qt::Key_PageDown, 121}, {Qt::Key_Left, 123},     {Qt::Key_Right, 124},
    {Qt::Key_Down, 125},      {Qt::Key_Up, 126},       {Qt::Key_Backtab, 48},
}};

// Takes the position from the scan code on X11, otherwise from Qt's key value through the function
// keys and the table. An X11 press with a scan code above 8 does not fall back to the table,
// whatever keyCode() returns.
std::optional<std::uint32_t> keyCodeOf(const QKeyEvent& event) {
    // On X11 the scan code is the X keycode: the evdev position plus 8.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && event.nativeScanCode() > 8)
        return platform::KeyPositions::keyCode(event.nativeScanCode() - platform::KeyPositions::x11KeycodeOffset);
    const int key = event.key();
    // Qt numbers F1 to F20 consecutively, so the difference is the index: F5 gives
    // functionKeys[4].
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20) return KeyCode::functionKeys[key - Qt::Key_F1];
    // Qt reports Shift+Tab as Key_Backtab, which is why position 48 is in the table twice.
    for (const auto& [qtKey, code] : qtKeyPositions)
        if (qtKey == key) return code;
    return std::nullopt;
}

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock: return true;
    default: return false;
    }
}

}  // namespace

std::optional<Hotkey> hotkeyFor(const QKeyEvent& event) {
    if (isModifierKey(event.key())) return std::nullopt;
    const std::optional<std::uint32_t> code = keyCodeOf(event);
    if (!code) return std::nullopt;
    const Qt::KeyboardModifiers held = event.modifiers();
    // The bits add up: Super and Shift held with V give command | shift, beside position 9 from
    // the table.
    std::int64_t modifiers = 0;
    if (held & Qt::MetaModifier) modifiers |= Hotkey::Modifiers::command;
    if (held & Qt::ShiftModifier) modifiers |= Hotkey::Modifiers::shift;
    if (held & Qt::AltModifier) modifiers |= Hotkey::Modifiers::option;
    if (held & Qt::ControlModifier) modifiers |= Hotkey::Modifiers::control;
    return Hotkey{*code, {modifiers}};
}

// Every key press of the application while recording: none reaches a window.
class HotkeyRecorder::Monitor final : public QObject {
public:
    explicit Monitor(HotkeyRecorder& recorder) : QObject(&recorder), recorder_(recorder) {
        qApp->installEventFilter(this);
    }
    ~Monitor() override { qApp->removeEventFilter(this); }

    // Returning true consumes the event and false lets it travel on, so mouse clicks still reach
    // the button that ends the recording.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();  // no shortcut acts on it; it comes as a key press instead
            return true;
        }
        if (event->type() != QEvent::KeyPress) return false;
        const auto& key = *static_cast<QKeyEvent*>(event);
        // A modifier on its own is not a key press of the recorder's.
        if (isModifierKey(key.key())) return false;
        // This can end the recording, which deletes this monitor, so nothing after the call may
        // touch a member.
        recorder_.handleKey(key);
        return true;
    }

private:
    HotkeyRecorder& recorder_;
};

HotkeyRecorder::HotkeyRecorder(AppModel& model, QWidget* parent, Purpose purpose)
    : QWidget(parent), model_(model), purpose_(purpose) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    button_ = new QPushButton(this);
    button_->setMinimumWidth(120);
    const bool panel = purpose_ == Purpose::panel;
    button_->setAccessibleName(text(model.strings()[panel ? S::shortcut : S::pasteNextShortcut]));
    reset_ = SettingsLook::linkButton(text(model.strings()[panel ? S::resetShortcut : S::resetPasteNextShortcut]), this);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    row->addWidget(reset_, 0, Qt::AlignVCenter);
    row->addStretch();
    layout->addLayout(row);
    messageLabel_ = SettingsLook::label({}, Style::calloutSize, SettingsLook::Tone::red, true, this);
    messageLabel_->setVisible(false);
    layout->addWidget(messageLabel_);

    connect(button_, &QPushButton::clicked, this, [this] { recording_ ? stop() : start(); });
    // apply() also ends a running recording, so the reset works in either state.
    connect(reset_, &QPushButton::clicked, this, [this] { apply(defaultHotkey()); });
    connect(&model_, &AppModel::settingsChanged, this, [this] { refresh(); });
    refresh();
    if (!center().shortcut().isAvailable())
        setMessage(std::string(model_.strings()[S::shortcutUnavailable]));
}

// The child widgets still exist here, since QWidget deletes them after this body, so the refresh()
// inside stop() can still reach the button.
HotkeyRecorder::~HotkeyRecorder() { stop(); }

HotkeyCenter& HotkeyRecorder::center() const {
    return purpose_ == Purpose::panel ? HotkeyCenter::shared() : HotkeyCenter::pasteNext();
}

Hotkey HotkeyRecorder::current() const {
    return purpose_ == Purpose::panel ? model_.settings().hotkey : model_.settings().pasteNextHotkey;
}

Hotkey HotkeyRecorder::defaultHotkey() const {
    return purpose_ == Purpose::panel ? Hotkey::defaultHotkey() : Hotkey::defaultPasteNextHotkey();
}

void HotkeyRecorder::save(const Hotkey& hotkey) {
    if (purpose_ == Purpose::panel) model_.setHotkey(hotkey);
    else model_.setPasteNextHotkey(hotkey);
}

void HotkeyRecorder::start() {
    setMessage(std::nullopt);
    recording_ = true;
    EditShortcuts::setSuspended(true);
    // Only the registration is dropped; the saved setting stays, and stop() registers from it.
    center().unregister();
    // A repeated start() keeps the existing filter; overwriting the pointer would leave the old
    // one installed and out of removeMonitor()'s reach.
    if (!monitor_) monitor_ = new Monitor(*this);
    refresh();
}

// Deleting a null pointer does nothing, so this may run with no monitor present. Resetting the
// pointer lets start() make a new one.
void HotkeyRecorder::removeMonitor() {
    delete monitor_;
    monitor_ = nullptr;
}

void HotkeyRecorder::stop() {
    removeMonitor();
    EditShortcuts::setSuspended(false);
    // hideEvent() and the destructor also call this when idle, and then there is no released
    // shortcut to register again.
    if (!recording_) return;
    recording_ = false;
    center().registerHotkey(current());
    refresh();
}

// Ends the recording without stop(), which would register the saved shortcut again before the new
// one is tried.
void HotkeyRecorder::apply(const Hotkey& hotkey) {
    removeMonitor();
    EditShortcuts::setSuspended(false);
    recording_ = false;
    // Registration comes before saving, so a refused combination never replaces the stored one.
    if (center().registerHotkey(hotkey)) {
        save(hotkey);
        setMessage(std::nullopt);
    } else if (!center().shortcut().isAvailable()) {
        setMessage(std::string(model_.strings()[S::shortcutUnavailable]));
    } else {
        setMessage(model_.strings().format(S::shortcutTaken, {displayString(hotkey, model_.strings().platform)}));
        // Nothing was saved on this path, so current() is still the previous shortcut.
        center().registerHotkey(current());
    }
    refresh();
}

void HotkeyRecorder::handleKey(const QKeyEvent& event) {
    const std::optional<Hotkey> hotkey = hotkeyFor(event);
    // Only the position is compared, so Escape cancels with any modifiers held and cannot itself
    // be recorded.
    if (hotkey && hotkey->keyCode == KeyCode::escape) return stop();
    if (hotkey && isValid(*hotkey)) return apply(*hotkey);
    // Reached for keys without a position and for invalid combinations. The monitor stays, so the
    // next press is another try.
    setMessage(std::string(model_.strings()[S::shortcutInvalid]));
}

// Without this, a recorder hidden while recording would go on swallowing key presses with its
// global shortcut still released.
void HotkeyRecorder::hideEvent(QHideEvent* event) {
    stop();
    QWidget::hideEvent(event);
}

void HotkeyRecorder::setMessage(std::optional<std::string> message) {
    message_ = std::move(message);
    messageLabel_->setText(message_ ? text(*message_) : QString());
    messageLabel_->setVisible(message_.has_value());
    SettingsLook::relayout(messageLabel_);
}

void HotkeyRecorder::refresh() {
    const Hotkey shortcut = current();
    // Worked out even while recording, because the accessible description keeps naming the saved
    // shortcut while the button shows the prompt.
    const QString shown = text(displayString(shortcut, model_.strings().platform));
    button_->setText(recording_ ? text(model_.strings()[S::recordShortcut]) : shown);
    button_->setFont(Style::roundedFont(13, recording_ ? QFont::Normal : QFont::Medium));
    QPalette palette = button_->palette();
    // The colours come from the recorder's palette, not the button's, whose text colour this
    // method overwrites. The local variable hides the palette() method, hence this->.
    palette.setColor(QPalette::ButtonText, recording_ ? Style::secondary(this->palette()) : Style::primary(this->palette()));
    button_->setPalette(palette);
    button_->setAccessibleDescription(shown);
    reset_->setVisible(shortcut != defaultHotkey());
}

}  // namespace vellumor
