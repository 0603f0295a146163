#pragma once
// Read-out procedures of dialog sliders: the 16.16 value as text (length-prefixed).
#include "platform/core/types.h"

// x 100, rounded, as a whole percentage: "50%".
void percent_readout(Fixed value, unsigned char* text);
// Rounded to a whole number: "128".
void integer_slider_readout(Fixed value, unsigned char* text);
// As a decimal with two places: "1.25".
void decimal_readout(Fixed value, unsigned char* text);
// In whole degrees of the 16.16 radians, through the format of string `format_item` of the
// first string list: "45°".
void degrees_text(Fixed value, int16_t format_item, unsigned char* text);
// In whole degrees of the 16.16 radians, through the format of message 373: "45°".
void slider_readout_degrees(Fixed value, unsigned char* text);
// As a decimal with one place: " 2.5".
void one_decimal_readout(Fixed value, unsigned char* text);
