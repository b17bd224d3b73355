/*
 * Draws the tray's pictures pixel by pixel into row-major vectors of colours. Each picture builds
 * on a simpler one: the bare face, the face with hands, and frame 0 with a bar across it. A pixel
 * is painted whole or left alone, depending on its distance from a shape, so edges are not
 * smoothed and later shapes cover earlier ones.
 */
#include "calendar/Icons.h"

#include <cmath>

namespace {

constexpr double kCentre = (kIconSize - 1) / 2.0; // 15.5: the dial is centred between pixels
// Slightly more than the 15.5 from the centre to an edge, so the rim reaches all four sides: pixel
// (15, 0) lies about 15.51 away and is still painted.
constexpr double kOuterRadius = 15.6;
constexpr double kRimWidth = 2.0;
constexpr double kDotRadius = 11.6;
constexpr double kDotSize = 1.3;
constexpr double kPi = 3.14159265358979323846;

using Image = std::vector<std::uint32_t>;

std::uint32_t& at(Image& image, int x, int y)
{
    return image[static_cast<std::size_t>(y) * kIconSize + static_cast<std::size_t>(x)];
}

// Angle in degrees clockwise from 12 o'clock to a point at `distance` from the centre.
void pointAt(double degrees, double distance, double& x, double& y)
{
    const double r = degrees * kPi / 180.0;
    x = kCentre + std::sin(r) * distance;
    y = kCentre - std::cos(r) * distance;
}

double distanceToSegment(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    const double lengthSquared = dx * dx + dy * dy;
    double t = lengthSquared > 0 ? ((px - ax) * dx + (py - ay) * dy) / lengthSquared : 0;
    // Without this limit the distance would be to the endless line, and a hand would also stick
    // out behind the centre.
    t = std::fmax(0.0, std::fmin(1.0, t));
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// A thick line from the centre out to `length` at `degrees`.
void drawHand(Image& image, double degrees, double length, double halfWidth)
{
    double tx = 0;
    double ty = 0;
    pointAt(degrees, length, tx, ty);
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x)
            if (distanceToSegment(x, y, kCentre, kCentre, tx, ty) <= halfWidth)
                at(image, x, y) = kHandColor;
}

void drawFrameHands(Image& image, int frame)
{
    // Frame 1 gives 90 degrees: the long hand points to 3 and the short one to 6.
    const double quarter = 90.0 * (frame % 4);
    drawHand(image, quarter, 11.0, 1.0);       // the long hand
    drawHand(image, quarter + 90.0, 7.0, 1.5); // the short hand
}

} // namespace

std::vector<std::uint32_t> ClockFaceImage()
{
    Image image(static_cast<std::size_t>(kIconSize) * kIconSize, kTransparent);
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            const double d = std::hypot(x - kCentre, y - kCentre);
            if (d <= kOuterRadius - kRimWidth)
                at(image, x, y) = kDialColor;
            else if (d <= kOuterRadius)
                at(image, x, y) = kRimColor;
        }
    }
    for (int hour = 0; hour < 12; ++hour) {
        double cx = 0;
        double cy = 0;
        // Hour 0 puts its dot at (15.5, 3.9), which paints columns 15 and 16 in rows 3 to 5.
        pointAt(hour * 30.0, kDotRadius, cx, cy);
        for (int y = 0; y < kIconSize; ++y)
            for (int x = 0; x < kIconSize; ++x)
                if (std::hypot(x - cx, y - cy) <= kDotSize)
                    at(image, x, y) = kHourDotColor;
    }
    return image;
}

std::vector<std::uint32_t> ClockFrameImage(int frame)
{
    Image image = ClockFaceImage();
    drawFrameHands(image, frame);
    return image;
}

std::vector<std::uint32_t> StruckClockImage()
{
    // The bar is painted after the finished frame, so it covers hands and dots where they meet.
    Image image = ClockFrameImage(0);
    // The bar runs corner to corner, about five pixels thick.
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x)
            if (std::abs(x - y) <= 2)
                at(image, x, y) = kBarColor;
    return image;
}

void AddCalendarImages(platform::ImageList& images)
{
    for (int frame = 0; frame < 4; ++frame)
        images.Add(ClockFrameImage(frame));
    images.Add(StruckClockImage());
}

platform::IconHandle CalendarStartIcon()
{
    platform::ImageList one(kIconSize, kIconSize);
    one.Add(ClockFaceImage());
    return one.GetIcon(0);
}
