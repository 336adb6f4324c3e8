#pragma once
#include <stdexcept>
#include <string>

// A command's failure. Commands never catch it; the application shows it in the
// default error box at the event boundary (app/Application).
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& message) : std::runtime_error(message) {}
};
