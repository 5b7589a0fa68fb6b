// The library's one exported symbol, named as PictureLibrary::entryPoint; everything else
// in it is hidden.
#include "core/pictures/Pictures.h"

namespace {

using namespace vellumor;

constexpr PictureLibrary::Functions functions{
    .ready = Pictures::ready,
    .pixelSize = Pictures::pixelSize,
    .pngData = Pictures::pngData,
    .uprightPNGData = Pictures::uprightPNGData,
    .writeUprightPNG = Pictures::writeUprightPNG,
    .thumbnailPNG = Pictures::thumbnailPNG,
    .encodePNG = Pictures::encodePNG,
    .tiffData = Pictures::tiffData,
    .prepareImage = Pictures::prepareImage,
    .preparePNG = Pictures::preparePNG,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const PictureLibrary::Functions* vellumor_picture_library_v2() {
    return &functions;
}
