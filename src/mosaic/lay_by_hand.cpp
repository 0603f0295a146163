/*
 * Follows a press in the document and turns its samples into a tile path in picture coordinates.
 * The last accepted samples sit in a small ring. The path begins at the first once a second has
 * come, and from the third on it advances to the middle one of the newest three, smoothed. After
 * the release the raw last sample closes the path. The caller's port is then put back, and the
 * memory reserve is renewed after enough strokes or tiles.
 */
#include "mosaic/lay_by_hand.h"

#include <cmath>

#include "brush/stroke/tablet_sampling.h"
#include "mosaic/mosaic_tiles.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "platform/draw/ports.h"
#include "platform/time/ticks.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/window_objects.h"

namespace {

constexpr double smoothing_distance = 5.0;

struct hand_sample {
    FixedPoint at{};  // picture coordinates
    Fixed pressure = 0;
};

// The cross product over the chord's length: a (0, 0), b (5, 3) and c (10, 0) give 30 / 10 = 3
// pixels. When a and c coincide there is no line, and the distance from a serves.
double distance_from_chord(const hand_sample& a, const hand_sample& b, const hand_sample& c) {
    const double dx = double(c.at.x - a.at.x), dy = double(c.at.y - a.at.y);
    const double px = double(b.at.x - a.at.x), py = double(b.at.y - a.at.y);
    const double chord = std::hypot(dx, dy);
    if (chord == 0) return std::hypot(px, py) / 65536.0;
    return std::fabs(dx * py - dy * px) / chord / 65536.0;
}

Fixed weighted(Fixed a, Fixed b, Fixed c) { return Fixed((int64_t(b) * 2 + a + c) / 4); }

}  // namespace

void lay_tiles_by_hand(const EventRecord*) {
    picture* p = current_picture;
    if (!p || !p->window || !p->window->window) return;
    mosaic_state& m = mosaic();
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(p->window->window);
    Point origin{0, 0};
    LocalToGlobal(&origin);
    start_sampling();

    hand_sample ring[4];
    int taken = 0;
    Point last_whole{};
    uint32_t last_time = 0;
    auto take = [&](bool first) -> bool {
        Fixed x, y, pressure;
        uint32_t time = 0;
        if (!get_next_window_sample(origin, &x, &y, &pressure, &time)) return false;
        const Point whole{int16_t(y >> 16), int16_t(x >> 16)};
        if (!first) {
            const int32_t dh = whole.h - last_whole.h, dv = whole.v - last_whole.v;
            if (!freehand_sample_taken(dh * dh + dv * dv, time - last_time)) return true;
        }
        last_whole = whole;
        last_time = time;
        hand_sample s;
        window_to_image_fixed(p, FixedPoint{x, y}, &s.at);
        s.pressure = pressure;
        ring[taken % 4] = s;
        ++taken;
        if (taken == 2) {
            begin_tile_path(ring[0].at);
        } else if (taken >= 3) {
            const hand_sample& p0 = ring[(taken - 3) % 4];
            const hand_sample& p1 = ring[(taken - 2) % 4];
            const hand_sample& p2 = ring[(taken - 1) % 4];
            FixedPoint to = p1.at;
            if (distance_from_chord(p0, p1, p2) < smoothing_distance)
                to = FixedPoint{weighted(p0.at.x, p1.at.x, p2.at.x), weighted(p0.at.y, p1.at.y, p2.at.y)};
            // Unlike the position, the pressure is smoothed at sharp corners too.
            advance_tile_path(to, weighted(p0.pressure, p1.pressure, p2.pressure));
        }
        return true;
    };

    wait_for_sample();
    if (take(true)) {
        // Set before the second sample can begin the path.
        m.first_tile = true;
        // Samples still queued at the release belong to the stroke, so both conditions must be
        // over.
        while (StillDown() || !sample_queue_empty()) {
            if (!take(false)) {
                uint32_t t;
                Delay(1, &t);
            }
        }
        // With one sample the path was never begun, so there is nothing to finish.
        if (taken > 1) {
            const hand_sample& end = ring[(taken - 1) % 4];
            advance_tile_path(end.at, end.pressure);
            finish_tile_path();
        }
    }
    stop_sampling();
    SetPort(saved);

    if (++m.strokes_since_purge >= 50 || m.tiles_since_purge > 1000) {
        restore_memory_reserve();
        m.strokes_since_purge = 0;
        m.tiles_since_purge = 0;
    }
}
