#pragma once
#include <stdexcept>
#include <string>

// A command's failure. Commands never catch it; the application shows it in the
// default error box at the event boundary (app/Application).
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

// A command that a later one made moot while it waited (an Open overtaken by another Open
// or by Close): it ends with no message.
class Overtaken : public std::exception {
public:
    const char* what() const noexcept override { return "overtaken by a later command"; }
};
