// Fuzzes ReadTableFile: any bytes give either experimental curves within their bounds or a
// KelvoraError; nothing is read or written outside the fixed point arrays, and whatever was read can be
// drawn.
#include "diagram/any_graph.h"
#include "diagram/recording_canvas.h"
#include "fuzz_support.h"
#include "model/errors.h"
#include "model/table_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& path = kelvora::fuzz::ScratchFile::Get().Write(data, size);
    kelvora::TAnyGraph steel{500, 600};
    try {
        kelvora::fuzz::AllocationBudget budget(size, 16, 256 * 1024);
        kelvora::ReadTableFile(path, steel);
    } catch (const kelvora::KelvoraError&) {
    }
    // Whatever was read before an error, every count stays within the arrays.
    for (int k = 1; k <= kelvora::CurveCount; ++k) {
        if (steel.ExpCount[k] > kelvora::MaxExpPoints) {
            std::abort();
        }
    }
    steel.ExpShown = 1;
    kelvora::RecordingCanvas canvas;
    steel.DrawExp(canvas, 0, 0);
    return 0;
}
