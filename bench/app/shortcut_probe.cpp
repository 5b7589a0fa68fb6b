// Tells whether another client holds Super+Shift+V (with Caps Lock and Num Lock on, the
// last combination a program grabs) by trying to grab it: exit status 0 when the grab is
// refused with BadAccess, 1 when it was free (the grab is dropped at once), 2 on error.
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <cstdlib>

int main() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols, 0x0076);
    if (!keycodes || *keycodes == XCB_NO_SYMBOL) return 2;
    const std::uint16_t mask = XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;
    // The ungrab follows in the same batch, so the key is ours for as short a time as can be.
    const xcb_void_cookie_t grab =
        xcb_grab_key_checked(connection, 0, root, mask, keycodes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_ungrab_key(connection, keycodes[0], root, mask);
    xcb_generic_error_t* error = xcb_request_check(connection, grab);
    const int status = !error ? 1 : error->error_code == XCB_ACCESS ? 0 : 2;
    std::free(error);
    std::free(keycodes);
    xcb_key_symbols_free(symbols);
    xcb_disconnect(connection);
    return status;
}
