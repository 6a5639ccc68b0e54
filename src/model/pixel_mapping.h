// The diagram's mapping between (time, temperature) and whole pixels, as the model sees it: the
// crossing search of the curve finishing works in the pixels of the screen diagram.
#pragma once

namespace kelvora {

class PixelMapping {
public:
    virtual ~PixelMapping() = default;
    // Horizontal pixel of a time in s (logarithmic axis).
    virtual int TimeToX(double t) const = 0;
    // Vertical pixel of a temperature in °C; a lower temperature has a larger y.
    virtual int TempToY(double T) const = 0;
    // Temperature in °C of a vertical pixel.
    virtual double YToTemp(int y) const = 0;
    // Time in s of a horizontal pixel.
    virtual double XToTime(int x) const = 0;

protected:
    PixelMapping() = default;
    PixelMapping(const PixelMapping&) = default;
    PixelMapping& operator=(const PixelMapping&) = default;
};

} // namespace kelvora
