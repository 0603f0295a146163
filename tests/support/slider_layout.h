#pragma once
// The sliders of the front dialog checked where they draw: each slider's label and read-out
// lie inside its own item and clear of every other item, and the sliders of one column start
// where the widest label ends.
#include <map>
#include <string>
#include <vector>

#include "palette/dialog_slider.h"
#include "platform/core/rects.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/ports.h"
#include "platform/draw/text.h"
#include "platform/windows/windows.h"

namespace slider_layout {

// What a slider draws beside its frame: its label, right-aligned 3 pixels left of the frame,
// and the read-out area it clears right of the frame.
struct slider_marks {
    Rect label, readout;
};

inline slider_marks marks_of(const dialog_slider* s) {
    slider_marks m{};
    TextFont(4);
    TextSize(9);
    const int16_t digit = CharWidth('M');
    TextFont(3);  // the labels' font and size
    TextSize(9);
    FontInfo fi;
    GetFontInfo(&fi);
    const int16_t width = StringWidth(s->label);
    TextFont(0);
    TextSize(12);
    m.label = Rect{int16_t(s->frame.bottom + 1 - fi.ascent), int16_t(s->frame.left - 3 - width),
                   int16_t(s->frame.bottom + 1 + fi.descent), int16_t(s->frame.left - 3)};
    m.readout = Rect{s->frame.top, int16_t(s->frame.right + 3), s->frame.bottom,
                     int16_t(s->frame.right + 8 + s->readout_width * digit)};
    return m;
}

inline bool inside(const Rect& r, const Rect& in) {
    return r.top >= in.top && r.left >= in.left && r.bottom <= in.bottom && r.right <= in.right;
}

inline std::string show(const Rect& r) {
    return "(" + std::to_string(r.top) + " " + std::to_string(r.left) + " " + std::to_string(r.bottom) + " " +
           std::to_string(r.right) + ")";
}

// Every fault of the front dialog's sliders.
inline std::vector<std::string> slider_faults() {
    std::vector<std::string> faults;
    DialogPtr d = FrontWindow();
    SetPort(d);
    const int16_t count = CountDITL(d);
    std::map<int16_t, int16_t> frame_left_of_column;  // item left -> the frames' left
    int sliders = 0;
    for (dialog_slider* s = dialog_slider_list(); s; s = s->next) {
        if (s->port != d) continue;
        ++sliders;
        int16_t own = 0;
        Rect box{};
        for (int16_t i = 1; i <= count && !own; ++i) {
            int16_t type;
            Handle h;
            GetDItem(d, i, &type, &h, &box);
            if (inside(s->frame, box)) own = i;
        }
        if (!own) {
            faults.push_back("a slider " + show(s->frame) + " lies in no item");
            continue;
        }
        const slider_marks m = marks_of(s);
        const std::string what = "slider item " + std::to_string(own);
        if (s->has_label && !inside(m.label, box))
            faults.push_back(what + " " + show(box) + ": its label " + show(m.label) + " leaves it");
        if (s->readout && !inside(m.readout, box))
            faults.push_back(what + ": its read-out " + show(m.readout) + " leaves it");
        for (int16_t i = 1; i <= count; ++i) {
            if (i == own) continue;
            int16_t type;
            Handle h;
            Rect other{};
            GetDItem(d, i, &type, &h, &other);
            Rect meet;
            if ((s->has_label && SectRect(&m.label, &other, &meet)) || (s->readout && SectRect(&m.readout, &other, &meet)))
                faults.push_back(what + " draws over item " + std::to_string(i));
        }
        auto column = frame_left_of_column.emplace(box.left, s->frame.left);
        if (!column.second && column.first->second != s->frame.left)
            faults.push_back(what + " starts at " + std::to_string(s->frame.left) + ", its column at " +
                             std::to_string(column.first->second));
    }
    if (sliders == 0) faults.push_back("no slider");
    return faults;
}

// The faults one per line, for a failure message.
inline std::string joined(const std::vector<std::string>& faults) {
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    return all;
}

}  // namespace slider_layout
