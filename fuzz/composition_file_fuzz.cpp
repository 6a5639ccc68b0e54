// Fuzzes the composition file reader: any bytes give either nine values in range or a KelvoraError,
// and the values read are written back and read again unchanged (to the digits written).
#include "fuzz_support.h"
#include "model/composition_file.h"
#include "model/errors.h"

#include <cmath>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kelvora::CompositionFileValues values{};
    try {
        kelvora::fuzz::AllocationBudget budget(size, 16, 64 * 1024);
        values = kelvora::ParseCompositionFile(text, "fuzz.cps");
    } catch (const kelvora::KelvoraError&) {
        return 0;
    }
    for (const double value : values) {
        if (!std::isfinite(value) || value < 0 || value > kelvora::CompositionFileMaxValue) {
            std::abort();
        }
    }
    // What the program writes for these values reads back as the same values to the 15 significant
    // digits the entry fields show, and writing those gives the same text again.
    const std::string written = kelvora::FormatCompositionFile(values);
    const auto again = kelvora::ParseCompositionFile(written, "again.cps");
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (std::fabs(again[i] - values[i]) > 1e-14 * std::fabs(values[i])) {
            std::abort();
        }
    }
    if (kelvora::FormatCompositionFile(again) != written) {
        std::abort();
    }
    // The file reader agrees with the text reader.
    const auto& path = kelvora::fuzz::ScratchFile::Get().Write(data, size);
    if (kelvora::ReadCompositionFile(path) != values) {
        std::abort();
    }
    return 0;
}
