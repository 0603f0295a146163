/*
 * Makes a dialog slider from 0 to 65536, zeroing the shared label width before the slider is
 * built.
 */
#include "selection/labelled_slider.h"

#include "brush/slider_readouts.h"

dialog_slider* new_fraction_slider(DialogPtr d, const Rect& bar, int16_t labels_list, int16_t label, Fixed* value,
                                   slider_change_proc changed, Fixed step) {
    slider_label_width() = 0;
    return new_item_slider(d, bar, labels_list, label, 0, 65536, value, changed, percent_readout, step);
}
