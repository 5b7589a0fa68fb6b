// The documentation pictures, rendered from the real views over sample data with a fixed
// clock: `vellumor --render-screenshots <dir> [--language en|nl]`. Needs no display and
// never touches the user's own history or settings.
#pragma once

#include <QStringList>
#include <string>
#include <variant>

#include "core/Platform.h"

namespace vellumor::ScreenshotRenderer {

// Pixels per point of every picture.
inline constexpr int scale = 2;
// Transparent room around each card, in points.
inline constexpr int margin = 32;

inline constexpr char usage[] = "usage: Vellumor --render-screenshots <dir> [--language en|nl]\n";

// A view that gave no picture (the file's name), or a file that could not be written
// (its full path).
struct NoImage {
    std::string fileName;
};
struct CannotWrite {
    std::string path;
};
using RenderError = std::variant<NoImage, CannotWrite>;
// "noImage(\"panel.png\")" and the like.
std::string describe(const RenderError& error);

bool isRequested(const QStringList& arguments);
// The whole mode; 0 when every picture was written, 1 when rendering failed, 2 for bad usage.
// Needs a QApplication on the offscreen platform.
int run(const QStringList& arguments, Platform wording);

}  // namespace vellumor::ScreenshotRenderer
