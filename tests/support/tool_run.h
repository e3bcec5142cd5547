// Runs a program of ours as a child process and hands back its exit code and what it printed, for
// test programs that check a command line from outside. One test thread at a time.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ToolRun {
    int nExitCode = -1;  // -1 when the program died of a signal
    std::string stdoutText;
    std::string stderrText;
};

// An environment variable to set (a value) or to remove (no value) in the child only.
using ToolEnv = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs program with args; its output goes through two files in dir, which are removed again.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                const ToolEnv& env = {});
// A whole file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
