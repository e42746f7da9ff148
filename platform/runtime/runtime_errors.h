#pragma once
// The run-time errors of the platform: raised by conversions and object references,
// passed to the caller unless a handler traps them. Everything else returns a status.

#include <stdexcept>
#include <string>

namespace brisola::runtime {

class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int number, const std::string& text) : std::runtime_error(text), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

class OverflowError : public RuntimeError {
 public:
  OverflowError() : RuntimeError(6, "Overflow") {}
};

class DivisionByZeroError : public RuntimeError {
 public:
  DivisionByZeroError() : RuntimeError(11, "Division by zero") {}
};

class TypeMismatchError : public RuntimeError {
 public:
  TypeMismatchError() : RuntimeError(13, "Type mismatch") {}
};

class ObjectNotSetError : public RuntimeError {
 public:
  ObjectNotSetError() : RuntimeError(91, "Object variable not set") {}
};

}  // namespace brisola::runtime
