#pragma once

#include "core/PixelImage.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace platform {

// A picture that the system's imaging component cannot read: the text names the file and says so.
class EPictureImportError : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

// Decodes any picture the system's imaging component (WIC) reads (BMP, JPEG, PNG, GIF, TIFF,
// ...) into a 24-bit image; its first frame for a file of several. nullopt when the file cannot
// be opened or decoded.
std::optional<core::Image> decodePicture(const std::string& path);

// Makes a picture of any common format usable where only bitmap files are read. A bitmap file
// that loadBitmapFile reads is used as it is: its own path comes back. Anything else is decoded
// once and written as a 24-bit BMP into `folder` (which must exist), named after the source
// ("Holiday.jpg" gives "Holiday.bmp"); a file of that name that holds another picture is kept,
// and the next free name "Holiday-2.bmp", "Holiday-3.bmp", ... is taken instead, while one that
// holds the very same conversion is reused. The BMP is written through a temporary file and a
// replace. Throws EPictureImportError when the source cannot be decoded (nothing is written
// then) and EFCreateError when the BMP cannot be written.
std::string importPicture(const std::string& source, const std::string& folder);

} // namespace platform
