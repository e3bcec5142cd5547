#include "platform/files/replacing_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/base/wide_text.h"
#include "platform/files/file_api.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;  // "nobody": a second user of the machine
constexpr uid_t kStranger = 4242;    // owns links planted in shared folders; needs no account

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Replaces path's file with text through LReplacingFile; ERROR_SUCCESS or the reason it refused.
DWORD Replace(const std::string& path, const std::string& text)
{
    LReplacingFile file;
    if (!file.Open(path))
        return GetLastError();
    if (::write(file.Descriptor(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return ERROR_WRITE_FAULT;
    return file.Commit() ? ERROR_SUCCESS : GetLastError();
}

// Runs fn in a child with the given user id (root's own id runs it as it is), after prepare has
// run there with the parent's id; fn's result, or ~0u when the child could not take the id.
template <class Prepare, class Fn>
DWORD RunAs(uid_t uid, Prepare prepare, Fn fn)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        prepare();
        if (uid != ::geteuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0))
            ::_exit(255);
        const DWORD dwResult = fn();
        ::_exit(dwResult == ERROR_SUCCESS ? 0 : dwResult == ERROR_UNSAFE_LINK ? 1 : 2);
    }
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    const int nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 254;
    return nExit == 0 ? ERROR_SUCCESS : nExit == 1 ? ERROR_UNSAFE_LINK : nExit == 255 ? ~0u : ERROR_GEN_FAILURE;
}

template <class Fn>
DWORD RunAs(uid_t uid, Fn fn)
{
    return RunAs(uid, [] {}, fn);
}

// The temporary names of a replacement of name by the process pid that anyone could work out
// beforehand if names were made from the target's name and the writer: a hash of the name, with
// and without the process id and a count of the process's attempts.
std::vector<std::string> GuessableTemporaryNames(const std::string& name, pid_t pid)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;  // 64-bit FNV-1a
    for (unsigned char c : name)
        hash = (hash ^ c) * 0x100000001b3ull;
    char szHash[17];
    std::snprintf(szHash, sizeof szHash, "%016llx", static_cast<unsigned long long>(hash));
    std::vector<std::string> names = {std::string(".vt-") + szHash + ".tmp"};
    for (int n = 0; n < 256; ++n)
        names.push_back(std::string(".vt-") + szHash + "-" + std::to_string(pid) + "-" + std::to_string(n) + ".tmp");
    return names;
}

class ReplacingFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char szTemplate[] = "/tmp/vt-files-XXXXXX";
        ASSERT_NE(::mkdtemp(szTemplate), nullptr);
        m_root = szTemplate;
        ::chmod(m_root.c_str(), 0755);  // a second user may pass through
        ::setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
    }
    void TearDown() override
    {
        LReplacingFile::UseUnnamedFiles(true);
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    std::string Path(const std::string& name) const { return (m_root / name).string(); }

    fs::path m_root;
};

// A link in a sticky folder that everyone may write is followed only when it is the user's own or
// the folder owner's, whatever fs.protected_symlinks says, wherever it stands on the way: at the end,
// as a folder of the path, or inside what another link leads to; elsewhere links are followed.
// Each row runs as root and as a second user.
TEST_F(ReplacingFileTest, LinksInSharedStickyFoldersFollowTheKernelsRule)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to plant links owned by other users";
    enum Where {
        kEnd,      // shared/song.wav -> home/victim.txt
        kFolder,   // shared/dir -> home, the path shared/dir/victim.txt
        kInside,   // home/mine.wav (the user's own) -> shared/dir/victim.txt, shared/dir -> home
        kDotDot,   // shared/dir -> home/sub, the path shared/dir/../victim.txt
    };
    struct Row {
        const char* pszCase;
        bool bSticky;       // the link's folder is sticky and world-writable
        int nLinkOwner;     // 0: the running user, 1: the folder's owner (root), 2: a stranger
        Where where;
        bool bDangling;     // the path names a file that does not exist yet
        bool bFollowed;
    };
    const Row rows[] = {
        {"stranger's link in a shared folder", true, 2, kEnd, false, false},
        {"stranger's dangling link in a shared folder", true, 2, kEnd, true, false},
        {"own link in a shared folder", true, 0, kEnd, false, true},
        {"own dangling link in a shared folder", true, 0, kEnd, true, true},
        {"folder owner's link in a shared folder", true, 1, kEnd, false, true},
        {"stranger's link in a private folder", false, 2, kEnd, false, true},
        {"stranger's folder link in a shared folder", true, 2, kFolder, false, false},
        {"stranger's folder link to a new name", true, 2, kFolder, true, false},
        {"own folder link in a shared folder", true, 0, kFolder, false, true},
        {"folder owner's folder link to a new name", true, 1, kFolder, true, true},
        {"stranger's folder link in a private folder", false, 2, kFolder, false, true},
        {"stranger's folder link inside the user's own link", true, 2, kInside, false, false},
        {"stranger's folder link to a new name inside the user's own link", true, 2, kInside, true, false},
        {"own folder link inside the user's own link", true, 0, kInside, false, true},
        {"stranger's folder link, then ..", true, 2, kDotDot, false, false},
        {"own folder link, then .. from where it leads", true, 0, kDotDot, false, true},
    };
    for (uid_t user : {uid_t{0}, kOtherUser}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.pszCase) + (user == 0 ? " (root)" : " (second user)"));
            const fs::path shared = m_root / "shared";
            const fs::path home = m_root / "home";  // the victim's private folder
            fs::remove_all(shared);
            fs::remove_all(home);
            fs::create_directories(shared);
            fs::create_directories(home / "sub");
            ::chmod(shared.c_str(), row.bSticky ? 01777 : 0755);
            ::chmod(home.c_str(), 0700);
            ASSERT_EQ(::chown(home.c_str(), user, user), 0);
            const fs::path target = home / "victim.txt";
            if (!row.bDangling) {
                WriteAll(target, "precious");
                ASSERT_EQ(::chown(target.c_str(), user, user), 0);
            }
            const uid_t owner = row.nLinkOwner == 0 ? user : row.nLinkOwner == 1 ? 0 : kStranger;
            fs::path planted, path;
            switch (row.where) {
            case kEnd:
                planted = path = shared / "song.wav";
                ASSERT_EQ(::symlink(target.c_str(), planted.c_str()), 0);
                break;
            case kFolder:
            case kInside:
                planted = shared / "dir";
                ASSERT_EQ(::symlink(home.c_str(), planted.c_str()), 0);
                path = planted / "victim.txt";
                if (row.where == kInside) {
                    const fs::path own = home / "mine.wav";
                    ASSERT_EQ(::symlink(path.c_str(), own.c_str()), 0);
                    ASSERT_EQ(::lchown(own.c_str(), user, user), 0);
                    path = own;
                }
                break;
            case kDotDot:
                planted = shared / "dir";
                ASSERT_EQ(::symlink((home / "sub").c_str(), planted.c_str()), 0);
                path = planted.string() + "/../victim.txt";
                break;
            }
            ASSERT_EQ(::lchown(planted.c_str(), owner, owner), 0);

            const DWORD dwResult = RunAs(user, [&] { return Replace(path.string(), "new"); });
            ASSERT_NE(dwResult, ~0u) << "could not become the second user";
            EXPECT_EQ(dwResult, row.bFollowed ? ERROR_SUCCESS : ERROR_UNSAFE_LINK);
            if (row.bFollowed) {
                EXPECT_EQ(ReadAll(target), "new");
            } else if (row.bDangling) {
                EXPECT_FALSE(fs::exists(target)) << "created where the stranger chose";
            } else {
                EXPECT_EQ(ReadAll(target), "precious");
            }
            EXPECT_FALSE(fs::exists(shared / "victim.txt")) << ".. taken as text, not as the kernel takes it";
            EXPECT_TRUE(fs::is_symlink(planted)) << "the link stays";
        }
    }
    // The refusal names its reason for the one line the programs print.
    ::chmod((m_root / "shared").c_str(), 01777);
    EXPECT_EQ(Replace((m_root / "shared" / "dir" / "victim.txt").string(), "x"), ERROR_UNSAFE_LINK);
    EXPECT_NE(GetLastFileErrorText().find("symbolic link"), std::string::npos) << GetLastFileErrorText();
}

// Away from shared folders a name leads where the kernel's own lookup leads: links on the way and at
// the end, absolute and relative, ".." after a link (from where the link leads), "." and doubled
// slashes, and the kernel's limit of 40 links; what the kernel refuses is refused with its errno.
TEST_F(ReplacingFileTest, NamesLeadWhereTheKernelLeads)
{
    const fs::path a = m_root / "a";
    fs::create_directories(a / "b" / "c");
    fs::create_directories(m_root / "x");
    WriteAll(a / "file", "a/file");
    WriteAll(a / "b" / "file", "a/b/file");
    WriteAll(m_root / "file", "file");
    WriteAll(m_root / "x" / "file", "x/file");
    ASSERT_EQ(::symlink("a/b/c", (m_root / "deep").c_str()), 0);            // relative, into a folder
    ASSERT_EQ(::symlink((m_root / "x").c_str(), (a / "abs").c_str()), 0);   // absolute
    ASSERT_EQ(::symlink("../file", (a / "up").c_str()), 0);                 // .. in the link's text
    ASSERT_EQ(::symlink("deep/..", (m_root / "deepup").c_str()), 0);        // .. after a link inside a link
    ASSERT_EQ(::symlink("file", (m_root / "chain0").c_str()), 0);
    for (int i = 1; i <= 41; ++i) {  // chainN leads to file through N + 1 links
        const std::string link = "chain" + std::to_string(i);
        ASSERT_EQ(::symlink(("chain" + std::to_string(i - 1)).c_str(), (m_root / link).c_str()), 0);
    }
    ASSERT_EQ(::symlink("loop", (m_root / "loop").c_str()), 0);
    ASSERT_EQ(::symlink("missing/file", (m_root / "dangling").c_str()), 0);
    const char* const paths[] = {
        "deep/../file",           // a/b/file: .. from where the link leads
        "deep/../../file",        // a/file
        "deepup/file",            // a/b/file
        "a/abs/file",             // x/file
        "a/abs/../file",          // file
        "a/up",                   // file
        "a/./b//file",            // a/b/file
        "a/b/c/../../../x/file",  // x/file
        "chain38",                // 39 links
        "chain39",                // 40 links: the kernel's most
        "chain40",                // ELOOP
        "loop",                   // ELOOP
        "a/file/x",               // ENOTDIR
        "a/missing/file",         // ENOENT
        "dangling/x",             // ENOENT
    };
    for (const char* pszPath : paths) {
        SCOPED_TRACE(pszPath);
        const std::string path = Path(pszPath);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const int nKernelErrno = fd < 0 ? errno : 0;
        std::string kernelText;
        if (fd >= 0) {
            char buffer[64];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            kernelText.assign(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
            ::close(fd);
        }
        const std::wstring name = WideFromFileName(path);
        const HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (nKernelErrno != 0) {
            EXPECT_EQ(h, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastErrno(), nKernelErrno) << std::strerror(nKernelErrno);
            continue;
        }
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastFileErrorText();
        char buffer[64];
        DWORD nRead = 0;
        EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &nRead, nullptr));
        EXPECT_EQ(std::string(buffer, nRead), kernelText);
        CloseHandle(h);
    }
}

// A stranger who takes, in a shared sticky folder, every temporary name that could be worked out
// beforehand (as files or as folders) blocks no replacement there, with or without unnamed files,
// as root or as a second user, and what the stranger made stays untouched; each replacement names
// its new file afresh, with a short name.
TEST_F(ReplacingFileTest, TemporaryNamesCannotBeTakenBeforehand)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files owned by other users";
    const fs::path shared = m_root / "shared";
    const std::string target = (shared / "out.wav").string();
    for (bool bUnnamed : {true, false}) {
        for (bool bFolders : {false, true}) {
            for (uid_t user : {uid_t{0}, kOtherUser}) {
                SCOPED_TRACE(std::string(bUnnamed ? "unnamed files" : "named files")
                             + (bFolders ? ", folders taken" : ", files taken")
                             + (user == 0 ? " (root)" : " (second user)"));
                fs::remove_all(shared);
                fs::create_directories(shared);
                ::chmod(shared.c_str(), 01777);
                WriteAll(target, "before");
                ASSERT_EQ(::chown(target.c_str(), user, user), 0);
                LReplacingFile::UseUnnamedFiles(bUnnamed);
                const auto takeNames = [&] {
                    for (const std::string& name : GuessableTemporaryNames("out.wav", ::getpid())) {
                        const fs::path taken = shared / name;
                        const bool bMade = bFolders
                            ? ::mkdir(taken.c_str(), 0755) == 0
                            : ::close(::open(taken.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)) == 0;
                        if (!bMade || ::chown(taken.c_str(), kStranger, kStranger) != 0)
                            ::_exit(3);
                    }
                };
                const DWORD dwResult = RunAs(user, takeNames, [&] { return Replace(target, "new"); });
                ASSERT_NE(dwResult, ~0u) << "could not become the second user";
                EXPECT_EQ(dwResult, ERROR_SUCCESS);
                EXPECT_EQ(ReadAll(target), "new");
                std::size_t nTaken = 0;
                for (const fs::directory_entry& e : fs::directory_iterator(shared)) {
                    struct stat st {};
                    ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
                    if (e.path() != target) {
                        EXPECT_EQ(st.st_uid, kStranger) << e.path();
                        EXPECT_EQ(S_ISDIR(st.st_mode), bFolders) << e.path();
                        ++nTaken;
                    }
                }
                EXPECT_EQ(nTaken, GuessableTemporaryNames("out.wav", 1).size()) << "the stranger's names were removed";
            }
        }
    }
    // The names each replacement gives its new file, as the folder's watch sees them made.
    for (bool bUnnamed : {true, false}) {
        SCOPED_TRACE(bUnnamed ? "unnamed files" : "named files");
        fs::remove_all(shared);
        fs::create_directories(shared);
        LReplacingFile::UseUnnamedFiles(bUnnamed);
        const int nWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(nWatch, 0);
        ASSERT_GE(::inotify_add_watch(nWatch, shared.c_str(), IN_CREATE), 0);
        constexpr int kReplacements = 4;
        for (int i = 0; i < kReplacements; ++i)
            ASSERT_EQ(Replace(target, "x"), ERROR_SUCCESS);
        alignas(inotify_event) char buffer[8192];
        const ssize_t nGot = ::read(nWatch, buffer, sizeof buffer);
        ::close(nWatch);
        std::set<std::string> names;
        for (ssize_t i = 0; i < nGot;) {
            const auto* pEvent = reinterpret_cast<const inotify_event*>(buffer + i);
            const std::string name = pEvent->name;
            EXPECT_LT(name.size(), 32u) << "short, so that any name can be replaced";
            EXPECT_EQ(name.rfind(".vt-", 0), 0u) << name;
            names.insert(name);
            i += static_cast<ssize_t>(sizeof(inotify_event) + pEvent->len);
        }
        EXPECT_EQ(names.size(), static_cast<std::size_t>(kReplacements)) << "a temporary name used twice";
    }
}

// What a writer killed while its file had a temporary name left goes with the next replacement in
// that folder, with and without unnamed files: only the user's own regular file under such a name
// that no writer holds. A live writer's file, another user's, a folder, a link and a file that has
// a second name stay.
TEST_F(ReplacingFileTest, LeftoversOfKilledWritersGoWithTheNextReplacement)
{
    enum Kind { kLeftover, kLive, kStrangers, kFolder, kLink, kSecondName };
    struct Row {
        const char* pszCase;
        Kind kind;
        bool bRemoved;
    };
    const Row rows[] = {
        {"a killed writer's file", kLeftover, true},   {"a live writer's file", kLive, false},
        {"another user's file", kStrangers, false},    {"a folder", kFolder, false},
        {"a link", kLink, false},                      {"a file with a second name", kSecondName, false},
    };
    const fs::path folder = m_root / "out";
    for (bool bUnnamed : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.pszCase) + (bUnnamed ? ", unnamed files" : ", named files"));
            if (row.kind == kStrangers && ::geteuid() != 0)
                continue;
            fs::remove_all(folder);
            fs::create_directories(folder);
            fs::path left = folder / LReplacingFile::NewTemporaryName();
            LReplacingFile live;
            switch (row.kind) {
            case kLeftover:
            case kStrangers:
                WriteAll(left, "left");
                if (row.kind == kStrangers) {
                    ASSERT_EQ(::chown(left.c_str(), kStranger, kStranger), 0);
                }
                break;
            case kLive:
                LReplacingFile::UseUnnamedFiles(false);
                ASSERT_TRUE(live.Open((folder / "live.wav").string()));
                ASSERT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
                left = fs::directory_iterator(folder)->path();
                break;
            case kFolder: fs::create_directory(left); break;
            case kLink: ASSERT_EQ(::symlink("elsewhere", left.c_str()), 0); break;
            case kSecondName:
                WriteAll(folder / "kept", "kept");
                ASSERT_EQ(::link((folder / "kept").c_str(), left.c_str()), 0);
                break;
            }
            LReplacingFile::UseUnnamedFiles(bUnnamed);
            ASSERT_EQ(Replace((folder / "song.wav").string(), "new"), ERROR_SUCCESS);
            EXPECT_EQ(ReadAll(folder / "song.wav"), "new");
            EXPECT_EQ(fs::exists(fs::symlink_status(left)), !row.bRemoved);
            if (row.kind == kLive) {
                ASSERT_EQ(::write(live.Descriptor(), "live", 4), 4);
                EXPECT_TRUE(live.Commit()) << GetLastFileErrorText();
                EXPECT_EQ(ReadAll(folder / "live.wav"), "live");
            }
        }
    }
}

// Special files are looked at, never opened: no read, lock or save opens a FIFO or a device node,
// and each says "not a regular file". inotify sees every open that reaches a file.
TEST_F(ReplacingFileTest, SpecialFilesAreNeverOpened)
{
    std::vector<fs::path> specials = {m_root / "fifo"};
    ASSERT_EQ(::mkfifo(specials[0].c_str(), 0666), 0);
    if (::mknod(Path("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
        specials.push_back(m_root / "null");
    const int nWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(nWatch, 0);
    for (const fs::path& special : specials) {
        SCOPED_TRACE(special.string());
        ASSERT_GE(::inotify_add_watch(nWatch, special.c_str(), IN_OPEN), 0);
        ASSERT_EQ(::symlink(special.c_str(), (special.string() + ".link").c_str()), 0);
        for (const std::string& path : {special.string(), special.string() + ".link"}) {
            const std::wstring name = WideFromFileName(path);
            EXPECT_EQ(CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                      INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastFileErrorText(), "not a regular file");
            EXPECT_EQ(LockFileForUpdate(name.c_str(), TRUE, 100), INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastFileErrorText(), "not a regular file");
            EXPECT_EQ(Replace(path, "x"), ERROR_NOT_REGULAR_FILE);
        }
        char buffer[4096];
        EXPECT_LE(::read(nWatch, buffer, sizeof buffer), 0) << "the special file was opened";
        struct stat st {};
        ASSERT_EQ(::lstat(special.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << "replaced by a regular file";
    }
    ::close(nWatch);
}

// A replacement keeps the access ACL and the extended attributes of the file it replaces, and the
// permission bits are never wider than before.
TEST_F(ReplacingFileTest, AclAndExtendedAttributesAreKept)
{
    const fs::path target = m_root / "shared.tdf";
    WriteAll(target, "old");
    ::chmod(target.c_str(), 0640);
    // An access ACL giving a second user read and write: user::rw- user:65534:rw- group::r--
    // mask::rw- other::---, in the kernel's binary form.
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const std::uint32_t version = 2;
    const Entry entries[] = {{0x01, 6, ~0u}, {0x02, 6, kOtherUser}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}};
    std::string acl(reinterpret_cast<const char*>(&version), 4);
    acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
    if (::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no ACLs on this file system: " << std::strerror(errno);
    ASSERT_EQ(::setxattr(target.c_str(), "user.origin", "lab", 3, 0), 0);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    ASSERT_EQ(Replace(target.string(), "new"), ERROR_SUCCESS);
    EXPECT_EQ(ReadAll(target), "new");
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    std::string kept(acl.size() + 16, '\0');
    const ssize_t n = ::getxattr(target.c_str(), "system.posix_acl_access", kept.data(), kept.size());
    ASSERT_GT(n, 0) << "the ACL was dropped";
    kept.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(kept, acl);
    char szOrigin[8] = {};
    EXPECT_EQ(::getxattr(target.c_str(), "user.origin", szOrigin, sizeof szOrigin), 3);
    EXPECT_STREQ(szOrigin, "lab");
}

// Without unnamed files, two writers of one target each get a temporary name of their own: the
// first to commit replaces the file, the other is told that the file changed, and neither removes
// the other's file or leaves one behind.
TEST_F(ReplacingFileTest, WritersWithoutUnnamedFilesNeverShareATemporaryName)
{
    const std::string target = Path("out.wav");
    for (bool bExists : {true, false}) {
        SCOPED_TRACE(bExists ? "replacing a file" : "making a new file");
        if (bExists)
            WriteAll(target, "before");
        LReplacingFile::UseUnnamedFiles(false);
        LReplacingFile first, second;
        ASSERT_TRUE(first.Open(target));
        ASSERT_TRUE(second.Open(target));
        EXPECT_EQ(std::distance(fs::directory_iterator(m_root), fs::directory_iterator()), bExists ? 3 : 2);
        ASSERT_EQ(::write(first.Descriptor(), "long render", 11), 11);
        ASSERT_EQ(::write(second.Descriptor(), "short", 5), 5);
        EXPECT_TRUE(second.Commit());
        EXPECT_FALSE(first.Commit());
        EXPECT_EQ(GetLastError(), ERROR_FILE_CHANGED);
        EXPECT_EQ(ReadAll(target), "short");
        ::unlink(target.c_str());
    }
    // Afterwards no temporary name is left, nor, with unnamed files again, one after the rename.
    EXPECT_TRUE(fs::is_empty(m_root));
    LReplacingFile::UseUnnamedFiles(true);
    ASSERT_EQ(Replace(target, "x"), ERROR_SUCCESS);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root), fs::directory_iterator()), 1);
}

// Saves go to the program's data folder only while it is the user's own and nobody else may write
// it; the reason names the folder.
TEST_F(ReplacingFileTest, SavesOnlyInAPrivateDataFolder)
{
    const fs::path folder = m_root / "varnel-tone-generator";
    struct Row {
        mode_t nMode;
        bool bOtherOwner;
        bool bSaved;
    };
    const Row rows[] = {{0700, false, true}, {0755, false, true}, {0770, false, false},
                        {0777, false, false}, {01777, false, false}, {0700, true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << std::oct << row.nMode << (row.bOtherOwner ? " of another user" : ""));
        fs::create_directories(folder);
        ::chmod(folder.c_str(), row.nMode);
        if (row.bOtherOwner) {
            if (::geteuid() != 0)
                continue;
            ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
        }
        const bool bSaved = Replace(Path("varnel-tone-generator/Current.tdf"), "x") == ERROR_SUCCESS;
        EXPECT_EQ(bSaved, row.bSaved);
        EXPECT_EQ(IsDataFolderPrivate(), row.bSaved);
        if (!row.bSaved) {
            EXPECT_EQ(GetLastError(), ERROR_UNSAFE_FOLDER);
            EXPECT_NE(GetLastFileErrorText().find(folder.string()), std::string::npos);
            EXPECT_EQ(LockFileForUpdate(L"Current.tdf", TRUE, 100), INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), ERROR_UNSAFE_FOLDER);
        }
        fs::remove_all(folder);
    }
    // Other folders are not judged by this rule: a shared folder's own file is replaced.
    fs::create_directories(m_root / "tmp");
    ::chmod((m_root / "tmp").c_str(), 01777);
    EXPECT_EQ(Replace(Path("tmp/out.wav"), "x"), ERROR_SUCCESS);
}

} // namespace
