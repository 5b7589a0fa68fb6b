// The factories: each picks the X11 backend when Qt runs on X11, the headless one otherwise.
#include <QGuiApplication>
#include <cstdlib>

#include "app/platform/Applications.h"
#include "app/platform/GlobalShortcut.h"
#include "app/platform/KeySender.h"
#include "app/platform/Pasteboard.h"
#include "app/platform/headless/FilePasteboard.h"
#include "app/platform/headless/HeadlessApplications.h"
#include "app/platform/headless/HeadlessGlobalShortcut.h"
#include "app/platform/headless/HeadlessKeySender.h"
#include "app/platform/x11/X11Applications.h"
#include "app/platform/x11/X11GlobalShortcut.h"
#include "app/platform/x11/X11KeySender.h"
#include "app/platform/x11/X11Pasteboard.h"

namespace vellumor::platform {
namespace {

bool onX11() { return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb"); }

}  // namespace

std::unique_ptr<Pasteboard> makeWatchedPasteboard() {
    const char* name = std::getenv("VELLUMOR_PASTEBOARD");
    if (name && *name) return std::make_unique<FilePasteboard>(FilePasteboard::named(name));
    if (onX11()) return std::make_unique<X11Pasteboard>();
    // Without a desktop clipboard (the offscreen platform), a private one stands in.
    return std::make_unique<FilePasteboard>(FilePasteboard::named("default"));
}

std::unique_ptr<Applications> makeApplications() {
    if (onX11()) return std::make_unique<X11Applications>();
    return std::make_unique<HeadlessApplications>();
}

std::unique_ptr<GlobalShortcut> makeGlobalShortcut() {
    if (onX11()) return std::make_unique<X11GlobalShortcut>();
    return std::make_unique<HeadlessGlobalShortcut>();
}

std::unique_ptr<KeySender> makeKeySender() {
    if (onX11()) return std::make_unique<X11KeySender>();
    return std::make_unique<HeadlessKeySender>();
}

}  // namespace vellumor::platform
