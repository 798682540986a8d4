#include "vcl/ReadableColour.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

double Linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double RelativeLuminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double first = RelativeLuminance(a);
    const double second = RelativeLuminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor ReadableColour(const QColor& wanted, const QColor& background)
{
    if (ContrastRatio(wanted, background) >= ReadableContrast)
        return wanted;
    // Along the lightness of the colour's hue and saturation, in its 256 steps: a lighter colour of
    // them is never darker in luminance, so the first step that reads, each way, is the nearest.
    const QColor hsl = wanted.toHsl();
    const auto readableAt = [&](int lightness) {
        const QColor candidate = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness).toRgb();
        return ContrastRatio(candidate, background) >= ReadableContrast;
    };
    for (int step = 1; step <= 255; ++step) {
        for (const int lightness : {hsl.lightness() + step, hsl.lightness() - step}) {
            if (lightness >= 0 && lightness <= 255 && readableAt(lightness))
                return QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness).toRgb();
        }
    }
    assert(false && "white or black reads on any background");
    return wanted;
}
