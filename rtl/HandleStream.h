#pragma once

#include "rtl/Stream.h"

// Writes to a handle the stream does not own, such as standard output (STDOUT_FILENO).
class THandleStream : public TStream {
public:
    explicit THandleStream(int handle) : FHandle(handle) {}

    // Writes every byte, going on after a signal or a short write, or raises EWriteError.
    void WriteBuffer(std::string_view bytes) override;

private:
    int FHandle;
};
