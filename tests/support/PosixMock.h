#pragma once

// Stand-ins for the system calls the streams make. A test builds a copy of a stream's source
// against them by including this header before that source:
//
//     #include "support/PosixMock.h"
//     #include "rtl/ReplaceFileStream.cpp"
//
// and links quillfog_test_support, which holds them. Each stand-in makes the system's call unless
// the test has set a replacement for it in posix_mock::StandIns; a replacement may fail as the
// system only rarely does (a close that reports an error, a write cut short or interrupted by a
// signal). A stream that makes a call not listed here gets a stand-in here.

#define QUILLFOG_POSIX_CALL(call) posix_mock::call

#include <functional>

#include <sys/stat.h>
#include <sys/types.h>

namespace posix_mock {

struct TStandIns {
    std::function<int(const char* path, int flags, mode_t mode)> open;
    std::function<int(int handle)> close;
    std::function<ssize_t(int handle, const void* bytes, size_t count)> write;
    std::function<int(int handle, off_t length)> ftruncate;
    std::function<int(int handle, struct stat* status)> fstat;
    std::function<int(const char* path, struct stat* status)> stat;
    std::function<int(int handle, int operation)> flock;
    std::function<int(int handle, int command, int argument)> fcntl;
    std::function<int(const char* path, struct stat* status)> lstat;
    std::function<ssize_t(const char* path, char* buffer, size_t size)> readlink;
    std::function<int(char* pattern, int flags)> mkostemp;
    std::function<int(int handle)> fsync;
    std::function<int(int fromFolder, const char* from, int toFolder, const char* to, int flags)> linkat;
    std::function<int(const char* from, const char* to)> rename;
};

// The replacements in force; a test clears them when it ends (StandIns = {}).
extern TStandIns StandIns;

int open(const char* path, int flags, mode_t mode = 0);
int close(int handle);
ssize_t write(int handle, const void* bytes, size_t count);
int ftruncate(int handle, off_t length);
int fstat(int handle, struct stat* status);
int stat(const char* path, struct stat* status);
int flock(int handle, int operation);
int fcntl(int handle, int command, int argument = 0);
int lstat(const char* path, struct stat* status);
ssize_t readlink(const char* path, char* buffer, size_t size);
int mkostemp(char* pattern, int flags);
int fsync(int handle);
int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags);
int rename(const char* from, const char* to);

// Passed to the system as they stand: no test has needed them to fail.
int unlink(const char* path);
mode_t umask(mode_t mask);
int fchmod(int handle, mode_t mode);
int fchown(int handle, uid_t owner, gid_t group);
int sync_file_range(int handle, off_t offset, off_t count, unsigned int flags);

} // namespace posix_mock
