// What varnel-tone knows of each sub-command: its name, usage line, help text and entry. Each
// *_command.cpp defines its row; main.cpp lists the rows in its one command table. Main thread
// only.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

struct LCliCommand {
    const char* pszName;
    const char* pszUsage;    // the usage line after "varnel-tone ", e.g. "show FILE"
    const char* pszSummary;  // one line for the command list
    const char* pszDetails;  // the rest of the command's help, after the usage line and a blank line
    // argv[0] is the command name; returns the process exit code.
    int (*pfnRun)(int argc, char** argv);
};

// Exit codes shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the command ran but its work failed (e.g. no playback)
inline constexpr int kExitUsage = 2;    // bad arguments, unreadable or unwritable files

// The rows; main.cpp's table holds each once.
extern const LCliCommand kDevicesCommand;
extern const LCliCommand kMenuCommand;
extern const LCliCommand kPlayCommand;
extern const LCliCommand kRenderCommand;
extern const LCliCommand kSetCommand;
extern const LCliCommand kShowCommand;
extern const LCliCommand kStepCommand;

// The one voice of every error: the line "varnel-tone COMMAND: SUBJECT: REASON" on stderr (just
// "varnel-tone: SUBJECT: REASON" without a command; an empty SUBJECT, a name given as "", shows
// as ''). Returns nExit.
int ReportCliError(const char* pszCommand, const std::string& subject, const std::string& reason,
                   int nExit = kExitUsage);
// "'TEXT'", the form an argument takes as the subject of an error.
std::string QuotedArg(std::string_view text);

// Whether argv[i] is the option name with a value, as "NAME VALUE" or "NAME=VALUE"; when it is,
// pszValue points at the value and i at the last argument taken.
enum class OptionValue { kNotThis, kFound, kMissing };
OptionValue TakeOptionValue(int argc, char** argv, int& i, std::string_view name, const char*& pszValue);

// "usage: varnel-tone USAGE", a blank line and the details.
void PrintCommandHelp(const LCliCommand& command, std::FILE* pOut);
// "(usage: varnel-tone USAGE)", to end an error line.
std::string UsageHint(const LCliCommand& command);

// Flushes standard output; false once any write or flush of it has failed (a full disk, a closed
// descriptor), and then StandardOutputError says why. main turns that into one line and exit 1.
bool FlushStandardOutput();
std::string StandardOutputError();
// Records a write to standard output that failed with nErrno past stdio (render's sound stream);
// the first reason is kept, and FlushStandardOutput then fails with it.
void NoteStandardOutputFailure(int nErrno);
