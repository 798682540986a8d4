#include "app/CommandRun.h"

#include "app/CommandLine.h"
#include "rtl/CreateError.h"
#include "rtl/Exceptions.h"
#include "rtl/SysError.h"

#include <cassert>
#include <cerrno>
#include <exception>
#include <new>

#include <fcntl.h>
#include <unistd.h>

void Print(std::FILE* to, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), to);
}

void PrintError(std::string_view programName, std::string_view message)
{
    Print(stderr, std::string(programName) + ": " + std::string(message) + "\n");
}

void HoldClosedStandardDescriptors()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open takes the lowest free number: this one, as those below it are open by now. Without a
        // /dev/null the descriptor stays closed, as it was.
        [[maybe_unused]] const int opened =
            ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        assert(opened < 0 || opened == fd);
    }
}

int RunCommand(std::string_view programName, std::string (*usage)(), const std::function<int()>& work)
{
    HoldClosedStandardDescriptors();
    try {
        return work();
    } catch (const EUsageError& error) {
        PrintError(programName, error.Message());
        Print(stderr, usage());
        return 2;
    } catch (const EWriteError& error) {
        // The window's box says only that the write failed; a log line can say why.
        PrintError(programName, error.ErrorNumber() == 0
                                    ? error.Message()
                                    : error.Message() + ": " + SysErrorMessage(error.ErrorNumber()));
    } catch (const EFolderRefusal& error) {
        PrintError(programName, error.FolderMessage());
    } catch (const Exception& error) {
        PrintError(programName, error.Message());
    } catch (const std::bad_alloc&) {
        PrintError(programName, EOutOfMemory().Message());
    } catch (const std::exception& error) {
        PrintError(programName, error.what());
    }
    return 1;
}
