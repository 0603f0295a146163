#pragma once
// The texts that show a document's view: the zoom label (an item of the zoom pop-up's menu,
// also used in window titles) and the rotation read-out.
#include <cstdint>
#include <initializer_list>

#include "platform/core/types.h"

// The menu whose items 1 to 17 label the zoom levels -8 to 8.
constexpr int16_t zoom_popup_menu = 250;

// The label of a zoom level (length-prefixed; empty when the menu is missing).
void zoom_label(int16_t level, Str255 out);

// The rotation read-out: the view's angle in whole degrees through entry 373 of message list
// 1 (entry 372 with 0 without a current picture), length-prefixed.
void rotation_readout_text(Str255 out);

// Fills a format from the resource file: each "%s" or "%d" takes the next argument, "%%"
// gives '%', anything else is copied. Arguments are texts (numbers already written out).
// The result is cut at 255 characters.
void fill_message_format(const unsigned char* format, std::initializer_list<const unsigned char*> args,
                         Str255 out);
