// Grabs one key on the root window with each of the given modifier masks, as another
// application or a window manager would. Prints "grabbed" when every grab was granted,
// otherwise "refused"; then keeps its grabs until standard input closes.
// Arguments: KEYCODE MASK...
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 2;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto keycode = static_cast<xcb_keycode_t>(std::stoi(argv[1]));
    bool refused = false;
    for (int i = 2; i < argc; ++i) {
        const auto mask = static_cast<std::uint16_t>(std::stoi(argv[i]));
        auto cookie = xcb_grab_key_checked(connection, 0, root, mask, keycode,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    std::puts(refused ? "refused" : "grabbed");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    xcb_disconnect(connection);
    return 0;
}
