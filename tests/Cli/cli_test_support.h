// Test support of tarnwick-cli: the program run as a child process (its own
// session, no terminal, an environment of the test's choosing) against amsim
// in process, and a validator for the subset of JSON Schema that the output
// schema uses.
#pragma once

#include "AmsServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

struct CliRun {
    // A run killed with SIGKILL (9) after a time-out reports 137.
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
    // Parses the whole standard output as one JSON document; nlohmann throws parse_error when it
    // is not JSON, so RunJson checks for empty output first.
    Json json() const { return Json::parse(out); }
};

// A child process with its standard output and error on pipes.
class CliProcess {
public:
    // Starts argv[0] with exactly the given environment and nothing inherited from the test
    // process. Standard input comes from /dev/null, and standard output and error go to two pipes
    // that the parent reads.
    CliProcess(const std::vector<std::string> &argv, const std::vector<std::string> &env)
    {
        int outPipe[2], errPipe[2];
        // Close-on-exec keeps the child from holding any of these pipe ends past exec. The dup2
        // actions below give the child its own 1 and 2 without that flag, so those two stay open
        // in it.
        if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Reads by the program see end of file at once instead of waiting on the test's input.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A session of its own: no controlling terminal, so nothing prompts.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
        // The flag SETSIGMASK with an empty mask unblocks every signal in the child. Signals
        // blocked in the test process are not carried over, so Signal() reaches the program.
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        // These pointers point into the callers' strings, which outlive the posix_spawn call. The
        // const_cast only meets the char * interface of exec.
        std::vector<char *> args, envp;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string &e : env)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        // posix_spawn, unlike posix_spawnp, does not search PATH, so argv[0] must be a path to the
        // executable.
        int rc = posix_spawn(&m_pid, args[0], &actions, &attributes, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        // Without closing the parent's write ends, read would never return 0 after the child
        // exits. Finish would then wait until its deadline.
        close(outPipe[1]);
        close(errPipe[1]);
        m_out = outPipe[0];
        m_err = errPipe[0];
        if (rc != 0)
            throw std::runtime_error("posix_spawn failed");
    }
    // Used when Finish was never called, since Finish sets m_pid to -1. The child is killed and
    // reaped so that no process outlives the test.
    ~CliProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_out);
        close(m_err);
    }

    // Reads until the output holds a line matching the pattern; false on time-out or end.
    bool WaitForOutput(const std::regex &pattern, std::chrono::milliseconds timeout)
    {
        // One deadline for the whole wait, however many poll rounds it takes.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        // Searches everything read so far, not only the last chunk, so a match split across two
        // reads is still found. Only standard output is searched.
        while (!std::regex_search(m_run.out, pattern)) {
            if (!Pump(deadline))
                return false;
        }
        return true;
    }
    // Lets a test deliver, for example, SIGINT or SIGTERM while output is still being read.
    void Signal(int number) { kill(m_pid, number); }
    // Reads everything and waits for the end; kills the process after the time-out.
    CliRun Finish(std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        // Reads both pipes until each reaches end of file. A deadline, or a poll that fails or is
        // interrupted, stops the loop early.
        while (m_out >= 0 || m_err >= 0)
            if (!Pump(deadline))
                break;
        // A pipe still open here means reading stopped early, so the child is killed. It then
        // reports 128 + 9.
        if (m_out >= 0 || m_err >= 0)
            kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        // The destructor then neither kills nor waits again.
        m_pid = -1;
        // For example, exit(2) gives 2 and death by SIGTERM (15) gives 143.
        m_run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_run;
    }
    // Output gathered so far. The status stays -1 until Finish.
    const CliRun &SoFar() const { return m_run; }

private:
    // One poll round; false at the deadline or when both pipes have ended.
    bool Pump(std::chrono::steady_clock::time_point deadline)
    {
        // The poll set is rebuilt each round from the pipes still open, so an ended pipe is never
        // polled again.
        std::vector<pollfd> fds;
        if (m_out >= 0)
            fds.push_back({m_out, POLLIN, 0});
        if (m_err >= 0)
            fds.push_back({m_err, POLLIN, 0});
        if (fds.empty())
            return false;
        // Rounded down to whole milliseconds, so less than 1 ms left counts as the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // poll returns 0 on time-out and -1 on error, for example EINTR.
        if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0)
            return false;
        for (pollfd &p : fds) {
            // POLLHUP and POLLERR also lead to a read. Buffered data still arrives first, and once
            // the writer is gone read returns 0 and the pipe is closed below.
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            ssize_t n = read(p.fd, buffer, sizeof buffer);
            // The sink is chosen before the else branch may set the member to -1.
            std::string &sink = p.fd == m_out ? m_run.out : m_run.err;
            if (n > 0) {
                sink.append(buffer, static_cast<size_t>(n));
            } else {
                // A reference to the member itself, so the -1 is seen by the loop conditions of
                // Pump and Finish.
                int &fd = p.fd == m_out ? m_out : m_err;
                close(fd);
                fd = -1;
            }
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    CliRun m_run;
};

// amsim in process and tarnwick-cli pointed at it through the environment.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override { StartServer(AmsServerOptions{}); }
    // The error_code overload keeps remove_all from throwing during cleanup.
    void TearDown() override
    {
        if (server)
            server->stop();
        std::error_code ignored;
        if (!home.empty())
            std::filesystem::remove_all(home, ignored);
    }

    // Stops and replaces any running server. The home directory is created only on the first call,
    // so a restart keeps its files.
    void StartServer(AmsServerOptions options)
    {
        if (server)
            server->stop();
        server = std::make_unique<AmsServer>(std::move(options));
        server->start();
        if (home.empty()) {
            std::string pattern = ::testing::TempDir() + "tarnwick-cli-XXXXXX";
            // mkdtemp replaces the XXXXXX inside the pattern's own buffer and returns that buffer.
            home = mkdtemp(pattern.data());
        }
    }

    // The environment of a run: the AMS, the administrator, an empty home.
    std::vector<std::string> Environment() const
    {
        // HOME and XDG_CONFIG_HOME point into the temporary directory, so the program finds no
        // user configuration and writes none elsewhere. The port is the one the running amsim
        // reports.
        return {"PATH=/usr/bin:/bin",
                "HOME=" + home,
                "XDG_CONFIG_HOME=" + home + "/config",
                "LANG=C",
                "TARNWICK_SERVER=127.0.0.1:" + std::to_string(server->port()),
                "TARNWICK_USER=admin",
                "TARNWICK_PASSWORD=admin123"};
    }

    // Entries in env replace the entry of the same name. Tracing "TARNWICK_PASSWORD=x": the name
    // is "TARNWICK_PASSWORD=", the old entry is erased and the new one is added. "TARNWICK_USER="
    // is erased and not added back.
    CliRun Run(const std::vector<std::string> &args, std::vector<std::string> env = {})
    {
        std::vector<std::string> environment = Environment();
        for (const std::string &e : env) {
            // The name keeps its '=' so that, for example, TARNWICK_USER does not also match a
            // longer name that starts the same way.
            const std::string name = e.substr(0, e.find('=') + 1);
            // rfind(name, 0) == 0 is a prefix test.
            std::erase_if(environment, [&](const std::string &x) { return x.rfind(name, 0) == 0; });
            if (e.back() != '=') // "NAME=" removes the variable
                environment.push_back(e);
        }
        // The program's path becomes argv[0], which CliProcess also uses as the executable's path.
        std::vector<std::string> argv = {TARNWICK_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        CliProcess process(argv, environment);
        return process.Finish();
    }

    // A run that must succeed, with its JSON output.
    Json RunJson(const std::vector<std::string> &args)
    {
        CliRun run = Run(args);
        // EXPECT rather than ASSERT: a failure is recorded with the program's standard error and
        // the test goes on.
        EXPECT_EQ(run.status, 0) << run.err;
        // Empty output gives a null Json instead of a parse exception.
        return run.out.empty() ? Json() : run.json();
    }

    // Writes under the temporary home, creating parent directories. Binary mode keeps the bytes as
    // given, and the returned path is meant to be passed as an argument.
    std::string WriteFile(const std::string &name, const std::string &text)
    {
        std::string path = home + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (const AmsLoggedRequest &r : server->requests())
            paths.push_back(r.path);
        return paths;
    }
    // The number of logged requests with exactly this path. Tests use 0 to show that a check
    // refused input before anything was sent.
    int Count(const std::string &path) const
    {
        int n = 0;
        for (const AmsLoggedRequest &r : server->requests())
            n += r.path == path;
        return n;
    }

    std::unique_ptr<AmsServer> server;
    std::string home;
};

// amsim on a database file, so that it can be stopped and started again on
// the same port with the same data (an AMS that restarts), and so that a
// test can put into its data what no request would.
class CliFileDbTest : public CliTest {
protected:
    // The home is made before StartServer so that the database file lies inside it. StartServer
    // then sees a non-empty home and makes no second directory.
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "tarnwick-cli-db-XXXXXX";
        home = mkdtemp(pattern.data());
        StartServer(Options(0));
        // The port the first server reports is kept for Restart.
        m_port = server->port();
    }
    AmsServerOptions Options(int port) const
    {
        AmsServerOptions options;
        options.dbPath = home + "/ams.db";
        options.port = port;
        return options;
    }
    // The same database file and the same port. StartServer stops the running server first.
    void Restart() { StartServer(Options(m_port)); }

    int m_port = 0;
};

// The first place where the value breaks the schema (type, enum, pattern,
// minimum, maximum, required, properties, additionalProperties, items and
// local $ref), or "" when it conforms.
inline std::string SchemaError(const Json &root, const Json &schema, const Json &value, const std::string &path)
{
    // Only local references of the form "#/definitions/<name>" are handled: the prefix's length is
    // cut off, so "#/definitions/X" looks up "X" in the root. Other keywords next to $ref are not
    // checked.
    if (schema.contains("$ref")) {
        std::string ref = schema["$ref"].get<std::string>();
        const std::string prefix = "#/definitions/";
        return SchemaError(root, root["definitions"][ref.substr(prefix.size())], value, path);
    }
    // The type is a single name or an array of names. A name not listed below matches nothing.
    if (schema.contains("type")) {
        auto is = [&](const std::string &type) {
            if (type == "object")
                return value.is_object();
            if (type == "array")
                return value.is_array();
            if (type == "string")
                return value.is_string();
            // 3 is both integer and number; 3.5 is only a number.
            if (type == "integer")
                return value.is_number_integer();
            if (type == "number")
                return value.is_number();
            if (type == "boolean")
                return value.is_boolean();
            if (type == "null")
                return value.is_null();
            return false;
        };
        bool ok = false;
        if (schema["type"].is_array()) {
            for (const Json &t : schema["type"])
                ok = ok || is(t.get<std::string>());
        } else {
            ok = is(schema["type"].get<std::string>());
        }
        if (!ok)
            return path + ": type " + schema["type"].dump() + " expected, got " + value.dump();
        // A null that passes the type check ends the check, so a ["string","null"] member may be
        // null whatever its enum or pattern.
        if (value.is_null())
            return "";
    }
    // Compared with Json equality, so 1 and "1" differ.
    if (schema.contains("enum") &&
        std::find(schema["enum"].begin(), schema["enum"].end(), value) == schema["enum"].end())
        return path + ": " + value.dump() + " is not one of " + schema["enum"].dump();
    // regex_search with ECMAScript syntax is unanchored: the pattern must use ^ and $ to match the
    // whole string. The regex is compiled on every call.
    if (schema.contains("pattern") && value.is_string() &&
        !std::regex_search(value.get<std::string>(), std::regex(schema["pattern"].get<std::string>())))
        return path + ": " + value.dump() + " does not match " + schema["pattern"].get<std::string>();
    // Both bounds are inclusive and compared as doubles.
    if (schema.contains("minimum") && value.is_number() && value.get<double>() < schema["minimum"].get<double>())
        return path + ": below the minimum";
    if (schema.contains("maximum") && value.is_number() && value.get<double>() > schema["maximum"].get<double>())
        return path + ": above the maximum";
    // Required names are checked before any member. Members are visited in the value's own order,
    // since ordered_json keeps insertion order, so the first error reported follows the output's
    // order.
    if (value.is_object()) {
        for (const Json &name : schema.value("required", Json::array()))
            if (!value.contains(name.get<std::string>()))
                return path + ": " + name.get<std::string>() + " is missing";
        const Json properties = schema.value("properties", Json::object());
        for (const auto &[name, member] : value.items()) {
            if (properties.contains(name)) {
                std::string error = SchemaError(root, properties[name], member, path + "." + name);
                if (!error.empty())
                    return error;
            } else if (schema.contains("additionalProperties") && schema["additionalProperties"] == false) {
                return path + ": " + name + " is not allowed";
            }
        }
    }
    if (value.is_array() && schema.contains("items"))
        for (size_t i = 0; i < value.size(); ++i) {
            // Paths grow as in "Name[2].port", which locates the first failing element.
            std::string error = SchemaError(root, schema["items"], value[i], path + "[" + std::to_string(i) + "]");
            if (!error.empty())
                return error;
        }
    return "";
}

// Parsed once, on the first call, from the file CLI_SCHEMA names; a missing or invalid file throws
// then. The static's initialisation is thread-safe.
inline const Json &OutputSchema()
{
    static const Json schema = Json::parse(std::ifstream(CLI_SCHEMA));
    return schema;
}

// "" when the value is the schema's definition of that name.
inline std::string CheckOutput(const std::string &definition, const Json &value)
{
    const Json &schema = OutputSchema();
    if (!schema["definitions"].contains(definition))
        return "no definition " + definition;
    // The definition's name starts the reported path, so errors read like "Name.field: ...".
    return SchemaError(schema, schema["definitions"][definition], value, definition);
}
