#pragma once
// Items of a version 1 database parameter block.
#include <cstdint>
#include <string>

namespace catalogue {

inline void addDpbNumber(std::string& dpb, char item, std::uint32_t value) {
    dpb.push_back(item);
    dpb.push_back(4);
    for (int i = 0; i < 4; ++i)
        dpb.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace catalogue
