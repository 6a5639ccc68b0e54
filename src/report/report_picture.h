// A report picture: an off-screen drawing surface whose size can be set and which offers a canvas.
#pragma once

#include <vector>

#include "diagram/canvas.h"
#include "diagram/recording_canvas.h"

namespace kelvora {

class ReportPicture {
public:
    virtual ~ReportPicture() = default;
    // Gives the picture a new size; its content becomes white (a recorder simply notes the size).
    virtual void SetSize(int width, int height) = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual Canvas& GetCanvas() = 0;

protected:
    ReportPicture() = default;
    ReportPicture(const ReportPicture&) = default;
    ReportPicture& operator=(const ReportPicture&) = default;
};

// A picture that keeps no pixels and records every drawing call, for tests. Setting the size keeps
// the recorded calls and the canvas state; the sizes set are listed in SizesSet.
class RecordingPicture final : public ReportPicture {
public:
    explicit RecordingPicture(FakeTextMetrics metrics = {}) : Canvas_(0, 0, metrics) {}

    void SetSize(int width, int height) override {
        Width_ = width;
        Height_ = height;
        SizesSet.push_back({width, height});
    }
    int Width() const override { return Width_; }
    int Height() const override { return Height_; }
    Canvas& GetCanvas() override { return Canvas_; }
    RecordingCanvas& Recorder() { return Canvas_; }

    std::vector<Point> SizesSet; // (width, height) of every SetSize call

private:
    int Width_ = 0;
    int Height_ = 0;
    RecordingCanvas Canvas_;
};

} // namespace kelvora
