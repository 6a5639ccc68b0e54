// Fuzzes ReadCoordinates: any bytes give either both curve sets within their bounds or a ReportError,
// the reader allocates no more than a small multiple of its input, and a file that was read is written
// and read back to the same text and can be drawn.
#include "diagram/any_graph.h"
#include "diagram/recording_canvas.h"
#include "fuzz_support.h"
#include "model/steel_data.h"
#include "report/coordinates_file.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

std::string Written(const kelvora::SteelData& data) {
    std::ostringstream out;
    kelvora::WriteCoordinates(out, data);
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    kelvora::TAnyGraph steel{500, 600};
    try {
        kelvora::fuzz::AllocationBudget budget(size, 64, 256 * 1024);
        kelvora::ReadCoordinates(in, steel);
    } catch (const kelvora::ReportError&) {
        return 0;
    }
    for (int k = 1; k <= kelvora::CurveCount; ++k) {
        if (steel.ExpCount[k] < 0 || steel.ExpCount[k] > kelvora::MaxExpPoints) {
            std::abort();
        }
    }
    const std::string text = Written(steel);
    std::istringstream again(text);
    kelvora::TAnyGraph steel2{500, 600};
    kelvora::ReadCoordinates(again, steel2);
    if (Written(steel2) != text) {
        std::abort();
    }
    kelvora::RecordingCanvas canvas;
    steel.DrawExp(canvas, 0, 0);
    steel.DrawCalc(canvas, 0, 0);
    return 0;
}
