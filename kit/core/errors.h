#pragma once

#include <stdexcept>
#include <string>

namespace kit {

// A run-time error of a handler. It stops the handler that raised it; the event
// boundary reports it to the user and the program goes on.
class RuntimeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A 16-bit value left -32768 ... 32767.
class OverflowError : public RuntimeError {
public:
    OverflowError() : RuntimeError("Overflow: a 16-bit value left the range -32768 to 32767.") {}
};

// The default printer is missing, refused a request or reported something
// unusable; `cause` says which of the kinds that a window tells apart it is.
class PrinterError : public RuntimeError {
public:
    // WaitsInQueue: the page was taken and waits in the queue (held, or a
    // printer that is stopped or cannot reach its device); the others print nothing.
    enum class Cause { Other, NoPrinter, Unreachable, NoAnswer, PaperUnknown, Unauthorized, WaitsInQueue };

    explicit PrinterError(const std::string& message, Cause cause = Cause::Other)
        : RuntimeError(message), cause_(cause) {}
    Cause cause() const { return cause_; }

private:
    Cause cause_;
};

// The user closed the window while its handler waited: the handler stops and
// nothing is reported.
class AbandonedError : public RuntimeError {
public:
    AbandonedError() : RuntimeError("The window was closed while it waited.") {}
};

}  // namespace kit
