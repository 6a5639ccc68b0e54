#include "model/network_source.h"
#include "model/messages.h"

#include "model/cooling_model.h"
#include "model/error_bands.h"
#include "model/errors.h"

#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>

namespace kelvora {

std::vector<std::string> ModelNetworkNames() {
    std::vector<std::string> names;
    for (int j = 6; j <= 8; ++j) {
        names.push_back("0-" + CurveNames[j] + ".nts");
    }
    for (int r = 1; r <= 4; ++r) {
        names.push_back("0-ttt" + std::to_string(r) + ".nts");
    }
    for (int k = 1; k <= CurveCount; ++k) {
        const std::string stem = std::to_string(k) + "-" + CurveNames[k] + "_";
        for (const char* file : {"T03.nts", "TN3.nts", "TauN3.nts", "TTauN3.nts"}) {
            names.push_back(stem + file);
        }
    }
    return names;
}

int ModelNetworkOutputs(std::size_t n) {
    if (n < 3) {
        return 1;
    }
    if (n < 7) {
        return 3;
    }
    return (n - 7) % 4 == 3 ? 2 : 1;
}

std::string DescribeNetworkProblems(const std::filesystem::path& netsDir,
                                    const std::vector<NetworkProblem>& problems) {
    std::string text = Say("файлы сетей отсутствуют или испорчены в {}:", netsDir.string());
    for (std::size_t i = 0; i < problems.size(); ++i) {
        text += (i == 0 ? " " : ", ") + problems[i].Name + " (" + problems[i].Reason + ")";
    }
    return text;
}

std::vector<NetworkProblem> CheckModelNetworks(const std::filesystem::path& netsDir) {
    return CachedNetworkSource(netsDir).Problems();
}

namespace {

// 64-bit FNV-1a: offset basis and prime.
constexpr std::uint64_t DigestBasis = 14695981039346656037ULL;
constexpr std::uint64_t DigestPrime = 1099511628211ULL;

void AddToDigest(std::uint64_t& digest, std::string_view bytes) {
    for (const char c : bytes) {
        digest ^= static_cast<unsigned char>(c);
        digest *= DigestPrime;
    }
}

// The text after "network file PATH" in a reader's message, or the whole message.
std::string ReasonOf(const std::exception& error, const std::filesystem::path& file) {
    std::string text = error.what();
    const std::string prefix = Say("файл сети {}", file.string());
    if (text.rfind(prefix, 0) == 0) {
        text.erase(0, prefix.size());
        while (!text.empty() && (text.front() == ':' || text.front() == ' ' || text.front() == ',')) {
            text.erase(0, 1);
        }
    }
    return text.empty() ? Say("испорчен") : Say("испорчен: {}", text);
}

} // namespace

bool FolderNetworkSource::Evaluate(const std::string& name, const Composition& composition,
                                   std::span<double> result, NetworkOptions& options) const {
    try {
        auto net = std::make_unique<TOurNet>(); // the network lives only for this evaluation
        if (!net->LoadFromFile(NetsDir_ / name) || net->OutputCount() != static_cast<int>(result.size())) {
            return false;
        }
        net->Calc(composition, result); // writes result only when every output is finite
        options = {net->KTau, net->Log};
        net->FreeArrays();
        return true;
    } catch (const std::exception&) {
        return false; // a missing or malformed network counts as missing
    }
}

CachedNetworkSource::CachedNetworkSource(const std::filesystem::path& netsDir) {
    const std::vector<std::string> names = ModelNetworkNames();
    std::uint64_t digest = DigestBasis;
    for (std::size_t n = 0; n < names.size(); ++n) {
        const std::string& name = names[n];
        const std::filesystem::path file = netsDir / name;
        AddToDigest(digest, name);
        AddToDigest(digest, std::string_view("\0", 1));
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) {
            Problems_.push_back({name, Say("отсутствует")});
            continue;
        }
        {
            std::ifstream in(file, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            AddToDigest(digest, std::to_string(bytes.size()));
            AddToDigest(digest, std::string_view("\0", 1));
            AddToDigest(digest, bytes);
        }
        try {
            TOurNet net;
            if (!net.LoadFromFile(file)) {
                Problems_.push_back({name, Say("не читается")});
                continue;
            }
            if (net.OutputCount() != ModelNetworkOutputs(n)) {
                Problems_.push_back(
                    {name, Say("выходов {}, а модель читает {}", net.OutputCount(), ModelNetworkOutputs(n))});
            }
            std::vector<int> elements = net.InputElements();
            Nets_.emplace(name, LoadedNet{std::move(net), std::move(elements)});
        } catch (const std::exception& e) {
            // left out: evaluating it fails as with the folder source
            Problems_.push_back({name, ReasonOf(e, file)});
        }
    }
    // the cooling model's coefficients and the band file belong to the set too: they change the cooling
    // numbers and the intervals; each is read once, here, and kept as read
    const auto addFile = [&](const char* name) -> std::optional<std::string> {
        AddToDigest(digest, name);
        AddToDigest(digest, std::string_view("\0", 1));
        std::ifstream in(netsDir / name, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (in.bad()) {
            return std::nullopt;
        }
        AddToDigest(digest, std::to_string(bytes.size()));
        AddToDigest(digest, std::string_view("\0", 1));
        AddToDigest(digest, bytes);
        return bytes;
    };
    const std::optional<std::string> coefficients = addFile(CoolingModelFileName);
    try {
        Coefficients_ =
            coefficients ? ParseCoolingCoefficients(*coefficients, (netsDir / CoolingModelFileName).string())
                         : ReadCoolingCoefficients(netsDir); // throws with the reader's message
    } catch (const FileError& e) {
        CoefficientsProblem_ = e.what();
    }
    const std::optional<std::string> bands = addFile(ErrorBandsFileName);
    const std::filesystem::path bandFile = netsDir / ErrorBandsFileName;
    Bands_ = std::make_shared<const ErrorBandsOutcome>(bands ? ParseErrorBands(*bands, bandFile.string())
                                                             : ReadErrorBands(bandFile));
    static constexpr char Hex[] = "0123456789abcdef";
    Digest_.assign(16, '0');
    for (int i = 15; i >= 0; --i, digest >>= 4) {
        Digest_[static_cast<std::size_t>(i)] = Hex[digest & 15];
    }
}

const CoolingCoefficients& CachedNetworkSource::Coefficients() const {
    if (!Coefficients_) {
        throw FileError(CoefficientsProblem_);
    }
    return *Coefficients_;
}

const ErrorBandsOutcome& CachedNetworkSource::Bands() const {
    return *Bands_;
}

const TOurNet* CachedNetworkSource::Find(const std::string& name) const {
    const auto found = Nets_.find(name);
    return found == Nets_.end() ? nullptr : &found->second.Net;
}

bool CachedNetworkSource::Evaluate(const std::string& name, const Composition& composition,
                                   std::span<double> result, NetworkOptions& options) const {
    const auto found = Nets_.find(name);
    if (found == Nets_.end()) {
        return false;
    }
    const TOurNet& net = found->second.Net;
    if (net.OutputCount() != static_cast<int>(result.size())) {
        return false;
    }
    thread_local TRealArr2 scratch; // the layer outputs of this thread's evaluations
    try {
        net.Evaluate(composition, result, scratch,
                     found->second.InputElements); // writes result only when every output is finite
    } catch (const std::exception&) {
        return false;
    }
    options = {net.KTau, net.Log};
    return true;
}

} // namespace kelvora
