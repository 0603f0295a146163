#pragma once
// A dialog's 0 to 1.0 slider (16.16) over a user item that holds its label (an entry of a
// string list) and its percentage read-out.
#include "palette/dialog_slider.h"
#include "platform/dialogs/dialogs.h"

dialog_slider* new_fraction_slider(DialogPtr d, const Rect& bar, int16_t labels_list, int16_t label, Fixed* value,
                                   slider_change_proc changed, Fixed step);
