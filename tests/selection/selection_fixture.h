#pragma once
// Pictures with friskets for the selection tests, over a clean tile manager.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "picture/display/document_pictures.h"
#include "picture/tiles_fixture.h"
#include "shell/windows/rulers.h"
#include "selection/frisket.h"

namespace selection_test {

inline Fixed fx(double v) { return Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// A polygon frisket from pixel corners (x, y pairs), flags as given; null when out of memory.
inline frisket* polygon(std::initializer_list<double> xy, uint16_t flags = frisket_in_mask) {
    std::vector<FixedPoint> pts;
    for (auto it = xy.begin(); it != xy.end(); it += 2) pts.push_back(FixedPoint{fx(*it), fx(*(it + 1))});
    return new_polygon_frisket(pts.data(), int16_t(pts.size()), flags);
}

// A clockwise rectangle outline.
inline frisket* rectangle(double left, double top, double right, double bottom, uint16_t flags = frisket_in_mask) {
    return polygon({left, top, right, top, right, bottom, left, bottom}, flags);
}

inline void append(list_node* list, frisket* f) { list_insert(list->prev, &f->links); }

// Adds f as a hole (or member) of owner.
inline void add_child(frisket* owner, frisket* f) { list_insert(owner->children.prev, &f->links); }

inline frisket* group_of(std::initializer_list<frisket*> members, uint16_t flags = 0) {
    frisket* g = new_frisket();
    g->is_group = 1;
    g->flags = flags;
    for (frisket* m : members) add_child(g, m);
    compute_frisket_bounds(g);
    return g;
}

// Friskets made by a test, disposed with it.
struct frisket_keeper {
    std::vector<frisket*> made;
    frisket* operator()(frisket* f) {
        made.push_back(f);
        return f;
    }
    void clear() {
        for (frisket* f : made) dispose_frisket(f);
        made.clear();
    }
    ~frisket_keeper() { clear(); }
};

// Every canvas pixel's colour with the mask byte given.
inline void fill_canvas(picture* p, uint32_t value) {
    std::vector<uint32_t> row(size_t(p->width), value);
    for (int16_t y = 0; y < p->height; ++y) write_tile_row(&p->canvas, y, 0, p->width, row.data());
}

inline uint8_t mask_at(picture* p, int16_t x, int16_t y) {
    uint32_t v = 0;
    read_tile_row(&p->canvas, y, x, 1, &v);
    return uint8_t(v >> 24);
}

// Guides shown and snapped to on a picture for as long as this lives (x for vertical
// guides, y for horizontal ones, whole pixels).
class shown_guides {
public:
    shown_guides(picture* p, std::initializer_list<int16_t> xs, std::initializer_list<int16_t> ys) : p_(p) {
        list_init(&g_.horizontal_guides);
        list_init(&g_.vertical_guides);
        g_.guides_shown = g_.snap_to_guides = 1;
        p_->guides = &g_;
        for (int16_t x : xs) add_guide(p_, Fixed(int32_t(x) << 16), true);
        for (int16_t y : ys) add_guide(p_, Fixed(int32_t(y) << 16), false);
    }
    ~shown_guides() {
        dispose_guides(&g_);
        p_->guides = nullptr;
    }
    shown_guides(const shown_guides&) = delete;
    shown_guides& operator=(const shown_guides&) = delete;

private:
    picture* p_;
    guides_record g_{};
};

}  // namespace selection_test
