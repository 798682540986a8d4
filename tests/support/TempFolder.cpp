/*
 * Makes a unique folder under the system temporary folder, makes it the current one and records
 * its path as the system spells it, plus the folder to return to. The destructor goes back to that
 * folder and deletes the tree, ignoring any errors. Two helpers read and write whole files in
 * binary mode and throw on failure.
 */
#include "support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <cstdlib>

namespace fs = std::filesystem;

TempFolder::TempFolder() : FPreviousFolder(fs::current_path().string())
{
    // mkdtemp replaces the six trailing X characters in place, so this one buffer is both the
    // pattern and the folder made.
    std::string pattern = (fs::temp_directory_path() / "quillfog-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    fs::current_path(pattern);
    // As the system spells it, so that it matches the paths the program reports.
    FPath = fs::current_path().string();
}

TempFolder::~TempFolder()
{
    // Errors go into a code that is ignored rather than being thrown, because a destructor that
    // throws during unwinding ends the program.
    std::error_code ignored;
    fs::current_path(FPreviousFolder, ignored);
    fs::remove_all(FPath, ignored);
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
}
