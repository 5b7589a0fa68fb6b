// The entry for GNOME Shell 45 and later, which load extensions as ES modules.
import Clutter from 'gi://Clutter';
import Cogl from 'gi://Cogl';
import GdkPixbuf from 'gi://GdkPixbuf';
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import Shell from 'gi://Shell';
import St from 'gi://St';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import * as Config from 'resource:///org/gnome/shell/misc/config.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

import {Bridge} from './bridge.js';

// GLib 2.80 moved the Unix streams to a library of their own; older ones have them in Gio.
let UnixOutputStream = null;
try {
    // @ts-ignore: a library newer than some of the versions this build supports
    UnixOutputStream = (await import('gi://GioUnix')).default.OutputStream;
} catch (e) {
    UnixOutputStream = Gio.UnixOutputStream;
}

export default class VellumorBridge extends Extension {
    enable() {
        this._bridge = new Bridge({
            Clutter, Cogl, GdkPixbuf, Gio, GLib, Meta, Shell, St, Main,
            outputStreamForFd: fd => new UnixOutputStream({fd, close_fd: true}),
        }, {program: this.metadata['vellumor-program'], shellVersion: Config.PACKAGE_VERSION});
        this._bridge.enable();
    }

    disable() {
        this._bridge.disable();
        this._bridge = null;
    }
}
