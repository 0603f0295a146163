// rescomp OUT.RSR in1.txt in2.txt ...: compiles resource sources into one resource file.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "source_parser.h"

namespace {

// Unpacks the code from its high byte down, the reverse of parse_code, so 0x54455854 prints as
// TEXT.
std::string code_text(uint32_t type) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char(type >> shift));
    return s;
}

// Writes every resource through the Resource Manager; an error message or empty.
std::string write_file(const std::string& out, const std::vector<rescomp::Resource>& resources) {
    // Removing an old file first keeps resources of an earlier run out of the new one.
    std::remove(out.c_str());
    if (OSErr err = CreateResFileAtPath(out))
        return "cannot create " + out + " (error " + std::to_string(err) + ")";
    int16_t ref = OpenResFileAtPath(out, fsRdWrPerm);
    if (ref < 0) return "cannot open " + out + " (error " + std::to_string(ResError()) + ")";
    for (const auto& r : resources) {
        Handle h = NewHandle(Size(r.data.size()));
        if (!h) return r.where + ": out of memory";
        if (!r.data.empty()) std::memcpy(*h, r.data.data(), r.data.size());
        Str255 name;
        // The length fits the first byte of the Str255 because header() refuses names over 255
        // bytes.
        name[0] = uint8_t(r.name.size());
        std::memcpy(name + 1, r.name.data(), r.name.size());
        AddResource(h, r.type, r.id, r.named ? name : nullptr);
        if (OSErr err = ResError()) {
            // A handle that could not be added does not belong to the resource file, so it is
            // freed here.
            DisposeHandle(h);
            return r.where + ": cannot add the resource (error " + std::to_string(err) + ")";
        }
        // SetResAttrs replaces the whole set of attributes, so resChanged is put back in;
        // WriteResource writes only resources marked with it.
        SetResAttrs(h, int16_t(r.attrs | resChanged));
        WriteResource(h);
        // The resource must be written before it is detached, and detached before the handle is
        // disposed of, since until then the resource map still refers to it.
        DetachResource(h);
        DisposeHandle(h);
    }
    CloseResFile(ref);
    if (OSErr err = ResError())
        return "cannot write " + out + " (error " + std::to_string(err) + ")";
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    // Only the output path is required: with no sources, the result is a file without resources.
    if (argc < 2) {
        std::fprintf(stderr, "usage: rescomp OUT.RSR source.txt ...\n");
        return 2;
    }
    const std::string out = argv[1];
    std::vector<rescomp::Resource> resources;
    std::vector<std::string> errors;
    try {
        for (int i = 2; i < argc; ++i) {
            std::ifstream in(argv[i], std::ios::binary);
            if (!in) {
                errors.push_back(std::string(argv[i]) + ":0: cannot read the file");
                // Goes on to the next source, so one run reports the errors of all of them.
                continue;
            }
            std::stringstream text;
            text << in.rdbuf();
            rescomp::parse_source(argv[i], text.str(), &resources, &errors);
        }
        // Type and ID together must be unique across all sources. The map keeps the first place,
        // so a third definition is also reported against the first.
        std::map<std::pair<uint32_t, int16_t>, std::string> seen;
        for (const auto& r : resources) {
            auto [it, fresh] = seen.emplace(std::make_pair(r.type, r.id), r.where);
            if (!fresh)
                errors.push_back(r.where + ": '" + code_text(r.type) + "' " + std::to_string(r.id) +
                                 " is defined already at " + it->second);
        }
        if (errors.empty()) {
            std::string err = write_file(out, resources);
            if (!err.empty()) errors.push_back(err);
        }
    } catch (const std::exception& e) {
        errors.push_back(std::string("rescomp: ") + e.what());
    }
    if (!errors.empty()) {
        for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        // A failed run leaves no output behind, not even a file from an earlier run.
        std::remove(out.c_str());
        return 1;
    }
    return 0;
}
