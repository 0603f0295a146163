#include "shell/windows/document_placement.h"

#include <algorithm>

#include "picture/tiles/picture.h"
#include "platform/core/rects.h"
#include "shell/windows/document_window.h"
#include "shell/windows/palette_layout.h"

namespace {

constexpr int16_t gap = 4;

// The frame around a document window's content: its title bar above, a line on the other sides.
Rect structure_around(const Rect& content) {
    return Rect{int16_t(content.top - kTitleBarHeight), int16_t(content.left - 1), int16_t(content.bottom + 1),
                int16_t(content.right + 1)};
}

int32_t area_of(const Rect& r) { return int32_t(r.bottom - r.top) * (r.right - r.left); }

bool big_enough(const Rect& content) {
    return content.bottom - content.top >= least_document_content && content.right - content.left >= least_document_content;
}

// The content top-left of the newest document window, when one is open.
bool newest_document_corner(Point* corner) {
    const auto& docs = document_windows().open_documents;
    for (auto it = docs.rbegin(); it != docs.rend(); ++it) {
        const picture* p = *it;
        if (!p || !p->port) continue;
        const Rect c = (**peek(p->port)->contRgn).rgnBBox;
        *corner = Point{c.top, c.left};
        return true;
    }
    return false;
}

// The content cut back from one side so that its frame clears `palette`: from the right or the
// bottom, so that it stays where it opens, whichever keeps more; from the left or the top only
// when neither of those leaves it its least size. False when no cut does.
bool cut_clear_of(const Rect& content, const Rect& palette, Rect* out) {
    Rect cuts[4] = {content, content, content, content};
    cuts[0].right = int16_t(palette.left - gap - 1);
    cuts[1].bottom = int16_t(palette.top - gap - 1);
    cuts[2].left = int16_t(palette.right + gap + 1);
    cuts[3].top = int16_t(palette.bottom + gap + kTitleBarHeight);
    for (int from : {0, 2}) {
        bool found = false;
        for (int i = from; i < from + 2; ++i) {
            if (!big_enough(cuts[i])) continue;
            if (!found || area_of(cuts[i]) > area_of(*out)) *out = cuts[i];
            found = true;
        }
        if (found) return true;
    }
    return false;
}

}  // namespace

Rect new_document_bounds(const Rect& area, int32_t width, int32_t height) {
    Point start{area.top, area.left};
    Point newest;
    if (newest_document_corner(&newest)) {
        const Point next{int16_t(newest.v + document_cascade_step), int16_t(newest.h + document_cascade_step)};
        if (next.v + least_document_content <= area.bottom && next.h + least_document_content <= area.right) start = next;
    }
    width = std::max<int32_t>(width, least_document_content);
    height = std::max<int32_t>(height, least_document_content);
    Rect bounds{start.v, start.h, area.bottom, area.right};
    if (start.h + width < area.right) bounds.right = int16_t(start.h + width);
    if (start.v + height < area.bottom) bounds.bottom = int16_t(start.v + height);
    // Beside the palettes: each one it would cover cuts it back, while it keeps its least size.
    for (const Rect& palette : shown_floating_rects(nullptr)) {
        const Rect frame = structure_around(bounds);
        Rect common;
        if (!SectRect(&frame, &palette, &common)) continue;
        Rect cut;
        if (cut_clear_of(bounds, palette, &cut)) bounds = cut;
    }
    return bounds;
}
