// Helpers shared by the fuzz targets: a scratch file for readers that take a path, and a check that a
// reader allocates no more than a small multiple of its input.
#pragma once

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace kelvora::fuzz {

// One file per fuzzing process, in the folder KELVORA_FUZZ_SCRATCH (scripts/fuzz makes one in /dev/shm and
// removes it afterwards, since libFuzzer may end the process without running exit handlers), else in
// /dev/shm or /tmp. Each input is written over the previous one.
class ScratchFile {
public:
    static ScratchFile& Get() {
        static ScratchFile file;
        return file;
    }

    const std::filesystem::path& Write(const std::uint8_t* data, std::size_t size) {
        std::ofstream out(Path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        if (!out) {
            std::fprintf(stderr, "fuzz: cannot write the scratch file %s\n", Path_.c_str());
            std::abort();
        }
        return Path_;
    }

    const std::filesystem::path& Path() const { return Path_; }

private:
    ScratchFile() {
        const char* scratch = std::getenv("KELVORA_FUZZ_SCRATCH");
        const std::string folder = scratch != nullptr && *scratch != '\0'      ? scratch
                                   : std::filesystem::is_directory("/dev/shm") ? "/dev/shm"
                                                                               : "/tmp";
        std::string name = folder + "/kelvora-fuzz-XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd < 0) {
            std::perror("fuzz: mkstemp");
            std::abort();
        }
        close(fd);
        Path_ = name;
        std::atexit([] { std::filesystem::remove(Get().Path_); });
    }

    std::filesystem::path Path_;
};

// Counts the bytes allocated and freed while an AllocationBudget is alive (through the sanitizer
// allocator's hooks) and aborts when the peak exceeds factor * input size + fixed bytes. A reader that
// sizes its arrays from a count in the file instead of from what the file holds fails here long before
// -malloc_limit_mb would notice.
class AllocationBudget {
public:
    AllocationBudget(std::size_t inputSize, std::size_t factor, std::size_t fixed)
        : Limit_(static_cast<long long>(inputSize * factor + fixed)) {
        InstallHooks();
        Live().store(0);
        Peak().store(0);
        Active().store(true);
    }
    AllocationBudget(const AllocationBudget&) = delete;
    AllocationBudget& operator=(const AllocationBudget&) = delete;

    ~AllocationBudget() {
        Active().store(false);
        const long long peak = Peak().load();
        if (peak > Limit_) {
            std::fprintf(stderr, "==fuzz== reader allocated %lld bytes at its peak, the budget is %lld\n",
                         peak, Limit_);
            std::abort();
        }
    }

private:
    static std::atomic<bool>& Active() {
        static std::atomic<bool> active{false};
        return active;
    }
    static std::atomic<long long>& Live() {
        static std::atomic<long long> live{0};
        return live;
    }
    static std::atomic<long long>& Peak() {
        static std::atomic<long long> peak{0};
        return peak;
    }

    static void OnMalloc(const volatile void*, std::size_t size) {
        if (!Active().load(std::memory_order_relaxed)) {
            return;
        }
        const long long live = Live().fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
        long long peak = Peak().load();
        while (live > peak && !Peak().compare_exchange_weak(peak, live)) {
        }
    }

    static void OnFree(const volatile void* pointer) {
        if (!Active().load(std::memory_order_relaxed) || pointer == nullptr) {
            return;
        }
        Live().fetch_sub(
            static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer))));
    }

    static void InstallHooks() {
        static const bool installed = [] {
            __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree);
            return true;
        }();
        (void)installed;
    }

    long long Limit_;
};

} // namespace kelvora::fuzz
