#pragma once

#include <exception>
#include <string>
#include <utility>

// The base of every failure the program reports to its user: the message is shown as it stands,
// every byte of it. Messages are UTF-8, as the system gives names and texts, so that a path or a
// typed text is quoted whatever its characters; only a page's bytes are in the code page.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}

    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// A text that does not convert to the value asked for.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be created or replaced.
class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

// Bytes that did not all reach a file. The message stays the same whatever the cause, as the
// window shows it; the system's error number, where there was one, is kept for a command to add
// its reason.
class EWriteError : public Exception {
public:
    explicit EWriteError(int errorNumber = 0) : Exception("Stream write error"), FErrorNumber(errorNumber) {}

    // 0 when the system gave no error (a write that made no headway).
    int ErrorNumber() const noexcept { return FErrorNumber; }

private:
    int FErrorNumber;
};

// Memory ran out for what a command needed.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory") {}
};
