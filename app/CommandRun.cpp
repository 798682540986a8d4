#include "app/CommandRun.h"

#include "app/CommandLine.h"
#include "rtl/CreateError.h"
#include "rtl/Exceptions.h"
#include "rtl/SysError.h"

#include <exception>
#include <new>

void Print(std::FILE* to, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), to);
}

void PrintError(std::string_view programName, std::string_view message)
{
    Print(stderr, std::string(programName) + ": " + std::string(message) + "\n");
}

int RunCommand(std::string_view programName, std::string (*usage)(), const std::function<int()>& work)
{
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
