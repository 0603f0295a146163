/* An acquire making a 3 x 2 picture of known pixels: (x, y) is 0x40 * x, 0x50 * y, 0x11 *
 * (x + y + 1). TESSARO_TEST_ACQUIRE_SIZE ("W H") asks for other sides. */
#include <stdio.h>
#include <stdlib.h>

#include "tessaro_plugin.h"

static const tessaro_plugin_command commands[] = {{TESSARO_PLUGIN_ACQUIRE, "", "Test Acquire"}};

static uint32_t run(uint32_t index, tessaro_host* host) {
    (void)index;
    int w = 3, h = 2;
    const char* size = getenv("TESSARO_TEST_ACQUIRE_SIZE");
    if (size && sscanf(size, "%d %d", &w, &h) != 2) return TESSARO_PLUGIN_CODE('T', 'E', 'S', 'T');
    if (host->new_picture(host, w, h) != 0) return 0; /* told by the host */
    uint32_t row[3];
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            row[x] = ((uint32_t)(0x40 * x) << 16) | ((uint32_t)(0x50 * y) << 8) | (uint32_t)(0x11 * (x + y + 1));
        if (host->write_rows(host, y, 1, row) != 0) return 0;
    }
    return 0;
}

static const tessaro_plugin_table table = {TESSARO_PLUGIN_INTERFACE_VERSION, 1, commands, run};

const tessaro_plugin_table* tessaro_plugin_entry(void) { return &table; }
