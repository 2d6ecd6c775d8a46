#pragma once
#include <stdexcept>

namespace settings {

// A settings file that exists but cannot be read.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace settings
