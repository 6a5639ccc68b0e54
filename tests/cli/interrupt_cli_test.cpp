// kelvora-cli batch stopped by SIGINT or SIGTERM, run as a program: it removes its half-written
// temporary file, writes no output file and exits with 128 + the signal's number.
#include "model_networks.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvora {
namespace {

namespace fs = std::filesystem;

#ifdef KELVORA_CLI_PROGRAM

// The files of a folder other than those named.
std::vector<std::string> Others(const fs::path& folder, const std::vector<std::string>& known) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            names.push_back(name);
        }
    }
    return names;
}

struct Child {
    pid_t Pid = -1;
    int Input = -1; // the write end of its standard input
};

// Starts kelvora-cli with args, standard input from a pipe and standard error into errFile.
Child Start(const std::vector<std::string>& args, const fs::path& errFile) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[0], STDIN_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, STDERR_FILENO);
        std::vector<char*> argv;
        std::string program = KELVORA_CLI_PROGRAM;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& arg : copies) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeEnds[0]);
    return {pid, pipeEnds[1]};
}

// Waits until a file other than the known ones appears in folder (the batch's temporary file); false
// when the child ends first.
bool WaitForTemporary(const fs::path& folder, const std::vector<std::string>& known, pid_t pid) {
    for (;;) {
        if (!Others(folder, known).empty()) {
            return true;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Waits until the child waits in a read of its standard input (Linux names the system call it is in:
// read is 0, its first argument the file descriptor); false when the child ends first.
bool WaitForReadingInput(pid_t pid) {
    const fs::path syscall = "/proc/" + std::to_string(pid) + "/syscall";
    for (;;) {
        std::ifstream in(syscall);
        std::string number;
        std::string descriptor;
        if (in >> number >> descriptor && number == "0" && descriptor == "0x0") {
            return true;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Both signals, with the table read from a file (the batch busy computing, its temporary file there)
// and from a pipe that never ends (the batch waiting for input).
TEST(BatchInterrupted, LeavesNoFilesAndExitsWith128PlusTheSignal) {
    test::TempDir dir("kelvora-cli-");
    test::WriteModel(dir.Path / "Nets", 17);
    std::string table = "C,Mn,Si,Cr\n";
    for (int r = 0; r < 200000; ++r) {
        table += "0.4,0.7,0.3,1\n";
    }
    dir.Write("in.csv", table);
    const fs::path out = dir.Path / "out";
    fs::create_directories(out);
    struct Case {
        int Signal;
        bool FromPipe;
        int Status;
        const char* Name;
    };
    const Case cases[] = {
        {SIGINT, false, 130, "SIGINT"}, {SIGTERM, false, 143, "SIGTERM"}, {SIGINT, true, 130, "SIGINT"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + (c.FromPipe ? " from a pipe" : " from a file"));
        std::vector<std::string> args = {"batch", "--workdir", dir.Path.string(),           "--threads", "2",
                                         "--cct", "--output",  (out / "table.csv").string()};
        if (!c.FromPipe) {
            args.insert(args.end(), {"--input", (dir.Path / "in.csv").string()});
        }
        const fs::path errFile = dir.Path / "err.txt";
        const Child child = Start(args, errFile);
        ASSERT_GT(child.Pid, 0);
        if (c.FromPipe) {
            const std::string start = "C,Mn\n0.4,0.7\n";
            ASSERT_EQ(write(child.Input, start.data(), start.size()), static_cast<ssize_t>(start.size()));
        }
        ASSERT_TRUE(c.FromPipe ? WaitForReadingInput(child.Pid) : WaitForTemporary(out, {}, child.Pid))
            << "the batch ended before it was stopped";
        kill(child.Pid, c.Signal);
        int status = 0;
        ASSERT_EQ(waitpid(child.Pid, &status, 0), child.Pid);
        close(child.Input);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(status), c.Status);
        EXPECT_TRUE(Others(out, {}).empty()) << Others(out, {}).front();
        std::ifstream err(errFile);
        const std::string message{std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>()};
        EXPECT_NE(message.find(std::string("stopped by ") + c.Name), std::string::npos) << message;
    }
}

#endif

} // namespace
} // namespace kelvora
