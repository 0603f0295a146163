/*
 * Lays a script or the recorded stroke on the frames of the current movie, one after another. Both
 * runs first store the frame on show, then move to a frame, paint it, mark the picture modified
 * and store it. A failed move, play or store ends the run early; frames stored by then stay
 * changed, and the movie still goes back to the frame it started on. grain_walk shifts the paper
 * between frames and clears the shift when the run returns.
 */
#include "document/movie/frame_runs.h"

#include <algorithm>
#include <cmath>

#include "base/random.h"
#include "brush/stroke/collected_stroke.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "document/movie/frame_stack.h"
#include "document/movie/frame_stack_palette.h"
#include "document/movie/movie_menu.h"
#include "materials/paper_texture.h"
#include "picture/display/document_pictures.h"
#include "picture/pixelops/colour_math.h"
#include "picture/tiles/picture.h"
#include "platform/text/strings.h"
#include "script/playback.h"
#include "selection/selection_state.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t applying_script_message = 309;

// The grain between frames: none, a random place, or a fixed step from the last.
struct grain_walk {
    int32_t h = 0, v = 0;
    // Outside a run the offsets are 0 again, however the run ends.
    ~grain_walk() { set_movie_grain_offsets(0, 0); }
    void start() {
        h = v = 0;
        set();
    }
    void next() {
        const movie_menu_options& o = movie_options();
        current_paper_state& paper = current_paper();
        if (o.grain_mode == 1) {
            // Scales a 16-bit random word to the paper size: a word of 16384 on paper 200 wide
            // gives 50.
            h = int32_t((int64_t(random_word()) * paper.width) >> 16);
            v = int32_t((int64_t(random_word()) * paper.height) >> 16);
        } else if (o.grain_mode == 2) {
            // The steps add up unwrapped and set() wraps them: after 8 steps of 30 on paper 200
            // wide, h is 240 and the stored offset 40.
            h += o.grain_h;
            v += o.grain_v;
        } else {
            return;
        }
        set();
    }
    // The offsets the dab stores and the paper textures read from now on.
    void set() const {
        const current_paper_state& paper = current_paper();
        // The vertical offset goes first. A paper with no size gives 0 instead of a division by
        // zero.
        set_movie_grain_offsets(int16_t(paper.height > 0 ? v % paper.height : 0),
                                int16_t(paper.width > 0 ? h % paper.width : 0));
    }
};

void redraw_movie_picture(picture* p) {
    if (p && p->port) invalidate_image_rect(p, nullptr);
}

}  // namespace

stroke_window stroke_window_of(int32_t frame, int32_t frames, int32_t points, int32_t share) {
    if (frames <= 0 || points <= 0) return {0, 0};
    const double s = share / 65536.0, P = points, N = frames;
    // d is the overlap, chosen so that N advances plus one overlap make exactly P, with d /
    // advance = s / (2 - s). For 1000 points, 10 frames and a quarter share, d is 14.08, the
    // advance 98.59 and the window 112.68, so frame 1 replays points 97 to 210.
    const double d = s * P / ((2 - s) * N + s);
    const double advance = (P - d) / N, window = advance + d;
    const double position = advance * frame;
    // Starts one point early so that the stroke joins up between frames even with a share of 0.
    const int32_t first = std::max<int32_t>(0, int32_t(position) - 1);
    // The last frame ends at the last point, whatever the rounding of the sums.
    const int32_t end = frame == frames - 1 ? points : std::min<int32_t>(int32_t(position + window), points);
    return {first, std::max(first, end)};
}

bool apply_script_to_frames(uint16_t script) {
    frame_stack* s = frame_stacks().current;
    picture* p = s ? s->owner : nullptr;
    if (!s || !p || script == 0xFFFF) return false;
    if (!frame_stack_store_frame(s)) return false;
    const int32_t was = s->current;
    const bool had_selection = p->node.selected != 0;
    const uint8_t to_frames = playback().to_frames;
    playback().to_frames = 0;
    grain_walk grain;
    grain.start();
    Str255 message{};
    GetIndString(message, 1, applying_script_message);
    progress_begin(message, true);
    // Read after the store above, which appends the shown frame when it lies past the last one;
    // that frame is then part of the run.
    const int32_t count = int32_t(s->header.frame_count);
    bool done = true;
    for (int32_t f = 0; f < count; ++f) {
        bool ran_out = false;
        // ran_out is set when a clone source movie has no frame to match this one. The move itself
        // still succeeds, so it is tested separately.
        if (!frame_stack_move_to(f, false, true, &ran_out) || ran_out) {
            done = false;
            break;
        }
        if (had_selection) {
            // A selection held at the start becomes the whole picture on each frame, whatever its
            // bounds were.
            p->node.bounds = Rect{0, 0, p->height, p->width};
            p->node.selected = 1;
            adjust_menus();
            refresh_selection_readouts(0);
        }
        draw_current_frame_number();
        const bool played = play_session_to_end(int16_t(script), 3);
        redraw_movie_picture(p);
        if (!played) {
            done = false;
            break;
        }
        // frame_stack_store_frame skips a picture that is not modified, so the mark has to come
        // before it.
        p->modified = 1;
        if (!frame_stack_store_frame(s)) {
            done = false;
            break;
        }
        grain.next();
        if (progress_update(uint16_t(std::min<int64_t>(65535, int64_t(f) * 65536 / count)))) {
            done = false;
            break;
        }
    }
    progress_end();
    frame_stack_move_to(was, false, true);
    playback().to_frames = to_frames;
    return done;
}

bool apply_stroke_to_frames(int32_t share) {
    frame_stack* s = frame_stacks().current;
    picture* p = s ? s->owner : nullptr;
    collected_stroke_state& kept = collected_stroke();
    const stroke_point* pts = stroke_buffer();
    if (!s || !p || kept.count <= 0 || !pts) return false;
    if (!frame_stack_store_frame(s)) return false;
    const int32_t was = s->current;
    stroke_state& st = stroke_engine();
    const uint8_t kept_mode = kept.stroke_playback_mode;
    // The kept points sit about their centre; the replay puts them back where they were drawn.
    kept.stroke_playback_mode = 1;
    st.replay_x = kept.centre_x;
    st.replay_y = kept.centre_y;
    st.bristle_dx = st.bristle_dy = 0;
    select_stroke_target();
    // One colour for the run: picked from the picture under the first point when the method
    // takes colour from it.
    const method_block& m = current_method();
    uint32_t colour = current_colors().current_color & 0xFFFFFF;
    if (m.resaturation_complement != 0 && st.target) {
        // Points and centre are 16.16; adding 0x8000 rounds to the nearest pixel, so 10.6 reads
        // pixel 11.
        const int16_t h = int16_t((int64_t(pts[0].x) + kept.centre_x + 0x8000) >> 16);
        const int16_t v = int16_t((int64_t(pts[0].y) + kept.centre_y + 0x8000) >> 16);
        const uint32_t under = get_picture_pixel(st.target, h, v) & 0xFFFFFF;
        colour = m.resaturation_complement == 0xFFFF ? under : blend_rgb_dithered(colour, under, m.resaturation_complement);
    }
    grain_walk grain;
    grain.start();
    const int32_t count = int32_t(s->header.frame_count);
    bool done = true;
    for (int32_t f = 0; f < count; ++f) {
        // No ran_out is passed, so a clone source that runs out of frames does not stop this run.
        if (!frame_stack_move_to(f, false, true)) {
            done = false;
            break;
        }
        draw_current_frame_number();
        select_stroke_target();
        // Set again for each frame, so that they all begin with the colour picked before the loop.
        st.previous_color = colour;
        st.pending_fresh = st.drawn_fresh = st.bounds_fresh = 1;
        st.redraw_enabled = 1;
        const stroke_window w = stroke_window_of(f, count, kept.count, share);
        replay_points(pts + w.first, int(w.end - w.first));
        redraw_stroke_area();
        redraw_movie_picture(p);
        p->modified = 1;
        if (!frame_stack_store_frame(s)) {
            done = false;
            break;
        }
        grain.next();
    }
    frame_stack_move_to(was, false, true);
    kept.stroke_playback_mode = kept_mode;
    return done;
}
