// A full disk for the fault tests: while a DiskFull lives, files of this process cannot grow beyond a
// few bytes (RLIMIT_FSIZE), so writes fail part-way with EFBIG as they would with ENOSPC on a full disk.
// Works for root, whom permissions do not stop. SIGXFSZ is ignored meanwhile so that the write returns an
// error instead of ending the process.
#pragma once

#include <csignal>
#include <sys/resource.h>

#include <stdexcept>

namespace kelvora::test {

class DiskFull {
public:
    explicit DiskFull(rlim_t bytes) {
        if (getrlimit(RLIMIT_FSIZE, &Old_) != 0) {
            throw std::runtime_error("getrlimit failed");
        }
        OldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = Old_;
        limit.rlim_cur = bytes;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            std::signal(SIGXFSZ, OldHandler_);
            throw std::runtime_error("setrlimit failed");
        }
    }
    ~DiskFull() {
        setrlimit(RLIMIT_FSIZE, &Old_);
        std::signal(SIGXFSZ, OldHandler_);
    }
    DiskFull(const DiskFull&) = delete;
    DiskFull& operator=(const DiskFull&) = delete;

private:
    rlimit Old_{};
    void (*OldHandler_)(int) = SIG_DFL;
};

} // namespace kelvora::test
