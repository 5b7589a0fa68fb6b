// Whether a compositing manager runs: the owner of the _NET_WM_CM_S<screen> selection.
// Asked once, on Qt's own X connection; other platforms count as composited when Qt says
// windows can be translucent there.
#include <QGuiApplication>
#include <QString>
#include <xcb/xcb.h>

#include "app/shared/VisualEffectBackground.h"

namespace vellumor {

bool VisualEffectBackground::compositing() {
    static const bool composited = [] {
        if (QGuiApplication::platformName() == QStringLiteral("offscreen")) return true;
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11) return false;
        xcb_connection_t* connection = x11->connection();
        if (!connection) return false;
        int screen = 0;
        const QByteArray display = qgetenv("DISPLAY");
        if (const qsizetype dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':'))
            screen = display.mid(dot + 1).toInt();
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.constData()),
            nullptr);
        if (!atom) return false;
        const xcb_atom_t selection = atom->atom;
        std::free(atom);
        if (selection == XCB_ATOM_NONE) return false;
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
        if (!owner) return false;
        const bool owned = owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
        return owned;
    }();
    return composited;
}

}  // namespace vellumor
