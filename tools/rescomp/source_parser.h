#pragma once
// Reads resource sources (the text format of resources/README.md) into resources.
#include <cstdint>
#include <string>
#include <vector>

namespace rescomp {

struct Resource {
    uint32_t type = 0;
    int16_t id = 0;
    bool named = false;
    std::string name;
    int16_t attrs = 0;
    std::vector<uint8_t> data;
    std::string where;  // file:line of its header
};

// Parses one source file's text, appending its resources; each error is appended as
// "file:line: message". False when there was any error.
bool parse_source(const std::string& file_name, const std::string& text, std::vector<Resource>* out,
                  std::vector<std::string>* errors);

}  // namespace rescomp
