// Reading written network files back through the program's own reader.
#pragma once

#include "netgen/fit/logistic_net.h"

#include <filesystem>
#include <vector>

namespace kelvora::netgen {

// Loads the file with the program's reader and checks that it has the network's shape, KTau and Log and
// reproduces its outputs on the compositions. Returns the largest absolute output difference; throws
// std::runtime_error when the file does not load or has the wrong shape.
double CheckNetFile(const std::filesystem::path& file, const LogisticNet& net,
                    const std::vector<Composition>& compositions);

} // namespace kelvora::netgen
