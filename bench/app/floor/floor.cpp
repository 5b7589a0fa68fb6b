// The floor the running program is measured against: the least a Qt Widgets tray program
// does to offer a clipboard history. It reads the history document with QJsonDocument and
// keeps it, as a naive program would, grabs Super+Shift+V on X11 and shows a tray icon;
// nothing else. Usage: vellumor_floor [DATA_FOLDER] (default: $VELLUMOR_DATA_DIR).
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QJsonDocument>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr xcb_keysym_t keysymV = 0x0076;
// Super and Shift, with and without Caps Lock and Num Lock (Mod2 on a standard keymap).
constexpr std::uint16_t modifiers = XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT;
constexpr std::uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

bool grabShortcut() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return false;
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols, keysymV);
    bool granted = keycodes && *keycodes != XCB_NO_SYMBOL;
    if (granted) {
        for (const std::uint16_t variant : variants) {
            xcb_generic_error_t* error = xcb_request_check(
                connection, xcb_grab_key_checked(connection, 0, root, modifiers | variant, keycodes[0],
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            if (error) granted = false;
            std::free(error);
        }
    }
    std::free(keycodes);
    xcb_key_symbols_free(symbols);
    return granted;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("VELLUMOR_DATA_DIR");

    // Kept for the life of the program, as a program that shows the history from it would.
    QJsonDocument history;
    QFile file(folder + "/history.json");
    if (file.open(QIODevice::ReadOnly)) history = QJsonDocument::fromJson(file.readAll());

    if (!grabShortcut()) std::fputs("vellumor_floor: Super+Shift+V is taken\n", stderr);

    QPixmap pixmap(22, 22);
    pixmap.fill(QColor(0x4a, 0x7a, 0xc0));
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();
    return application.exec();
}
