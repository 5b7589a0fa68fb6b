// For the end-to-end tests only: a headless shell focuses no new window by itself and
// has no keyboard, so this focuses every new window (but those of a title a test leaves
// to the program's own extension), focuses the window a test names and presses the keys a
// test names; it also tells what is on the shell's own layer.
/* exported init, enable, disable */
const {Clutter, Gio, GLib, Shell} = imports.gi;
const Main = imports.ui.main;

const XML = `<node><interface name="app.vellumor.TestHelper">
  <method name="Keys"><arg type="s" name="keys" direction="in"/></method>
  <method name="Hold"><arg type="s" name="keys" direction="in"/><arg type="b" name="down" direction="in"/></method>
  <method name="Type"><arg type="s" name="text" direction="in"/></method>
  <method name="Windows"><arg type="s" name="json" direction="out"/></method>
  <method name="ShellNotices"><arg type="s" name="json" direction="out"/></method>
  <method name="MovePointer"><arg type="i" name="x" direction="in"/><arg type="i" name="y" direction="in"/></method>
  <method name="LeaveAlone"><arg type="s" name="title" direction="in"/></method>
  <method name="Activate"><arg type="u" name="pid" direction="in"/></method>
</interface></node>`;

function keyvals(keys) {
    const names = {ctrl: 'Control_L', shift: 'Shift_L', super: 'Super_L', alt: 'Alt_L'};
    return keys.split('+').map(name => Clutter[`KEY_${names[name] ?? name}`]);
}

class Helper {
    enable() {
        this._keyboard = Clutter.get_default_backend().get_default_seat()
            .create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        this._pointer = Clutter.get_default_backend().get_default_seat()
            .create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
        this._leftAlone = new Set();
        this._created = global.display.connect('window-created', (display_, window) => {
            GLib.timeout_add(GLib.PRIORITY_DEFAULT, 100, () => {
                if (window.get_compositor_private() && !this._leftAlone.has(window.get_title()))
                    Main.activateWindow(window);
                return GLib.SOURCE_REMOVE;
            });
        });
        this._object = Gio.DBusExportedObject.wrapJSObject(XML, this);
        this._object.export(Gio.DBus.session, '/app/vellumor/TestHelper');
        Main.overview.hide();
    }

    disable() {
        global.display.disconnect(this._created);
        this._object.unexport();
        this._keyboard = null;
        this._pointer = null;
    }

    // New windows of this title are not focused by the helper: the program's extension
    // focuses its panel, and nothing else of the program's may take the focus.
    LeaveAlone(title) {
        this._leftAlone.add(title);
    }

    // Focuses the window of this process, as a click on it would.
    Activate(pid) {
        const window = global.display.list_all_windows().find(each => each.get_pid() === pid);
        if (window)
            Main.activateWindow(window);
    }

    MovePointer(x, y) {
        this._pointer.notify_absolute_motion(GLib.get_monotonic_time(), x, y);
    }

    // "ctrl+c", "super+shift+v", "Return": modifiers pressed in order, released backwards.
    Keys(keys) {
        const vals = keyvals(keys);
        let time = GLib.get_monotonic_time();
        for (const val of vals)
            this._keyboard.notify_keyval(time++, val, Clutter.KeyState.PRESSED);
        for (const val of vals.reverse())
            this._keyboard.notify_keyval(time++, val, Clutter.KeyState.RELEASED);
    }

    // Presses the keys and leaves them down, or lets them go, as a person holds modifiers.
    Hold(keys, down) {
        const vals = keyvals(keys);
        let time = GLib.get_monotonic_time();
        for (const val of down ? vals : vals.reverse())
            this._keyboard.notify_keyval(time++, val, down ? Clutter.KeyState.PRESSED : Clutter.KeyState.RELEASED);
    }

    // The program's notices the shell itself draws on its top layer, where they are.
    ShellNotices() {
        return JSON.stringify(Main.layoutManager.uiGroup.get_children()
            .filter(actor => actor.name === 'vellumor-notice' && actor.visible)
            .map(actor => ({
                x: actor.x, y: actor.y, width: actor.width, height: actor.height, opacity: actor.opacity,
                reactive: actor.reactive, focusable: actor.can_focus,
            })));
    }

    Type(text) {
        let time = GLib.get_monotonic_time();
        for (const character of text) {
            const val = Clutter.unicode_to_keysym(character.codePointAt(0));
            this._keyboard.notify_keyval(time++, val, Clutter.KeyState.PRESSED);
            this._keyboard.notify_keyval(time++, val, Clutter.KeyState.RELEASED);
        }
    }

    // The windows the shell shows, and which has the focus; never a title of the user's,
    // as there is no user here.
    Windows() {
        const tracker = Shell.WindowTracker.get_default();
        return JSON.stringify(global.display.list_all_windows().map(window => {
            const frame = window.get_frame_rect();
            const app = tracker.get_window_app(window);
            return {
                title: window.get_title(), wmClass: window.get_wm_class(), pid: window.get_pid(),
                app: app ? app.get_id() : null, focused: window.has_focus(),
                x: frame.x, y: frame.y, width: frame.width, height: frame.height,
            };
        }));
    }
}

let helper = null;

function init() {}

function enable() {
    helper = new Helper();
    helper.enable();
}

function disable() {
    helper.disable();
    helper = null;
}
