// Start banner of the log and its system information block.
//
// The block describes where the program runs: working directory, program file
// and version, operating system, computer name, memory and the local file
// systems. Every source is read directly (getcwd, /proc, uname, statvfs); only
// local disk and RAM file systems are examined, so a hung network mount can
// never stall a log line.
#include "wk_log.h"
#include "wk_status.h"
#include "wk_version.h"

#include <mntent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Depth of banners being written on this thread.
thread_local int t_bannerDepth = 0;
// Set once a banner was written inside another: from then on no banner of the
// process carries the system information block.
std::atomic<bool> g_systemInfoSuppressed{false};

constexpr int kSizeText = 32;

void log_info(const char *text)
{
    wk_log_message(WK_LOG_INFO, "%s", text);
}

void log_working_directory()
{
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd))
        wk_log_message(WK_LOG_INFO, "Running in %s", cwd);
    else
        wk_log_message(WK_LOG_INFO, "Running in %s", "(unknown)");
}

// The program file and the version it was built as. The "version resource" of
// this build is the project version and the source revision it was built from.
void log_program_file()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n < 0)
        n = 0;
    path[n] = '\0';
    wk_log_message(WK_LOG_INFO, "File %s info:", n > 0 ? path : "(unknown)");
#ifndef NDEBUG
    log_info("  Debug build");
#endif
    wk_log_message(WK_LOG_INFO, "  Language: %s", "Language Neutral");
    static const char *const kVersion[][2] = {
        {"CompanyName", "Veltria"},
        {"ProductName", "Tarnwick"},
        {"FileVersion", WK_PROJECT_VERSION},
        {"ProductVersion", WK_PROJECT_VERSION},
        {"SourceRevision", WK_GIT_REVISION},
    };
    for (const auto &entry : kVersion)
        wk_log_message(WK_LOG_INFO, "    %s = %s", entry[0], entry[1]);
}

// The value of KEY="value" or KEY=value in an os-release file, or empty.
std::string os_release_value(const char *key)
{
    FILE *f = fopen("/etc/os-release", "re");
    if (!f)
        f = fopen("/usr/lib/os-release", "re");
    if (!f)
        return {};
    std::string result;
    char line[512];
    size_t keyLen = strlen(key);
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, key, keyLen) != 0 || line[keyLen] != '=')
            continue;
        std::string value = line + keyLen + 1;
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
            value.pop_back();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        result = value;
        break;
    }
    fclose(f);
    return result;
}

void log_os()
{
    struct utsname u;
    if (uname(&u) != 0) {
        wk_log_message(WK_LOG_INFO, "OS: %s", "(unknown)");
        return;
    }
    std::string kernel = std::string(u.sysname) + " " + u.release + " " + u.version + " " + u.machine;
    // The product name of the distribution first, then the kernel's own description.
    const std::string product = os_release_value("PRETTY_NAME");
    const std::string text = product.empty() ? kernel : product + ", " + kernel;
    wk_log_message(WK_LOG_INFO, "OS: %s", text.c_str());
}

void log_computer_name()
{
    char name[256];
    if (gethostname(name, sizeof name) != 0)
        strcpy(name, "(unknown)");
    name[sizeof name - 1] = '\0';
    wk_log_message(WK_LOG_INFO, "Computer name: %s", name);
}

struct MemInfo {
    unsigned long long memTotal = 0, memFree = 0, memAvailable = 0;
    unsigned long long swapTotal = 0, swapFree = 0;
    unsigned long long commitLimit = 0, committed = 0;
    bool haveAvailable = false;
};

// Reads /proc/meminfo; values there are in KiB. False when it cannot be read.
bool read_meminfo(MemInfo *info)
{
    FILE *f = fopen("/proc/meminfo", "re");
    if (!f)
        return false;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        char key[64];
        unsigned long long kib = 0;
        if (sscanf(line, "%63[^:]: %llu", key, &kib) != 2)
            continue;
        unsigned long long bytes = kib * 1024ULL;
        if (strcmp(key, "MemTotal") == 0)
            info->memTotal = bytes;
        else if (strcmp(key, "MemFree") == 0)
            info->memFree = bytes;
        else if (strcmp(key, "MemAvailable") == 0) {
            info->memAvailable = bytes;
            info->haveAvailable = true;
        } else if (strcmp(key, "SwapTotal") == 0)
            info->swapTotal = bytes;
        else if (strcmp(key, "SwapFree") == 0)
            info->swapFree = bytes;
        else if (strcmp(key, "CommitLimit") == 0)
            info->commitLimit = bytes;
        else if (strcmp(key, "Committed_AS") == 0)
            info->committed = bytes;
    }
    fclose(f);
    if (!info->haveAvailable)
        info->memAvailable = info->memFree;
    return true;
}

void log_total_available(const char *format, unsigned long long total, unsigned long long available)
{
    char totalText[kSizeText];
    char availableText[kSizeText];
    wk_log_format_size(total, totalText, sizeof totalText);
    wk_log_format_size(available, availableText, sizeof availableText);
    wk_log_message(WK_LOG_INFO, format, totalText, availableText);
}

// RAM, swap ("Page") and the commit limit with what is left of it ("Virtual").
void log_memory()
{
    MemInfo m;
    if (!read_meminfo(&m)) {
        log_info("RAM     Total unknown");
        return;
    }
    log_total_available("RAM     Total %7s  Available %7s", m.memTotal, m.memAvailable);
    log_total_available("Page    Total %7s  Available %7s", m.swapTotal, m.swapFree);
    log_total_available("Virtual Total %7s  Available %7s", m.commitLimit,
                        m.commitLimit > m.committed ? m.commitLimit - m.committed : 0);
}

// "Fixed drive" for a disk file system, "RAM disk" for a memory one, null for
// everything else (pseudo, network and stacked file systems are skipped).
const char *file_system_kind(const char *type)
{
    static const char *const kDisk[] = {"ext2",  "ext3",    "ext4",  "xfs",   "btrfs",
                                        "jfs",   "reiserfs", "f2fs",  "vfat",  "exfat",
                                        "ntfs",  "ntfs3",   "hfsplus", "zfs", "bcachefs"};
    static const char *const kRam[] = {"tmpfs", "ramfs"};
    for (const char *t : kDisk)
        if (strcmp(type, t) == 0)
            return "Fixed drive";
    for (const char *t : kRam)
        if (strcmp(type, t) == 0)
            return "RAM disk";
    return nullptr;
}

// One line per local file system, in mount order. A file system mounted in
// several places (bind mounts) is listed once, under its first mount point.
void log_drives()
{
    FILE *mounts = setmntent("/proc/self/mounts", "re");
    if (!mounts)
        return;
    std::vector<dev_t> seen;
    struct mntent entry;
    char strings[4096];
    while (getmntent_r(mounts, &entry, strings, sizeof strings)) {
        const char *kind = file_system_kind(entry.mnt_type);
        if (!kind)
            continue;
        struct stat st;
        struct statvfs vfs;
        if (stat(entry.mnt_dir, &st) != 0 || statvfs(entry.mnt_dir, &vfs) != 0)
            continue;
        bool duplicate = false;
        for (dev_t dev : seen)
            duplicate = duplicate || dev == st.st_dev;
        if (duplicate)
            continue;
        seen.push_back(st.st_dev);
        char totalText[kSizeText];
        char freeText[kSizeText];
        wk_log_format_size(static_cast<unsigned long long>(vfs.f_blocks) * vfs.f_frsize, totalText,
                           sizeof totalText);
        wk_log_format_size(static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize, freeText,
                           sizeof freeText);
        wk_log_message(WK_LOG_INFO, "Drive %s Total %7s  Free %7s  Type: %s", entry.mnt_dir,
                       totalText, freeText, kind);
    }
    endmntent(mounts);
}

} // namespace

int wk_log_format_size(unsigned long long bytes, char *out, int outSize)
{
    if (!out || outSize < 1)
        return WK_BAD_PARAMETER;
    static const char *const kUnits[] = {" bytes", " KB", " MB", " GB", " TB"};
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    while (value > 1000.0 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        value /= 1024.0;
        ++unit;
    }
    int n = snprintf(out, static_cast<size_t>(outSize), "%.0f%s", value, kUnits[unit]);
    if (n < 0 || n >= outSize) {
        out[0] = '\0';
        return WK_BAD_PARAMETER;
    }
    return WK_OK;
}

void wk_log_banner(void)
{
    if (++t_bannerDepth > 1)
        g_systemInfoSuppressed.store(true);
    wk_log_message(WK_LOG_INFO, "Log started, Build number: %s", WK_BUILD_TEXT);
    if (t_bannerDepth == 1 && !g_systemInfoSuppressed.load())
        wk_log_system_info();
    --t_bannerDepth;
}

void wk_log_system_info(void)
{
    log_working_directory();
    log_program_file();
    log_os();
    log_computer_name();
    log_memory();
    log_drives();
}
