#pragma once
// The firmware images built into the library from resources/firmware/*.hex (generated source).

#include <cstddef>

namespace corvanta {

struct EmbeddedFile {
    const char* name;  // file name, e.g. "quadrelite_g3_b18_v304.hex"; nullptr ends the list
    const unsigned char* data;
    std::size_t size;
};

// The embedded files, ended by an entry whose name is nullptr.
const EmbeddedFile* EmbeddedFirmwareFiles();

}  // namespace corvanta
