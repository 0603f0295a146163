/* An export writing, to the file TESSARO_TEST_EXPORT_FILE names, the picture's sides, an
 * FNV-1a checksum of its composite pixels (each as four bytes, low byte first) and the length
 * of the clipboard's shape data. */
#include <stdio.h>
#include <stdlib.h>

#include "tessaro_plugin.h"

static const tessaro_plugin_command commands[] = {{TESSARO_PLUGIN_EXPORT, "", "Test Export"}};

static uint32_t run(uint32_t index, tessaro_host* host) {
    (void)index;
    const char* path = getenv("TESSARO_TEST_EXPORT_FILE");
    if (!path) return TESSARO_PLUGIN_CODE('T', 'E', 'S', 'T');
    uint32_t* row = malloc(sizeof(uint32_t) * (size_t)(host->width > 0 ? host->width : 1));
    if (!row) return TESSARO_PLUGIN_CODE('n', 'M', 'E', 'M');
    uint32_t hash = 2166136261u;
    for (int32_t y = 0; y < host->height; ++y) {
        if (host->read_rows(host, y, 1, row) != 0) {
            free(row);
            return 0;
        }
        for (int32_t x = 0; x < host->width; ++x)
            for (int b = 0; b < 4; ++b) hash = (hash ^ ((row[x] >> (8 * b)) & 0xFF)) * 16777619u;
    }
    free(row);
    uint32_t shapes = 0;
    host->clipboard_shapes(host, &shapes);
    FILE* f = fopen(path, "w");
    if (!f) return TESSARO_PLUGIN_CODE('T', 'E', 'S', 'T');
    fprintf(f, "%d %d %08x %u\n", (int)host->width, (int)host->height, (unsigned)hash, (unsigned)shapes);
    fclose(f);
    return 0;
}

static const tessaro_plugin_table table = {TESSARO_PLUGIN_INTERFACE_VERSION, 1, commands, run};

const tessaro_plugin_table* tessaro_plugin_entry(void) { return &table; }
