#pragma once

#include <string_view>

// Somewhere bytes are written to, in order: a file, a standard stream.
class TStream {
public:
    virtual ~TStream() = default;

    // Writes every byte or raises EWriteError.
    virtual void WriteBuffer(std::string_view bytes) = 0;
};
