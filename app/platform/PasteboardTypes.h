// Type identifiers that the platform layer translates to and from the desktop's formats.
#pragma once

#include "core/Privacy.h"

namespace vellumor::platform::PasteboardTypes {

inline constexpr const char* string = "public.utf8-plain-text";
inline constexpr const char* rtf = "public.rtf";
inline constexpr const char* html = "public.html";
inline constexpr const char* fileURL = "public.file-url";
inline constexpr const char* url = "public.url";
inline constexpr const char* png = "public.png";
inline constexpr const char* tiff = "public.tiff";
inline constexpr const char* jpeg = "public.jpeg";
inline constexpr const char* heic = "public.heic";
inline constexpr const char* gif = "com.compuserve.gif";
inline constexpr const char* webp = "public.webp";
// The markers the platform layer itself produces: a password manager's hint is reported as
// the concealed marker, and our writes carry the own-item marker.
inline constexpr const char* concealed = PasteboardMarkers::concealed.data();
inline constexpr const char* ownItem = PasteboardMarkers::vellumor.data();

}  // namespace vellumor::platform::PasteboardTypes
