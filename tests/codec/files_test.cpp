// Reading and writing real files: what is not a regular file, and saves that fail
// without touching the old bytes.
#include "codec/posixfile.h"
#include "filehelpers.h"
#include "helpers.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tavolin {
namespace {

namespace fs = std::filesystem;
using testing::FreshState;

using Files = testing::FolderTest;
using testing::InChild;
using testing::Slurp;
using testing::Spit;

// Runs a read with a fresh state into a throwaway sink and hands back the FileError message, so
// tests compare the error text directly; a successful read gives "no error", and any other
// exception leaves the test.
std::string ReadError(const std::string& path) {
    EncodingState state = FreshState();
    StringSink sink;
    try {
        ReadTextFile(path, state, sink);
    } catch (const FileError& e) {
        return e.what();
    }
    return "no error";
}

// CodecError messages get a "codec: " prefix so a test can tell a failed conversion from a failed
// file operation; the default state is FreshState, whose code page is cp1252.
std::string WriteError(const std::string& path, std::string_view text,
                       EncodingState state = FreshState()) {
    try {
        WriteTextFile(path, text, state);
    } catch (const FileError& e) {
        return e.what();
    } catch (const CodecError& e) {
        return std::string("codec: ") + e.what();
    }
    return "no error";
}

// The byte E9 is not valid UTF-8, so the text is read in the cp1252 code page of FreshState and é
// becomes C3 A9; the first line ends in CR LF, so the default line end is Windows even though the
// second line ends in LF.
TEST_F(Files, ReadsAFile) {
    Spit(dir_ / "a.txt", "caf\xE9\r\nx\n");
    EncodingState state = FreshState();
    StringSink sink;
    ReadTextFile(dir_ / "a.txt", state, sink);
    EXPECT_EQ(sink.text, "caf\xC3\xA9\r\nx\n");
    EXPECT_EQ(state.Encoding, cEncAnsi);
    EXPECT_EQ(state.DefaultLineEnd, cEndWin);
}

// Each kind of path must fail at once with its own message; a FIFO opened for reading with no
// writer would otherwise block.
TEST_F(Files, WhatCannotBeReadGivesAClearErrorWithoutWaiting) {
    fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::path sock = dir_ / "sock";
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // At most sizeof sun_path - 1 bytes are copied into the zero-filled address, so the path stays
    // terminated; bind then creates the socket file at that path.
    std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(ReadError(dir_), "Is a directory");
    EXPECT_EQ(ReadError(fifo), "Not a regular file");
    // /dev/null is a character device, so like the FIFO it is refused as not a regular file, while
    // a directory and a missing path get their errno text.
    EXPECT_EQ(ReadError("/dev/null"), "Not a regular file");
    EXPECT_EQ(ReadError(sock), "No such device or address"); // sockets cannot be opened
    EXPECT_EQ(ReadError(dir_ / "missing"), "No such file or directory");
    ::close(s);
}

// Files under /proc report a size of zero, so the reader must keep reading to end of file instead
// of trusting the size; every process's status has a "Name:" line.
TEST_F(Files, FilesWithoutASizeAreReadToTheEnd) {
    EncodingState state = FreshState();
    StringSink sink;
    ReadTextFile("/proc/self/status", state, sink);
    EXPECT_NE(sink.text.find("Name:"), std::string::npos);
}

TEST_F(Files, WhatReportsNoSizeIsReadWholeOrNotAtAll) {
    // A pipe stands for a file that reports no size: 30 MiB come in whole, and a
    // limit below what comes in is an error, never a shorter text.
    struct Case {
        std::size_t size;
        std::int64_t limit;
        const char* error;
    };
    // An empty error means the whole text is expected back. The limit is reached at exactly limit
    // bytes: 1 MiB against a 1 MiB limit already fails, while 1 MiB minus one byte passes.
    const Case cases[] = {
        {30 << 20, std::int64_t{1} << 31, ""},
        {(1 << 20) + 1, 1 << 20, "File is too large"},
        {1 << 20, 1 << 20, "File is too large"},
        {(1 << 20) - 1, 1 << 20, ""},
        {0, 1 << 20, ""},
    };
    // The reader may stop and close its end while the writer still writes: the writer
    // is then told so by EPIPE instead of the process ending.
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    // The previous action is kept in before and put back after the loop, so later tests see
    // SIGPIPE as it was.
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &before), 0);
    for (const Case& c : cases) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::string sent(c.size, 'x');
        if (!sent.empty()) {
            // The last byte differs from the filler, so the comparison also proves that the final
            // byte arrived in its place.
            sent.back() = 'y';
        }
        // The writer runs on its own thread because a pipe holds only a limited amount: writing 30
        // MiB before reading would block forever. The loop resumes after partial writes and stops
        // on an error such as EPIPE.
        std::thread writer([&] {
            for (std::size_t at = 0; at < sent.size();) {
                ssize_t w = ::write(fds[1], sent.data() + at, sent.size() - at);
                if (w <= 0) {
                    break;
                }
                at += static_cast<std::size_t>(w);
            }
            ::close(fds[1]);
        });
        std::string got;
        std::string error;
        try {
            got = detail::ReadToEnd(fds[0], c.limit);
        } catch (const FileError& e) {
            error = e.what();
        }
        ::close(fds[0]);
        // The read end is closed before the join, so a writer blocked on a full pipe after a
        // too-large error gets EPIPE and ends, and the join cannot hang.
        writer.join();
        EXPECT_EQ(error, c.error) << c.size;
        if (error.empty()) {
            EXPECT_TRUE(got == sent) << c.size << " bytes sent, " << got.size() << " read";
        }
    }
    ::sigaction(SIGPIPE, &before, nullptr);
}

TEST_F(Files, TwoGibibytesAreTooLarge) {
    fs::path big = dir_ / "big";
    Spit(big, "");
    // Resizing makes a sparse file, so no 2 GiB of disk is needed; exactly 2^31 bytes is already
    // over the limit.
    fs::resize_file(big, std::uintmax_t{1} << 31); // sparse
    EXPECT_EQ(ReadError(big), "File is too large");
}

TEST_F(Files, NewFilesFollowTheUmask) {
    // A new file must get 0666 minus the mask: 022 gives 0644, 077 gives 0600. The old mask is
    // restored right after the write so that it holds for the rest of the test.
    for (mode_t mask : {mode_t{022}, mode_t{077}}) {
        mode_t old = ::umask(mask);
        fs::path p = dir_ / ("new" + std::to_string(mask));
        WriteTextFile(p, "x", FreshState());
        ::umask(old);
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
        EXPECT_EQ(Slurp(p), "x");
    }
}

// Saving through the symlink must rewrite the target in place: the same inode, mode 0640 kept, the
// hard link sees the new bytes, and the symlink stays a link to its relative name. The old content
// is longer, so the file must also be shortened.
TEST_F(Files, AnExistingFileKeepsItsIdentity) {
    fs::path p = dir_ / "doc.txt";
    fs::path link = dir_ / "hard.txt";
    fs::path sym = dir_ / "sym.txt";
    Spit(p, "a much longer old content\n");
    ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
    fs::create_hard_link(p, link);
    fs::create_symlink("doc.txt", sym);
    struct stat before {};
    ::stat(p.c_str(), &before);

    WriteTextFile(sym, "new\n", FreshState());

    struct stat after {};
    ::stat(p.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_EQ(Slurp(p), "new\n");
    EXPECT_EQ(Slurp(link), "new\n");
    EXPECT_TRUE(fs::is_symlink(sym));
    EXPECT_EQ(fs::read_symlink(sym), "doc.txt");

    // The second save, through the real path, grows the file past its old size, and the hard link
    // must see the growth too.
    WriteTextFile(p, "grown content, longer than before\n", FreshState());
    EXPECT_EQ(Slurp(link), "grown content, longer than before\n");
}

TEST_F(Files, ADanglingSymlinkGetsItsTarget) {
    fs::path sym = dir_ / "sym.txt";
    fs::create_symlink("target.txt", sym);
    // The window asks before it saves through a link to nothing.
    EXPECT_EQ(DanglingLinkTarget(sym), (dir_ / "target.txt").string());
    // Saving through a dangling link creates the target beside the link and leaves the link in
    // place; afterwards the link is no longer dangling, and a regular file or a missing path both
    // give nullopt.
    WriteTextFile(sym, "x", FreshState());
    EXPECT_TRUE(fs::is_symlink(sym));
    EXPECT_EQ(Slurp(dir_ / "target.txt"), "x");
    EXPECT_EQ(DanglingLinkTarget(sym), std::nullopt);
    EXPECT_EQ(DanglingLinkTarget(dir_ / "target.txt"), std::nullopt);
    EXPECT_EQ(DanglingLinkTarget(dir_ / "none.txt"), std::nullopt);
}

TEST_F(Files, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
    // chown and lchown to other owners need root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make links of other users";
    }
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    };
    // Only the first two cases are refused: a sticky, world-writable folder holding a link owned
    // by a uid that is neither the writer's (0) nor the folder owner's. Dropping the sticky bit or
    // the others' write bit makes the link followed again.
    const Case cases[] = {
        {"another user's link in a sticky world-writable folder", 01777, 0, 65534, false},
        {"a dangling one", 01777, 0, 65534, false},
        {"my own link there", 01777, 0, 0, true},
        {"the folder owner's link there", 01777, 65534, 65534, true},
        {"another user's link in a folder without the sticky bit", 0777, 0, 65534, true},
        {"another user's link in a sticky folder others cannot write", 01755, 0, 65534, true},
    };
    int i = 0;
    for (const Case& c : cases) {
        const fs::path shared = dir_ / ("shared" + std::to_string(i++));
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, 0), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        const fs::path mine = dir_ / ("mine" + std::to_string(i) + ".txt");
        // The dangling case is known by its name; its target is never created, so a refused save
        // must not create it either.
        const bool dangling = std::string(c.name) == "a dangling one";
        if (!dangling) {
            Spit(mine, "my own\n");
        }
        const fs::path link = shared / "notes.txt";
        fs::create_symlink(mine, link);
        // lchown changes the owner of the link itself, not of the file it points to.
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        const std::string error = WriteError(link, "theirs\n");
        if (c.followed) {
            EXPECT_EQ(error, "no error") << c.name;
            EXPECT_EQ(Slurp(mine), "theirs\n") << c.name;
        } else {
            EXPECT_EQ(error, "The file is a symbolic link that another user made in a shared "
                             "folder. It was not followed, and nothing was saved.")
                << c.name;
            // A refused save leaves the target as it was: an existing file keeps its bytes and a
            // missing one stays missing.
            EXPECT_EQ(fs::exists(mine), !dangling) << c.name;
            if (!dangling) {
                EXPECT_EQ(Slurp(mine), "my own\n") << c.name;
            }
        }
        EXPECT_TRUE(fs::is_symlink(link)) << c.name;
    }
}

TEST_F(Files, WritingWhereNoFileCanBe) {
    EXPECT_EQ(WriteError(dir_, "x"), "Is a directory");
    EXPECT_EQ(WriteError(dir_ / "no" / "such.txt", "x"), "No such file or directory");
    fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(WriteError(fifo, "x"), "No such device or address"); // no reader: no wait
}

TEST_F(Files, ACharacterTheCodePageLacksLeavesTheFile) {
    fs::path p = dir_ / "doc.txt";
    Spit(p, "old bytes");
    EncodingState s = FreshState();
    s.Encoding = cEncAnsi;
    s.CodePage = eidISO1;
    // The euro sign, E2 82 AC, has no byte in ISO-8859-1. The failed conversion must leave the old
    // file untouched and must create no new one.
    EXPECT_EQ(WriteError(p, "new \xE2\x82\xAC", s), "codec: Cannot convert UTF8 to single byte");
    EXPECT_EQ(Slurp(p), "old bytes");
    EXPECT_EQ(WriteError(dir_ / "new.txt", "\xE2\x82\xAC", s),
              "codec: Cannot convert UTF8 to single byte");
    EXPECT_FALSE(fs::exists(dir_ / "new.txt"));
}

// Each failure test below saves over a file holding this text and checks that it is still there
// afterwards.
const std::string kOld = "old content that must survive\n";

TEST_F(Files, AFileSizeLimitLeavesTheFile) {
    fs::path p = dir_ / "doc.txt";
    Spit(p, kOld);
    std::string result = InChild([&] {
        // With both the soft and the hard limit at 4096 bytes, a 100000-byte save exceeds it and
        // fails with EFBIG; the limit is set inside InChild so that it stays off the test process.
        rlimit lim{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        return WriteError(p, std::string(100000, 'n'));
    });
    EXPECT_EQ(result, "File too large");
    EXPECT_EQ(Slurp(p), kOld);
}

TEST_F(Files, NoPermissionLeavesTheFile) {
    fs::path p = dir_ / "doc.txt";
    Spit(p, kOld);
    ::chmod(p.c_str(), 0644);
    ::chmod(dir_.c_str(), 0755);
    std::string result = InChild([&] {
        // setgid comes first because once setuid drops root, the group can no longer be changed.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            return std::string("cannot drop privileges");
        }
        return WriteError(p, "new");
    });
    if (result == "cannot drop privileges") {
        // Not root: the file's own mode bits stop us.
        ::chmod(p.c_str(), 0444);
        result = WriteError(p, "new");
    }
    EXPECT_EQ(result, "Permission denied");
    EXPECT_EQ(Slurp(p), kOld);
}

TEST_F(Files, AnImmutableFileIsLeft) {
    fs::path p = dir_ / "doc.txt";
    Spit(p, kOld);
    int fd = ::open(p.c_str(), O_RDONLY);
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        ::close(fd);
        GTEST_SKIP() << "the file system keeps no file attributes";
    }
    int set = flags | FS_IMMUTABLE_FL;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &set) != 0) {
        ::close(fd);
        GTEST_SKIP() << "cannot make a file immutable here (needs CAP_LINUX_IMMUTABLE)";
    }
    // The flags are restored right after the write, before any check, because an immutable file
    // cannot be removed when the folder is cleaned up.
    std::string result = WriteError(p, "new");
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    // An immutable file gives EPERM, not the EACCES of a plain permission failure.
    EXPECT_EQ(result, "Operation not permitted");
    EXPECT_EQ(Slurp(p), kOld);
}

// Mounts a small tmpfs at dir in a private mount namespace of the calling (child)
// process; returns an empty string or why it could not.
std::string MountSmallTmpfs(const fs::path& dir) {
    // A private mount namespace keeps the tmpfs visible only to this process.
    if (::unshare(CLONE_NEWNS) != 0) {
        return "skip: no mount namespace";
    }
    // Making / recursively private stops the new mount from propagating back to the namespace it
    // was copied from; the tmpfs holds 64 KiB.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tavolin", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
        return "skip: cannot mount";
    }
    // An empty string means the mount succeeded; callers skip on a "skip:" prefix.
    return {};
}

// After the 40000-byte filler and kOld, less than 50000 bytes remain in the 64 KiB tmpfs, so both
// growing doc.txt and creating new.txt fail with ENOSPC. The expected string has no "|left over",
// so the failed new file must be gone.
TEST_F(Files, AFullDiskLeavesTheFile) {
    fs::path mnt = dir_ / "mnt";
    fs::create_directory(mnt);
    std::string result = InChild([&] {
        if (std::string why = MountSmallTmpfs(mnt); !why.empty()) {
            return why;
        }
        Spit(mnt / "doc.txt", kOld);
        Spit(mnt / "filler", std::string(40000, 'f'));
        std::string grow = WriteError(mnt / "doc.txt", std::string(50000, 'n'));
        std::string created = WriteError(mnt / "new.txt", std::string(50000, 'n'));
        bool intact = Slurp(mnt / "doc.txt") == kOld;
        bool leftover = fs::exists(mnt / "new.txt");
        // The outcomes are joined into one string so that a single check in the parent covers all
        // of them.
        return grow + "|" + created + "|" + (intact ? "intact" : "changed") +
               (leftover ? "|left over" : "");
    });
    if (result.starts_with("skip:")) {
        GTEST_SKIP() << result;
    }
    EXPECT_EQ(result, "No space left on device|No space left on device|intact");
}

TEST_F(Files, AReadOnlyFileSystemLeavesTheFile) {
    fs::path mnt = dir_ / "mnt";
    fs::create_directory(mnt);
    std::string result = InChild([&] {
        if (std::string why = MountSmallTmpfs(mnt); !why.empty()) {
            return why;
        }
        Spit(mnt / "doc.txt", kOld);
        // doc.txt is written before the remount, so it exists holding kOld, and the save then
        // meets EROFS.
        if (::mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return std::string("skip: cannot remount read-only");
        }
        std::string error = WriteError(mnt / "doc.txt", "new");
        return error + "|" + (Slurp(mnt / "doc.txt") == kOld ? "intact" : "changed");
    });
    if (result.starts_with("skip:")) {
        GTEST_SKIP() << result;
    }
    EXPECT_EQ(result, "Read-only file system|intact");
}

TEST_F(Files, WrittenFilesReadBack) {
    struct Case {
        std::string_view name;
        std::string text;
    };
    const Case cases[] = {
        {"UTF-16 BE with BOM", "a\r\nb\xF0\x9F\x98\x80\n"},
        {"cp1251", "\xD0\x90\xD0\x91\r\n"},
        {"UTF-8", "caf\xC3\xA9\n"},
        {"shift-jis", "\xE3\x81\x82\xE3\x81\x84\n"},
    };
    for (const Case& c : cases) {
        EncodingState s = FreshState();
        SetEncodingName(s, c.name);
        fs::path p = dir_ / "rt.txt";
        WriteTextFile(p, c.text, s);
        EncodingState r = FreshState();
        // Detection is off, so the file is read in the encoding it was saved in; r copies only the
        // encoding and the code page, so the "with BOM" case passes only if reading sets the mark
        // flag from the bytes.
        r.DetectOnLoad = false;
        r.Encoding = s.Encoding;
        r.CodePage = s.CodePage;
        StringSink sink;
        ReadTextFile(p, r, sink);
        EXPECT_EQ(sink.text, c.text) << c.name;
        EXPECT_EQ(GetEncodingName(r), GetEncodingName(s)) << c.name;
    }
}

} // namespace
} // namespace tavolin
