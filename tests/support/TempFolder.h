#pragma once

#include <string>

// A fresh folder made the current one for the life of the object; removed, with everything in
// it, afterwards.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();

    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
    std::string FPreviousFolder;
};

// The whole content of a file, byte for byte.
std::string ReadFileBytes(const std::string& path);

// Puts bytes into a file, replacing what it held.
void WriteFileBytes(const std::string& path, const std::string& bytes);
