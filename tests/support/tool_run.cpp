/*
 * Forks a child that sends its output to two files, applies the environment changes and execs the
 * program, while the parent waits, records the exit code and reads back and deletes both files.
 */
#include "tests/support/tool_run.h"

#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                const ToolEnv& env)
{
    ToolRun run;
    const std::string outPath = dir + "/tool-stdout.txt";
    const std::string errPath = dir + "/tool-stderr.txt";
    const pid_t pid = ::fork();
    // Only the child runs this branch, so the setenv and unsetenv calls below change its
    // environment alone.
    if (pid == 0) {
        ::dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        for (const auto& [name, value] : env) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // argv[0] is the program path itself, and execv needs the list to end with a null pointer.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    if (WIFEXITED(nStatus))
        run.nExitCode = WEXITSTATUS(nStatus);
    // The files are read only after waitpid, when the child has finished writing them.
    run.stdoutText = ReadWholeFile(outPath);
    run.stderrText = ReadWholeFile(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return run;
}
