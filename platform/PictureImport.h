#pragma once

#include "core/PixelImage.h"

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace platform {

// A picture that cannot be converted: the text names the file and says why, in words for the user.
class EPictureImportError : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

struct PictureSize {
    int width = 0;
    int height = 0;
};

// The size a picture of `picture` is converted at: its own when it fits into `box`, otherwise the
// largest of its proportions that does (each side at least 1). Never more than calendar's bitmap
// reader takes (core::kBmpMaxSide a side, core::kBmpMaxPixels in all), whatever the box.
PictureSize convertedSize(PictureSize picture, PictureSize box);

// A path as the user gave it: the wide form reaches a file whose name lies outside the ANSI code
// page, which an ANSI path cannot name.
std::wstring widePath(const std::string& path);

// Decodes the first frame (page) of any picture the system's imaging component (WIC) reads (BMP,
// JPEG, PNG of 8 or 16 bits, GIF, TIFF, ...) into a 24-bit image scaled down into `box` as it is
// decoded (convertedSize), so that no full-size copy of a large picture is made here. `stop`, when
// given and set, ends the decoding between rows. Throws EPictureImportError, naming the file, for a
// device name, a folder, a file that cannot be opened and one that is no picture the system reads.
core::Image decodePicture(const std::wstring& path, PictureSize box, const std::atomic<bool>* stop = nullptr);

// Makes a picture of any common format usable where only bitmap files are read, by ANSI name. A
// bitmap file that loadBitmapFile reads, under a name of the ANSI code page, is used as it is: its
// own path comes back. Anything else is decoded once (decodePicture, scaled into `box`) and written
// as a 24-bit BMP into `folder` (which must exist), named after the source ("Holiday.jpg" gives
// "Holiday.bmp"; characters outside the ANSI code page become "_", and a name that the system
// would open as a device, "AUX.x", gets a "_" in front); a file of that name that holds another
// picture is kept, and the next free name "Holiday-2.bmp", "Holiday-3.bmp", ... is taken instead,
// while one that holds the very same conversion is reused. The BMP is written through a temporary
// file and a replace. Throws EPictureImportError when the source cannot be decoded or the BMP's
// path would be longer than `nameLimit` (nothing is written then), and EFCreateError when the BMP
// cannot be written.
std::string importPicture(const std::wstring& source, const std::string& folder, PictureSize box,
                          std::size_t nameLimit, const std::atomic<bool>* stop = nullptr);

} // namespace platform
