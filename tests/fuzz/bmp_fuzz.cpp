// Fuzzes the BMP reader with arbitrary files. Aborts on any broken invariant; the
// sanitizers catch reads past the input and oversized allocations.
#include "core/Bmp.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    const auto image = core::readBmp(file);
    const auto inPlace = core::readBmpInPlace(file);
    check(image.has_value() == inPlace.has_value(), "both readers take the same files");
    if (!image)
        return 0;
    check(image->format() == inPlace->format() && image->width() == inPlace->width() &&
              image->height() == inPlace->height(),
          "both readers give the same size and format");
    const std::size_t rowBytes = static_cast<std::size_t>(image->width()) * image->bytesPerPixel();
    for (int y = 0; y < image->height(); ++y)
        check(std::memcmp(image->row(y), inPlace->row(y), rowBytes) == 0,
              "both readers give the same pixels");
    check(image->width() > 0 && image->height() > 0, "a picture read has pixels");
    check(image->width() <= core::kBmpMaxSide && image->height() <= core::kBmpMaxSide, "sides within the cap");
    check(static_cast<std::int64_t>(image->width()) * image->height() <= core::kBmpMaxPixels, "area within the cap");
    check(image->format() != core::PixelFormat::pf8bit, "pictures are read as 24 or 32 bits");
    // Touch the corners, and write the picture back: it must read as the same picture.
    const core::Colour corner = image->pixel(image->width() - 1, image->height() - 1);
    const auto again = core::readBmp(core::writeBmp(*image));
    check(again.has_value(), "a written picture reads back");
    check(again->pixel(image->width() - 1, image->height() - 1) == corner, "the corner survives a round trip");
    return 0;
}
