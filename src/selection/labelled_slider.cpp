#include "selection/labelled_slider.h"

#include <cstring>

#include "brush/slider_readouts.h"
#include "platform/text/strings.h"

dialog_slider* new_fraction_slider(DialogPtr d, const Rect& bar, int16_t labels_list, int16_t label, Fixed* value,
                                   slider_change_proc changed, Fixed step) {
    Str255 text{};
    GetIndString(text, labels_list, label);
    char name[256];
    std::memcpy(name, text + 1, text[0]);
    name[text[0]] = 0;
    slider_label_width() = 0;
    measure_slider_label(labels_list, label, 0, 0);
    Rect r = bar;
    return new_dialog_slider(&r, 0, 65536, value, d, changed, name, percent_readout, step);
}
