/* Three filters of the category "Test": Invert inverts the colour bytes; Progress inverts
 * too, row by row, reporting its progress and stopping when cancelled; No Memory gives up
 * with 'nMEM'. TESSARO_TEST_BAD_CALL makes Invert end with one call the host must refuse:
 * "past" writes the row after the area, "before" reads row -1, "count" writes one row more
 * than the area has, "null" writes from no pixels. */
#include <stdlib.h>
#include <string.h>

#include "tessaro_plugin.h"

static const tessaro_plugin_command commands[] = {
    {TESSARO_PLUGIN_FILTER, "Test", "Invert"},
    {TESSARO_PLUGIN_FILTER, "Test", "Progress"},
    {TESSARO_PLUGIN_FILTER, "Test", "No Memory"},
};

static uint32_t invert(tessaro_host* host, int with_progress) {
    const int32_t w = host->width, h = host->height;
    uint32_t* row = malloc(sizeof(uint32_t) * (size_t)(w > 0 ? w : 1));
    if (!row) return TESSARO_PLUGIN_CODE('n', 'M', 'E', 'M');
    for (int32_t y = 0; y < h; ++y) {
        if (with_progress && host->progress(host, (double)y / h)) break;
        if (host->read_rows(host, y, 1, row) != 0) break;
        for (int32_t x = 0; x < w; ++x) row[x] ^= 0x00FFFFFFu;
        if (host->write_rows(host, y, 1, row) != 0) break;
    }
    const char* bad = getenv("TESSARO_TEST_BAD_CALL");
    if (bad && !strcmp(bad, "past")) host->write_rows(host, h, 1, row);
    if (bad && !strcmp(bad, "before")) host->read_rows(host, -1, 1, row);
    if (bad && !strcmp(bad, "count")) host->write_rows(host, 0, h + 1, row);
    if (bad && !strcmp(bad, "null")) host->write_rows(host, 0, 1, NULL);
    free(row);
    return 0;
}

static uint32_t run(uint32_t index, tessaro_host* host) {
    switch (index) {
    case 0: return invert(host, 0);
    case 1: return invert(host, 1);
    default: return TESSARO_PLUGIN_CODE('n', 'M', 'E', 'M');
    }
}

static const tessaro_plugin_table table = {TESSARO_PLUGIN_INTERFACE_VERSION, 3, commands, run};

const tessaro_plugin_table* tessaro_plugin_entry(void) { return &table; }
