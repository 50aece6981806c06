// Runs a fuzz target's entry point over stored inputs, without libFuzzer:
// every file named, and every file of every folder named, in name order.
// The ordinary builds make one such program per target, so that the kept
// corpus and the hand-made seeds are checked by every test run (under the
// sanitizers in the sanitised build): an input that once crashed a target
// stays a regression test.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

// The input being run, named on stderr when the target dies on it.
const char *g_current = nullptr;

void name_current_input()
{
    if (!g_current)
        return;
    static const char prefix[] = "input that failed: ";
    (void)!write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!write(STDERR_FILENO, g_current, strlen(g_current));
    (void)!write(STDERR_FILENO, "\n", 1);
}

void on_fatal_signal(int signal)
{
    name_current_input();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool read_file(const std::filesystem::path &path, std::vector<uint8_t> &bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
        return 2;
    }
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);

    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto &entry : std::filesystem::directory_iterator(path, error))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            if (error) {
                std::fprintf(stderr, "%s: %s\n", argv[i], error.message().c_str());
                return 1;
            }
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else if (std::filesystem::is_regular_file(path, error)) {
            inputs.push_back(path);
        } else {
            std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
            return 1;
        }
    }

    std::signal(SIGABRT, on_fatal_signal);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reports faults itself and ends the process without a
    // signal; it names the input from its death callback.
    __sanitizer_set_death_callback(name_current_input);
#else
    std::signal(SIGSEGV, on_fatal_signal);
    std::signal(SIGBUS, on_fatal_signal);
    std::signal(SIGFPE, on_fatal_signal);
#endif
    std::vector<uint8_t> bytes;
    for (const auto &path : inputs) {
        g_current = path.c_str();
        if (!read_file(path, bytes)) {
            std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
            return 1;
        }
        // An empty vector's data() may be null; the entry point is given a
        // valid pointer with size 0, as libFuzzer does.
        static const uint8_t none = 0;
        LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
    }
    g_current = nullptr;
    std::printf("%zu inputs run\n", inputs.size());
    return inputs.empty() ? 1 : 0;
}
