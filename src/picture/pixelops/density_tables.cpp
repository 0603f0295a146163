#include "picture/pixelops/density_tables.h"

#include <cstring>

#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "ui/alerts.h"

namespace {

constexpr int kDensityEntries = 256;
constexpr Size kDensityBytes = kDensityEntries * 2;

// Until the tables are loaded every density and every value is 0.
const int16_t no_densities[kDensityEntries] = {};
const uint8_t no_values[kDensityOutputEntries] = {};

bool densities_usable(Handle h) {
    if (!h || !*h || GetHandleSize(h) < kDensityBytes) return false;
    const char* p = *h;
    for (int i = 0; i < kDensityEntries; ++i) {
        int16_t d;
        std::memcpy(&d, p + 2 * i, 2);
        if (d < 0 || d > kMaxDensity) return false;
    }
    return true;
}

}  // namespace

DensityTablesState density_tables = {nullptr, no_densities, no_values};

bool load_blend_tables() {
    Handle densities = GetResource(four_cc("DTAB"), 1);
    Handle values = GetResource(four_cc("DTAB"), 2);
    Handle block = nullptr;
    if (densities_usable(densities) && values && *values)
        block = NewHandle(kDensityOutputEntries + kDensityBytes);
    if (!block || !*block) {
        if (block) DisposeHandle(block);
        if (values) ReleaseResource(values);
        if (densities) ReleaseResource(densities);
        message_alert(11);
        return false;
    }
    // The output table (cut at its room, the rest 0), then the densities; both resources go
    // back to the Resource Manager, so the tables never depend on their file staying open.
    HLock(block);
    char* p = *block;
    Size n = GetHandleSize(values);
    if (n > kDensityOutputEntries) n = kDensityOutputEntries;
    std::memcpy(p, *values, size_t(n));
    std::memset(p + n, 0, size_t(kDensityOutputEntries - n));
    std::memcpy(p + kDensityOutputEntries, *densities, size_t(kDensityBytes));
    ReleaseResource(values);
    ReleaseResource(densities);

    if (density_tables.block) DisposeHandle(density_tables.block);
    density_tables.block = block;
    density_tables.density_output_table = reinterpret_cast<const uint8_t*>(p);
    density_tables.density_table = reinterpret_cast<const int16_t*>(p + kDensityOutputEntries);
    return true;
}

void reset_blend_tables() {
    if (density_tables.block) DisposeHandle(density_tables.block);
    density_tables = {nullptr, no_densities, no_values};
}
