// Where the model's network files come from: read from the Nets folder at every evaluation (as the
// window does), or loaded once and then shared read-only, for example by the threads of a batch run.
#pragma once

#include "model/cooling_model.h"
#include "model/network_file.h"
#include "model/steel_data.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelvora {

struct ErrorBandsOutcome;

// The time options of a network file (KTau, Log), needed to read its time outputs.
struct NetworkOptions {
    int KTau = 0;
    int Log = 0;
};

// The 27 network files the model evaluates: the seven temperature networks, then the four files of
// each curve in curve order.
std::vector<std::string> ModelNetworkNames();

// How many outputs the model reads from network n of ModelNetworkNames(): one from each single
// temperature file, three from each "0-ttt" file, then per curve one from T03, TN3 and TauN3 and two
// from TTauN3.
int ModelNetworkOutputs(std::size_t n);

// A model network file the model cannot use: missing, unreadable, malformed, or with another number
// of outputs than the model reads from it. The window skips such a file and counts its estimates as 0.
struct NetworkProblem {
    std::string Name;   // file name in the network folder, e.g. "0-A1.nts"
    std::string Reason; // "missing", or what is wrong with the file
    bool operator==(const NetworkProblem&) const = default;
};

// "network files missing or malformed in DIR: 0-A1.nts (missing), 1-Fs_T03.nts (...)".
std::string DescribeNetworkProblems(const std::filesystem::path& netsDir,
                                    const std::vector<NetworkProblem>& problems);

// The problems of the model networks in netsDir, in ModelNetworkNames() order; empty when all 27
// files are usable.
std::vector<NetworkProblem> CheckModelNetworks(const std::filesystem::path& netsDir);

// Evaluates network files by name.
class NetworkSource {
public:
    virtual ~NetworkSource() = default;
    // Evaluates the network file `name` on composition and writes its outputs to result, whose size
    // must equal the file's number of outputs. Returns false and leaves result and options untouched
    // when the file is missing or malformed, has another number of outputs or gives an output that is
    // not a finite number.
    virtual bool Evaluate(const std::string& name, const Composition& composition, std::span<double> result,
                          NetworkOptions& options) const = 0;

protected:
    NetworkSource() = default;
    NetworkSource(const NetworkSource&) = default;
    NetworkSource& operator=(const NetworkSource&) = default;
};

// Reads the file from the folder at every evaluation; each network lives only while it is evaluated.
class FolderNetworkSource final : public NetworkSource {
public:
    explicit FolderNetworkSource(std::filesystem::path netsDir) : NetsDir_(std::move(netsDir)) {}
    bool Evaluate(const std::string& name, const Composition& composition, std::span<double> result,
                  NetworkOptions& options) const override;

private:
    std::filesystem::path NetsDir_;
};

// Loads the 27 model networks of a folder once; files that are missing or malformed are left out, so
// they count as missing afterwards (Problems() names them). Evaluate is safe to call from several
// threads at once.
class CachedNetworkSource final : public NetworkSource {
public:
    explicit CachedNetworkSource(const std::filesystem::path& netsDir);
    bool Evaluate(const std::string& name, const Composition& composition, std::span<double> result,
                  NetworkOptions& options) const override;
    // How many of the 27 files were loaded.
    int LoadedCount() const { return static_cast<int>(Nets_.size()); }
    // The loaded network of that name, or nullptr when it was left out.
    const TOurNet* Find(const std::string& name) const;
    // The files the model cannot use, in ModelNetworkNames() order.
    const std::vector<NetworkProblem>& Problems() const { return Problems_; }
    // A digest of the network set: 16 hexadecimal digits of a 64-bit FNV-1a hash over each file's name
    // and bytes in ModelNetworkNames() order, then the cooling coefficient file's and the band file's
    // (a missing file by its name alone). Two folders with the same digest give the same numbers.
    const std::string& Digest() const { return Digest_; }
    // The cooling coefficients as read with the networks (the bytes the digest covers); throws
    // FileError with ReadCoolingCoefficients' message when the file was missing or malformed.
    const CoolingCoefficients& Coefficients() const;
    // The band file as read with the networks (the bytes the digest covers), or its problem.
    const ErrorBandsOutcome& Bands() const;

private:
    struct LoadedNet {
        TOurNet Net;
        std::vector<int> InputElements; // Net.InputElements(), matched once
    };
    std::unordered_map<std::string, LoadedNet> Nets_;
    std::vector<NetworkProblem> Problems_;
    std::string Digest_;
    std::optional<CoolingCoefficients> Coefficients_;
    std::string CoefficientsProblem_;                // when Coefficients_ is empty
    std::shared_ptr<const ErrorBandsOutcome> Bands_; // never null once constructed
};

} // namespace kelvora
