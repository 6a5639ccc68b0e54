/*
 * Checks a written network file by loading it and comparing it with the network in memory. Layer
 * sizes, KTau and Log are compared first, so the output buffers sized from net also fit the
 * reader; then both are evaluated on each composition.
 */
#include "netgen/fit/net_check.h"

#include "model/network_file.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace kelvora::netgen {

double CheckNetFile(const std::filesystem::path& file, const LogisticNet& net,
                    const std::vector<Composition>& compositions) {
    TOurNet reader;
    try {
        // A refusal is thrown inside the try so that it gets the same message with the file name
        // as an exception from the reader.
        if (!reader.LoadFromFile(file))
            throw std::runtime_error("the reader refused it");
    } catch (const std::exception& e) {
        throw std::runtime_error(file.string() + " does not load: " + e.what());
    }
    if (reader.Sizes != net.Sizes || reader.OutputCount() != net.OutputCount())
        throw std::runtime_error(file.string() + " reads back with other layer sizes");
    if (reader.KTau != net.KTau || reader.Log != net.Log)
        throw std::runtime_error(file.string() + " reads back with other KTau or Log");
    double worst = 0;
    std::vector<double> expected(static_cast<std::size_t>(net.OutputCount()));
    std::vector<double> got(static_cast<std::size_t>(net.OutputCount()));
    for (const Composition& c : compositions) {
        net.Evaluate(ToNetInput(c), expected);
        reader.Calc(c, got);
        for (std::size_t o = 0; o < got.size(); ++o) {
            const double d = std::fabs(got[o] - expected[o]);
            // Negated so that a NaN difference is refused as well.
            if (!(d <= 1e-12))
                throw std::runtime_error(file.string() + " reads back with other outputs");
            worst = std::max(worst, d);
        }
    }
    reader.FreeArrays();
    return worst;
}

} // namespace kelvora::netgen
