// Vellumor's eyes and hands inside GNOME Shell: a D-Bus bridge with no interface of its
// own. It reports each change of the clipboard (and of the mouse selection, while the
// program asks for it) with its MIME types and the window that made it, reads a type only
// when the program asks, sets the clipboard, holds the program's shortcuts, places and
// focuses its panel, types the paste, and shows its notices ("Copied", "2 of 3") in the
// shell, where they take no focus. What to record, what is secret and what a
// shortcut means stay in the program.
//
// Written once for every GNOME Shell version: the entries pass in the libraries, and the
// build writes the 43-44 form of this file by turning its exports into declarations.

export const BRIDGE_VERSION = 2;
export const PROGRAM_NAME = 'app.vellumor.Vellumor';
export const BRIDGE_PATH = '/app/vellumor/Bridge';
export const CLIENT_PATH = '/app/vellumor/Vellumor/Bridge';
export const CLIENT_INTERFACE = 'app.vellumor.BridgeClient1';

// A read that the clipboard's owner has not finished by then is given up.
export const LONGEST_READ_MS = 5000;
// The largest notice picture taken, in device pixels and in bytes (the program's limits),
// its largest scale, and the longest fade.
export const NOTICE_MAX_WIDTH = 2560;
export const NOTICE_MAX_HEIGHT = 640;
export const NOTICE_MAX_BYTES = 2 * 1024 * 1024;
export const NOTICE_MAX_SCALE = 4;
const LONGEST_FADE_MS = 2000;
// The name of the notice's actor on the shell's top layer.
export const NOTICE_NAME = 'vellumor-notice';
// Names and ids are short; a longer value is no name.
const LONGEST_NAME = 1024;
// The shortcuts the program may hold, each under the name it gives it.
export const SHORTCUT_NAMES = ['toggle-panel', 'paste-next'];
// The selections the program may read, by the names it gives them.
export const SELECTION_NAMES = ['clipboard', 'primary'];

export const BRIDGE_XML = `<node>
  <interface name="app.vellumor.Bridge1">
    <method name="Register">
      <arg type="u" name="programVersion" direction="in"/>
      <arg type="u" name="bridgeVersion" direction="out"/>
      <arg type="s" name="shellVersion" direction="out"/>
    </method>
    <method name="Read">
      <arg type="s" name="selection" direction="in"/>
      <arg type="t" name="serial" direction="in"/>
      <arg type="s" name="mimeType" direction="in"/>
      <arg type="h" name="pipe" direction="in"/>
      <arg type="u" name="timeoutMs" direction="in"/>
    </method>
    <method name="SetClipboard">
      <arg type="s" name="mimeType" direction="in"/>
      <arg type="ay" name="data" direction="in"/>
      <arg type="t" name="serial" direction="out"/>
    </method>
    <method name="ClearClipboard"/>
    <method name="WatchPrimary">
      <arg type="b" name="watch" direction="in"/>
    </method>
    <method name="SetShortcut">
      <arg type="s" name="name" direction="in"/>
      <arg type="s" name="accelerator" direction="in"/>
      <arg type="b" name="held" direction="out"/>
    </method>
    <method name="ModifiersHeld">
      <arg type="b" name="held" direction="out"/>
    </method>
    <method name="PlaceWindows">
      <arg type="s" name="title" direction="in"/>
      <arg type="b" name="nearPointer" direction="in"/>
    </method>
    <method name="FocusedWindow">
      <arg type="a{sv}" name="window" direction="out"/>
    </method>
    <method name="RunningApplications">
      <arg type="aa{sv}" name="windows" direction="out"/>
    </method>
    <method name="Activate">
      <arg type="t" name="window" direction="in"/>
      <arg type="b" name="found" direction="out"/>
    </method>
    <method name="Paste">
      <arg type="b" name="withShift" direction="in"/>
    </method>
    <method name="ShowNotice">
      <arg type="ay" name="picture" direction="in"/>
      <arg type="u" name="scale" direction="in"/>
      <arg type="u" name="bottomGap" direction="in"/>
    </method>
    <method name="HideNotice">
      <arg type="u" name="fadeMs" direction="in"/>
    </method>
    <signal name="Ready">
      <arg type="u" name="bridgeVersion"/>
    </signal>
  </interface>
</node>`;

// What an announcement of the clipboard is, from the source it names and what came
// before it. mutter keeps a copy of the content when its owner exits and announces that
// copy as a new owner with no application behind it: that is the same copy, not a new
// one, and so is a second announcement of the same source.
export function kindOfChange(previous, source, {ownSource, isMemorySource}) {
    if (!source)
        return 'emptied';
    if (source === ownSource)
        return 'own';
    if (previous.source === source)
        return 'restated';
    if (previous.emptied && isMemorySource && previous.lastSource !== ownSource)
        return 'restated';
    return 'new';
}

// Whether a process's executable (as /proc/PID/exe reads) is the installed program; a
// binary replaced by an upgrade reads with " (deleted)" behind its path.
export function isProgramExecutable(target, program) {
    if (!target || !program || !program.startsWith('/'))
        return false;
    return target === program || target === `${program} (deleted)`;
}

const ACCESS_DENIED = 'org.freedesktop.DBus.Error.AccessDenied';

// Why a caller may not register, or null when it may: it owns the program's bus name (a
// sandboxed application cannot), runs the installed executable (another process of the
// user's cannot pass for it), and speaks this version of the interface.
export function registrationRefusal({sender, nameOwner, executable, program, programVersion}) {
    if (!sender || nameOwner !== sender)
        return {error: ACCESS_DENIED, message: `Only the owner of ${PROGRAM_NAME} may register.`};
    if (!isProgramExecutable(executable, program))
        return {error: ACCESS_DENIED, message: 'Only the installed program may register.'};
    if (programVersion !== BRIDGE_VERSION) {
        return {
            error: 'app.vellumor.Bridge.Error.Version',
            message: `The program speaks version ${programVersion}, this extension version ${BRIDGE_VERSION}.`,
        };
    }
    return null;
}

const PNG_SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];

// The size of a notice picture (`bytes`, a Uint8Array), read from its PNG header before
// anything of it is decoded; null for anything but a PNG of 8-bit RGBA, not interlaced,
// within the limits. The shell's decoders are never handed anything else.
export function noticePictureSize(bytes) {
    if (!(bytes instanceof Uint8Array) || bytes.length < 33 || bytes.length > NOTICE_MAX_BYTES)
        return null;
    if (PNG_SIGNATURE.some((byte, i) => bytes[i] !== byte))
        return null;
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    // The header comes first: 13 bytes of IHDR.
    if (view.getUint32(8) !== 13 || String.fromCharCode(...bytes.subarray(12, 16)) !== 'IHDR')
        return null;
    const width = view.getUint32(16), height = view.getUint32(20);
    if (width < 1 || height < 1 || width > NOTICE_MAX_WIDTH || height > NOTICE_MAX_HEIGHT)
        return null;
    const [depth, colour, compression, filter, interlace] = bytes.subarray(24, 29);
    if (depth !== 8 || colour !== 6 || compression !== 0 || filter !== 0 || interlace !== 0)
        return null;
    return {width, height};
}

// Where the notice goes: centred on the area, `bottomGap` above its bottom edge, kept in it.
export function noticePlacement(size, area, bottomGap) {
    const x = area.x + Math.round((area.width - size.width) / 2);
    const y = area.y + area.height - Math.min(bottomGap, area.height) - size.height;
    return {x: Math.max(x, area.x), y: Math.max(y, area.y)};
}

// The GTK accelerator the program asked for, accepted only in the form it writes:
// modifiers in angle brackets, then a hexadecimal X11 keycode.
export function isAccelerator(text) {
    return /^(<(Control|Shift|Alt|Super)>)*0x[0-9a-f]{2,3}$/.test(text);
}

// Where a window of this size goes: its top left corner 4 right of and 4 below the
// pointer, or centred and raised by 8 % of the area's height; kept 8 inside the area.
export function placement(size, pointer, area, nearPointer) {
    const margin = 8;
    let x, y;
    if (nearPointer) {
        x = pointer.x + 4;
        y = pointer.y + 4;
    } else {
        x = area.x + Math.round((area.width - size.width) / 2);
        y = area.y + Math.round((area.height - size.height) / 2 - area.height * 0.08);
    }
    x = Math.min(x, area.x + area.width - margin - size.width);
    y = Math.min(y, area.y + area.height - margin - size.height);
    return {x: Math.max(x, area.x + margin), y: Math.max(y, area.y + margin)};
}

/**
 * The libraries the entries pass in (the two import styles cannot share a file).
 *
 * @typedef {object} Libraries
 * @property {typeof import('gi://Clutter').default} Clutter
 * @property {typeof import('gi://Cogl').default} Cogl
 * @property {typeof import('gi://GdkPixbuf').default} GdkPixbuf
 * @property {typeof import('gi://Gio').default} Gio
 * @property {typeof import('gi://GLib').default} GLib
 * @property {typeof import('gi://Meta').default} Meta
 * @property {typeof import('gi://Shell').default} Shell
 * @property {typeof import('gi://St').default} St
 * @property {typeof import('resource:///org/gnome/shell/ui/main.js')} Main
 * @property {(fd: number) => import('gi://Gio').default.OutputStream} outputStreamForFd
 */

// What the bridge knows of a selection before anything of it is announced.
function unannounced() {
    return {source: null, emptied: false, lastSource: null};
}

// The modifiers that would change what the paste's keys mean.
function modifierMask(Clutter) {
    const {SHIFT_MASK, CONTROL_MASK, MOD1_MASK, MOD4_MASK, SUPER_MASK, META_MASK, HYPER_MASK} = Clutter.ModifierType;
    return SHIFT_MASK | CONTROL_MASK | MOD1_MASK | MOD4_MASK | SUPER_MASK | META_MASK | HYPER_MASK;
}

function nameOrNothing(value) {
    return typeof value === 'string' && value.length > 0 && value.length <= LONGEST_NAME ? value : null;
}

export class Bridge {
    /**
     * @param {Libraries} libs
     * @param {{program: string, shellVersion: string}} about - program: the absolute path
     *   of the one executable allowed to register
     */
    constructor(libs, {program, shellVersion}) {
        this._libs = libs;
        this._program = program;
        this._shellVersion = shellVersion;
    }

    enable() {
        const {Gio, Meta, Clutter} = this._libs;
        this._client = null;
        this._clientPid = 0;
        this._clientWatch = 0;
        // The clipboard is followed from the start (its serials tell the program's reads
        // from another owner's); the mouse selection only while the program asks for it.
        this._selections = {
            clipboard: {type: Meta.SelectionType.SELECTION_CLIPBOARD, notice: 'ClipboardChanged',
                watched: true, serial: 0, change: unannounced()},
            primary: {type: Meta.SelectionType.SELECTION_PRIMARY, notice: 'PrimaryChanged',
                watched: false, serial: 0, change: unannounced()},
        };
        this._ownSource = null;
        this._reads = new Set();
        // name -> {action, actionName}, for each shortcut held
        this._shortcuts = new Map();
        this._placing = null;
        this._notice = null;
        this._signals = [];
        this._keyboard = Clutter.get_default_backend().get_default_seat()
            .create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);

        this._object = Gio.DBusExportedObject.wrapJSObject(BRIDGE_XML, this);
        this._object.export(Gio.DBus.session, BRIDGE_PATH);

        const selection = global.display.get_selection();
        this._connect(selection, 'owner-changed', (selection_, type, source) => {
            for (const watched of Object.values(this._selections)) {
                if (type === watched.type)
                    this._onOwnerChanged(watched, source);
            }
        });
        this._connect(global.display, 'accelerator-activated', (display_, action) => {
            for (const [name, held] of this._shortcuts) {
                if (action !== held.action)
                    continue;
                this._callClient('ShortcutPressed', new this._libs.GLib.Variant('(s)', [name]));
            }
        });
        this._connect(global.display, 'window-created', (display_, window) => this._onWindowCreated(window));
        // A program that runs already hears that it can register again.
        this._object.emit_signal('Ready', new this._libs.GLib.Variant('(u)', [BRIDGE_VERSION]));
    }

    disable() {
        if (this._client)
            this._callClient('Closing', null);
        this._forgetClient();
        for (const [object, id] of this._signals)
            object.disconnect(id);
        this._signals = [];
        this._object.unexport();
        this._object = null;
        this._keyboard = null;
        this._selections = null;
        this._ownSource = null;
    }

    _connect(object, name, handler) {
        this._signals.push([object, object.connect(name, handler)]);
    }

    // The state a program leaves when it goes: no shortcut, no placement, no read, and
    // the mouse selection no longer followed.
    _forgetClient() {
        for (const cancellable of this._reads)
            cancellable.cancel();
        this._reads.clear();
        for (const name of [...this._shortcuts.keys()])
            this._dropShortcut(name);
        this._watchPrimary(false);
        this._placing = null;
        this._removeNotice();
        if (this._clientWatch)
            this._libs.Gio.bus_unwatch_name(this._clientWatch);
        this._clientWatch = 0;
        this._client = null;
        this._clientPid = 0;
    }

    // --- the clipboard

    _onOwnerChanged(selection, source) {
        const {Meta, Shell} = this._libs;
        // Off, the mouse selection is not even noted.
        if (!selection.watched)
            return;
        // Only the clipboard is ever written by us.
        const isClipboard = selection === this._selections.clipboard;
        const kind = kindOfChange(selection.change, source, {
            ownSource: isClipboard ? this._ownSource : null,
            isMemorySource: source instanceof Meta.SelectionSourceMemory,
        });
        selection.serial += 1;
        selection.change = {
            source,
            emptied: kind === 'emptied',
            lastSource: source ?? selection.change.lastSource,
        };
        if (isClipboard && kind !== 'own' && source !== this._ownSource)
            this._ownSource = null;
        if (!this._client)
            return;
        // Who made it is taken now, before anything is read: a window that takes the
        // focus a moment later did not make this copy.
        const origin = kind === 'new' ? this._windowFacts(global.display.focus_window,
            Shell.WindowTracker.get_default().focus_app) : {};
        origin.locked = new this._libs.GLib.Variant('b', Boolean(this._libs.Main.sessionMode.isLocked));
        const types = source ? source.get_mimetypes() : [];
        this._callClient(selection.notice, new this._libs.GLib.Variant('(tsasa{sv})',
            [selection.serial, kind, types, origin]));
    }

    // Turned on, the mouse selection is followed from its next change; turned off, what
    // was known of it is forgotten.
    _watchPrimary(watch) {
        const primary = this._selections.primary;
        primary.watched = watch;
        primary.change = unannounced();
    }

    WatchPrimaryAsync([watch], invocation) {
        if (!this._fromClient(invocation))
            return;
        this._watchPrimary(Boolean(watch));
        invocation.return_value(null);
    }

    /**
     * @param {import('gi://Meta').default.Window | null} window
     * @param {import('gi://Shell').default.App | null} app
     * @returns {{[key: string]: import('gi://GLib').default.Variant}}
     */
    _windowFacts(window, app) {
        const {GLib} = this._libs;
        /** @type {{[key: string]: import('gi://GLib').default.Variant}} */
        const facts = {};
        const text = (key, value) => {
            const name = nameOrNothing(value);
            if (name)
                facts[key] = new GLib.Variant('s', name);
        };
        // An application the shell could not match to a desktop entry has an id of its own
        // making ("window:N"), which names nothing.
        if (app && !app.get_id().startsWith('window:')) {
            text('app-id', app.get_id());
            text('app-name', app.get_name());
        }
        if (window) {
            text('wm-class', window.get_wm_class());
            text('wm-instance', window.get_wm_class_instance());
            text('gtk-app-id', window.get_gtk_application_id());
            text('sandbox-app-id', window.get_sandboxed_app_id());
            facts['pid'] = new GLib.Variant('x', window.get_pid());
            facts['window'] = new GLib.Variant('t', window.get_id());
        }
        return facts;
    }

    ReadAsync([selectionName, serial, mimeType, pipeIndex, timeoutMs], invocation) {
        if (!this._fromClient(invocation))
            return;
        const {Gio, GLib} = this._libs;
        const fds = invocation.get_message().get_unix_fd_list();
        let fd = -1;
        try {
            fd = fds ? fds.get(pipeIndex) : -1;
        } catch (e) {
            fd = -1;
        }
        if (fd < 0) {
            invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs', 'No pipe was given.');
            return;
        }
        const output = this._libs.outputStreamForFd(fd);
        const followed = SELECTION_NAMES.includes(selectionName) ? this._selections[selectionName] : null;
        if (!followed || !followed.watched) {
            output.close(null);
            invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs', 'That selection is not followed.');
            return;
        }
        // Only the change the program judged may be read: another owner's content would be
        // taken for it.
        const change = followed.change;
        if (serial !== followed.serial || !change.source || !change.source.get_mimetypes().includes(mimeType)) {
            output.close(null);
            invocation.return_dbus_error('app.vellumor.Bridge.Error.Stale', 'The clipboard has changed since.');
            return;
        }
        const cancellable = new Gio.Cancellable();
        this._reads.add(cancellable);
        const limit = Math.min(Math.max(timeoutMs, 1), LONGEST_READ_MS);
        const timeout = GLib.timeout_add(GLib.PRIORITY_DEFAULT, limit, () => {
            cancellable.cancel();
            return GLib.SOURCE_REMOVE;
        });
        // The program stops reading at its own size limit and closes the pipe, which ends
        // the transfer; the shell itself holds no more than the transfer's buffer.
        global.display.get_selection().transfer_async(followed.type, mimeType, -1,
            output, cancellable, (selection, result) => {
                GLib.source_remove(timeout);
                this._reads.delete(cancellable);
                let done = false;
                try {
                    done = selection.transfer_finish(result);
                } catch (e) {
                    done = false;
                }
                try {
                    output.close(null);
                } catch (e) {
                    // closed already by the transfer
                }
                if (done)
                    invocation.return_value(null);
                else
                    invocation.return_dbus_error('app.vellumor.Bridge.Error.Unread', 'The owner did not answer.');
            });
    }

    SetClipboardAsync([mimeType, data], invocation) {
        if (!this._fromClient(invocation))
            return;
        const {GLib, Meta} = this._libs;
        let source;
        try {
            source = Meta.SelectionSourceMemory.new(mimeType, new GLib.Bytes(data));
        } catch (e) {
            invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs', 'The type cannot be offered.');
            return;
        }
        this._ownSource = source;
        global.display.get_selection().set_owner(Meta.SelectionType.SELECTION_CLIPBOARD, source);
        invocation.return_value(new GLib.Variant('(t)', [this._selections.clipboard.serial]));
    }

    ClearClipboardAsync(params_, invocation) {
        if (!this._fromClient(invocation))
            return;
        const {Meta} = this._libs;
        global.display.get_selection().unset_owner(Meta.SelectionType.SELECTION_CLIPBOARD,
            this._selections.clipboard.change.source ?? null);
        invocation.return_value(null);
    }

    // --- the shortcuts

    // Each name holds at most one accelerator; an empty one lets go of it.
    SetShortcutAsync([name, accelerator], invocation) {
        if (!this._fromClient(invocation))
            return;
        const {GLib, Meta, Shell, Main} = this._libs;
        if (!SHORTCUT_NAMES.includes(name)) {
            invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs', 'No shortcut has that name.');
            return;
        }
        this._dropShortcut(name);
        let held = false;
        if (isAccelerator(accelerator)) {
            const action = global.display.grab_accelerator(accelerator, Meta.KeyBindingFlags.NONE);
            if (action !== Meta.KeyBindingAction.NONE) {
                const actionName = Meta.external_binding_name_for_action(action);
                Main.wm.allowKeybinding(actionName, Shell.ActionMode.NORMAL | Shell.ActionMode.OVERVIEW);
                this._shortcuts.set(name, {action, actionName});
                held = true;
            }
        }
        invocation.return_value(new GLib.Variant('(b)', [held]));
    }

    _dropShortcut(name) {
        const held = this._shortcuts.get(name);
        if (!held)
            return;
        const {Shell, Main} = this._libs;
        global.display.ungrab_accelerator(held.action);
        Main.wm.allowKeybinding(held.actionName, Shell.ActionMode.NONE);
        this._shortcuts.delete(name);
    }

    // Whether a modifier key is down: typed now, a paste would be Super+Ctrl+V or the like.
    ModifiersHeldAsync(params_, invocation) {
        if (!this._fromClient(invocation))
            return;
        const {Clutter, GLib} = this._libs;
        const [, , modifiers] = global.get_pointer();
        const held = (modifiers & modifierMask(Clutter)) !== 0;
        invocation.return_value(new GLib.Variant('(b)', [held]));
    }

    // --- windows

    PlaceWindowsAsync([title, nearPointer], invocation) {
        if (!this._fromClient(invocation))
            return;
        this._placing = title ? {title, nearPointer} : null;
        invocation.return_value(null);
    }

    _onWindowCreated(window) {
        if (!this._placing || !this._clientPid || window.get_pid() !== this._clientPid)
            return;
        const {Main} = this._libs;
        // A Wayland window has its size, and often its title, once its first frame is shown.
        const actor = window.get_compositor_private();
        if (!actor)
            return;
        const id = actor.connect('first-frame', () => {
            actor.disconnect(id);
            if (!this._placing || window.get_title() !== this._placing.title)
                return;
            // One window per request: a later window of the same title (Qt names each
            // window after the program) is not the panel, and must not take the focus.
            const {nearPointer} = this._placing;
            this._placing = null;
            const frame = window.get_frame_rect();
            const [x, y] = global.get_pointer();
            const area = Main.layoutManager.getWorkAreaForMonitor(window.get_monitor());
            const where = placement({width: frame.width, height: frame.height}, {x, y}, area, nearPointer);
            window.move_frame(true, where.x, where.y);
            Main.activateWindow(window, global.get_current_time());
        });
    }

    FocusedWindowAsync(params_, invocation) {
        if (!this._fromClient(invocation))
            return;
        const {GLib, Shell} = this._libs;
        const window = global.display.focus_window;
        const facts = window ? this._windowFacts(window, Shell.WindowTracker.get_default().get_window_app(window)) : {};
        invocation.return_value(new GLib.Variant('(a{sv})', [facts]));
    }

    RunningApplicationsAsync(params_, invocation) {
        if (!this._fromClient(invocation))
            return;
        const {GLib, Shell} = this._libs;
        const tracker = Shell.WindowTracker.get_default();
        const windows = global.display.list_all_windows()
            .filter(window => !window.is_override_redirect() && !window.skip_taskbar)
            .map(window => this._windowFacts(window, tracker.get_window_app(window)));
        invocation.return_value(new GLib.Variant('(aa{sv})', [windows]));
    }

    ActivateAsync([id], invocation) {
        if (!this._fromClient(invocation))
            return;
        const {GLib, Main} = this._libs;
        const window = global.display.list_all_windows().find(w => w.get_id() === id);
        if (window)
            Main.activateWindow(window, global.get_current_time());
        invocation.return_value(new GLib.Variant('(b)', [Boolean(window)]));
    }

    PasteAsync([withShift], invocation) {
        if (!this._fromClient(invocation))
            return;
        const {Clutter} = this._libs;
        const keys = [Clutter.KEY_Control_L].concat(withShift ? [Clutter.KEY_Shift_L] : [], [Clutter.KEY_v]);
        // Microseconds, as the device counts them.
        let time = global.get_current_time() * 1000;
        for (const key of keys)
            this._keyboard.notify_keyval(time++, key, Clutter.KeyState.PRESSED);
        for (const key of keys.reverse())
            this._keyboard.notify_keyval(time++, key, Clutter.KeyState.RELEASED);
        invocation.return_value(null);
    }

    // --- the notice

    // The program's notice, drawn by it: shown above every window on the monitor with the
    // pointer, where it takes neither the keyboard nor the pointer. A second replaces it.
    ShowNoticeAsync([picture, scale, bottomGap], invocation) {
        if (!this._fromClient(invocation))
            return;
        const size = noticePictureSize(picture);
        const content = size && scale >= 1 && scale <= NOTICE_MAX_SCALE ? this._noticeContent(picture, size) : null;
        if (!content) {
            invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs', 'That is no notice picture.');
            return;
        }
        const {Main, St} = this._libs;
        this._removeNotice();
        // Nothing of the program's goes over the lock screen.
        if (Main.sessionMode.isLocked) {
            invocation.return_value(null);
            return;
        }
        const width = Math.ceil(size.width / scale), height = Math.ceil(size.height / scale);
        const notice = new St.Widget({name: NOTICE_NAME, reactive: false, can_focus: false, track_hover: false,
            width, height});
        notice.set_content(content);
        const area = Main.layoutManager.getWorkAreaForMonitor(global.display.get_current_monitor());
        const where = noticePlacement({width, height}, area, bottomGap);
        notice.set_position(where.x, where.y);
        Main.layoutManager.addTopChrome(notice, {affectsInputRegion: false});
        this._notice = notice;
        invocation.return_value(null);
    }

    // Fades the notice away over the time given (none: at once).
    HideNoticeAsync([fadeMs], invocation) {
        if (!this._fromClient(invocation))
            return;
        const notice = this._notice;
        const duration = Math.min(fadeMs, LONGEST_FADE_MS);
        if (notice && duration > 0) {
            // @ts-ignore: the shell gives every actor ease(), its types do not say so
            notice.ease({
                opacity: 0, duration, mode: this._libs.Clutter.AnimationMode.EASE_OUT_QUAD,
                onComplete: () => {
                    if (this._notice === notice)
                        this._removeNotice();
                },
            });
        } else {
            this._removeNotice();
        }
        invocation.return_value(null);
    }

    _removeNotice() {
        const notice = this._notice;
        if (!notice)
            return;
        this._notice = null;
        notice.remove_all_transitions();
        this._libs.Main.layoutManager.removeChrome(notice);
        notice.destroy();
    }

    // The picture decoded as PNG alone, at the size its header gave; null when it is not.
    _noticeContent(picture, size) {
        const {Cogl, GdkPixbuf, GLib, St} = this._libs;
        let pixbuf = null;
        const loader = GdkPixbuf.PixbufLoader.new_with_type('png');
        try {
            loader.write_bytes(new GLib.Bytes(picture));
            loader.close();
            pixbuf = loader.get_pixbuf();
        } catch (e) {
            try {
                loader.close();
            } catch (e2) {
                // closed already by the failure
            }
            return null;
        }
        if (!pixbuf || pixbuf.get_width() !== size.width || pixbuf.get_height() !== size.height ||
            pixbuf.get_n_channels() !== 4 || !pixbuf.get_has_alpha())
            return null;
        const content = St.ImageContent.new_with_preferred_size(size.width, size.height);
        const pixels = [pixbuf.read_pixel_bytes(), Cogl.PixelFormat.RGBA_8888, size.width, size.height,
            pixbuf.get_rowstride()];
        try {
            // @ts-ignore: before 48 the content takes no Cogl context
            content.set_bytes(...pixels);
        } catch (e) {
            const context = global.stage.context.get_backend().get_cogl_context();
            // @ts-ignore: the arguments are those of the declaration
            content.set_bytes(context, ...pixels);
        }
        return content;
    }

    // --- who may call

    // The one program that may use the bridge (see registrationRefusal). A caller that
    // does not own the name is refused before its process is looked at.
    RegisterAsync([programVersion], invocation) {
        const {Gio, GLib} = this._libs;
        const sender = invocation.get_sender();
        const bus = Gio.DBus.session;
        const ask = (method, name, next) => bus.call('org.freedesktop.DBus', '/org/freedesktop/DBus',
            'org.freedesktop.DBus', method, new GLib.Variant('(s)', [name]), null, Gio.DBusCallFlags.NONE, 1000,
            null, (connection, result) => {
                let value = null;
                try {
                    value = connection.call_finish(result).deepUnpack()[0];
                } catch (e) {
                    value = null;
                }
                next(value);
            });
        const decide = (nameOwner, pid, executable) => {
            const refusal = registrationRefusal({
                sender, nameOwner, executable, program: this._program, programVersion,
            });
            if (refusal) {
                invocation.return_dbus_error(refusal.error, refusal.message);
                return;
            }
            this._forgetClient();
            this._client = sender;
            this._clientPid = pid;
            this._clientWatch = Gio.bus_watch_name_on_connection(bus, sender, Gio.BusNameWatcherFlags.NONE,
                null, () => this._forgetClient());
            invocation.return_value(new GLib.Variant('(us)', [BRIDGE_VERSION, this._shellVersion]));
        };
        ask('GetNameOwner', PROGRAM_NAME, nameOwner => {
            if (nameOwner !== sender) {
                decide(nameOwner, 0, null);
                return;
            }
            ask('GetConnectionUnixProcessID', sender, pid => {
                let executable = null;
                try {
                    executable = pid ? GLib.file_read_link(`/proc/${pid}/exe`) : null;
                } catch (e) {
                    executable = null;
                }
                decide(nameOwner, pid, executable);
            });
        });
    }

    _fromClient(invocation) {
        if (this._client && invocation.get_sender() === this._client)
            return true;
        invocation.return_dbus_error(ACCESS_DENIED, 'Only the registered program may call.');
        return false;
    }

    // Notices go to the registered program alone, never as a signal anyone may hear.
    _callClient(method, parameters) {
        const {Gio} = this._libs;
        Gio.DBus.session.call(this._client, CLIENT_PATH, CLIENT_INTERFACE, method, parameters, null,
            Gio.DBusCallFlags.NO_AUTO_START, 5000, null, (connection, result) => {
                try {
                    connection.call_finish(result);
                } catch (e) {
                    // A program that has gone is forgotten when its name vanishes.
                }
            });
    }
}
