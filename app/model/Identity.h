// Who this application is to the desktop.
#pragma once

namespace vellumor::Identity {

// The desktop-entry id, which also names the lock, the socket and the save thread.
inline constexpr char applicationID[] = "app.vellumor.Vellumor";
inline constexpr char applicationName[] = "Vellumor";

}  // namespace vellumor::Identity
