// The exception classes the program raises and reports.
//
// Errors are exceptions, never result codes. Everything the program reports in
// its error box derives from Exception and carries the text shown there; the
// floating-point errors carry the fixed texts of the runtime.
//
// This header has no Qt dependency: the colour model raises these too.
#pragma once

#include <exception>
#include <string>
#include <utility>

class Exception : public std::exception {
public:
    explicit Exception(std::string Msg) : FMessage(std::move(Msg)) {}
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// Floating-point errors, raised by explicit checks where the arithmetic
// would divide by zero, overflow or perform an invalid operation.
class EMathError : public Exception {
public:
    using Exception::Exception;
};

class EZeroDivide : public EMathError {
public:
    EZeroDivide() : EMathError("Floating point division by zero") {}
};

class EOverflow : public EMathError {
public:
    EOverflow() : EMathError("Floating point overflow") {}
};

class EInvalidOp : public EMathError {
public:
    EInvalidOp() : EMathError("Invalid floating point operation") {}
};

// A text that does not read as a number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
