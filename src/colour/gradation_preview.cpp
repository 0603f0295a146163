/*
 * Keeps one shared flag in a function-local static, built on first use.
 */
#include "colour/gradation_preview.h"

gradation_preview_state& gradation_preview() {
    static gradation_preview_state s;
    return s;
}
