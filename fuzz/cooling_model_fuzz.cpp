// Fuzzes the reader of the continuous-cooling coefficient file: any bytes give either coefficients within
// their ranges, which are written and read back unchanged and cool a small steel to finite shares, or a
// FileError naming the fault.
#include "fuzz_support.h"
#include "model/continuous_cooling.h"
#include "model/cooling_model.h"
#include "model/errors.h"

#include <cmath>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kelvora::CoolingCoefficients c;
    try {
        kelvora::fuzz::AllocationBudget budget(size, 16, 256 * 1024);
        c = kelvora::ParseCoolingCoefficients(text, "fuzz");
    } catch (const kelvora::FileError&) {
        return 0;
    }
    if (!(kelvora::ParseCoolingCoefficients(kelvora::CoolingCoefficientsText(c), "again") == c)) {
        std::abort();
    }
    // A 0.4 % C steel with three start curves, cooled at three rates and by boron.
    kelvora::CctInput input;
    input.Comp[0] = 0.4;
    input.A1 = 730;
    input.A3 = 790;
    input.Ms = 340;
    const double curves[6][3] = {{0, 0, 0},      {805, 620, 4},   {745, 600, 9},
                                 {744, 590, 70}, {565, 450, 2.5}, {564, 430, 30}};
    for (int k = 1; k <= kelvora::CurveCount; ++k) {
        kelvora::CctCurve& curve = input.Curves[static_cast<std::size_t>(k)];
        curve.Built = true;
        curve.Tmax = curves[k][0];
        curve.Tnose = curves[k][1];
        curve.TauNose = curves[k][2];
        curve.Top = std::min(curve.Tmax, k == 1 ? input.A3 : k <= 3 ? input.A1 : 520.0);
        curve.Law = kelvora::CurveLaw::Prepare(curve.Tmax, curve.Tnose, curve.TauNose);
    }
    input.Coefficients = c;
    kelvora::CctOptions options;
    options.Rates = {0.01, 1, 100};
    options.Boron = 0.003;
    const kelvora::CctDiagram diagram = kelvora::ComputeCct(input, options);
    for (const auto& path : diagram.Paths) {
        if (!std::isfinite(path.Hardness) || std::fabs(path.Fractions.Sum() - 100) > 1e-6) {
            std::abort();
        }
    }
    return 0;
}
