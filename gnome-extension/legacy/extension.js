// The entry for GNOME Shell 43 and 44, which load extensions as imports-style scripts.
/* exported init, enable, disable */
const {Clutter, Cogl, GdkPixbuf, Gio, GLib, Meta, Shell, St} = imports.gi;
const Main = imports.ui.main;
const Config = imports.misc.config;
const Me = imports.misc.extensionUtils.getCurrentExtension();
const {Bridge} = Me.imports.bridge;

let bridge = null;

function init() {}

function enable() {
    bridge = new Bridge({
        Clutter, Cogl, GdkPixbuf, Gio, GLib, Meta, Shell, St, Main,
        outputStreamForFd: fd => new Gio.UnixOutputStream({fd, close_fd: true}),
    }, {program: Me.metadata['vellumor-program'], shellVersion: Config.PACKAGE_VERSION});
    bridge.enable();
}

function disable() {
    bridge.disable();
    bridge = null;
}
