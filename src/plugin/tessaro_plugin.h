/* The interface a Tessaro plug-in module is built against: a shared object in the plug-in
 * folder exporting tessaro_plugin_entry. Plain C, so that a module can be written in any
 * language that calls C.
 *
 * The host checks the table before it uses it: the version must be
 * TESSARO_PLUGIN_INTERFACE_VERSION, the count 1 to TESSARO_PLUGIN_MAX_COMMANDS, each kind
 * one of the three below, each category and name 1 to 63 bytes with its terminating zero
 * inside the 64-byte field. A module that fails a check is closed again and never run.
 *
 * Pixels are 32 bits, 0x00RRGGBB in the low three bytes. The high byte belongs to the host:
 * it is 0 on what a module reads and ignored on what it writes.
 */
#ifndef TESSARO_PLUGIN_H
#define TESSARO_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TESSARO_PLUGIN_INTERFACE_VERSION 1u
#define TESSARO_PLUGIN_MAX_COMMANDS 64u
#define TESSARO_PLUGIN_NAME_BYTES 64u

/* Command kinds. */
#define TESSARO_PLUGIN_ACQUIRE 0 /* makes a new picture */
#define TESSARO_PLUGIN_EXPORT 1  /* writes the current picture its own way */
#define TESSARO_PLUGIN_FILTER 2  /* changes the pixels of the working area */

/* A result code other than 0 is four characters, the first in the high byte ('nMEM'). */
#define TESSARO_PLUGIN_CODE(a, b, c, d) \
    (((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | \
     ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d))

typedef struct tessaro_host tessaro_host;

/* What the host offers one run. Every call answers 0 when done and -1 when refused (a row
 * range outside the area, a call of another kind's run, a side out of range); nothing is
 * changed by a refused call. */
struct tessaro_host {
    uint32_t version; /* TESSARO_PLUGIN_INTERFACE_VERSION */
    /* The area the run works on: a filter's working area, the picture an export writes, or
     * for an acquire the picture made by new_picture (0 x 0 before). */
    int32_t width;
    int32_t height;
    /* Progress as a fraction from 0 to 1; answers 1 when the user cancelled (the run should
     * end at once; whatever it returns, the host leaves the picture as it was). */
    int32_t (*progress)(tessaro_host* host, double fraction);
    /* Rows first .. first + count - 1 of the area, width pixels each, into / out of pixels.
     * A filter reads and writes its area; an export reads the composite; an acquire writes
     * the new picture. */
    int32_t (*read_rows)(tessaro_host* host, int32_t first, int32_t count, uint32_t* pixels);
    int32_t (*write_rows)(tessaro_host* host, int32_t first, int32_t count, const uint32_t* pixels);
    /* Acquire only, once: a new picture of 1 to 32767 pixels a side, white until written. */
    int32_t (*new_picture)(tessaro_host* host, int32_t width, int32_t height);
    /* The clipboard's shape data and its length; null with length 0 when it holds none. The
     * bytes stay valid for the run. */
    const uint8_t* (*clipboard_shapes)(tessaro_host* host, uint32_t* length);
    void* host_data; /* the host's own; a module leaves it alone */
};

typedef struct tessaro_plugin_command {
    int32_t kind;
    char category[TESSARO_PLUGIN_NAME_BYTES]; /* the menu a filter is listed in */
    char name[TESSARO_PLUGIN_NAME_BYTES];     /* the item */
} tessaro_plugin_command;

typedef struct tessaro_plugin_table {
    uint32_t version;
    uint32_t count;
    const tessaro_plugin_command* commands;
    /* Runs command `index` of the table; 0 when done, else a result code. */
    uint32_t (*run)(uint32_t index, tessaro_host* host);
} tessaro_plugin_table;

/* The one symbol a module exports. */
typedef const tessaro_plugin_table* (*tessaro_plugin_entry_proc)(void);
#define TESSARO_PLUGIN_ENTRY_NAME "tessaro_plugin_entry"

#ifdef __cplusplus
}
#endif

#endif
