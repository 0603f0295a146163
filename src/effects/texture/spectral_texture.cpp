/*
 * Makes a tileable texture by filling a frequency grid with random phases, transforming it and
 * writing out the magnitudes. Amplitudes come from a power of the distance to zero frequency,
 * through a lookup table beyond the first few steps, and may be limited to a band with soft edges.
 * The magnitudes are stretched to 0 to 1 before the grey, direction and slope bytes are derived
 * from them. Outside preview the stages show progress and a cancel is tested between them; in
 * preview the same work runs silently into the caller's buffer.
 */
#include "effects/texture/spectral_texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/random.h"
#include "colour/fast_vector.h"
#include "effects/texture/spectral_fft.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"

namespace {

constexpr int16_t out_of_memory_alert = 11, spectrum_message = 401, output_message = 402;
// Tied to the 12-bit mask that picks a phase below: 0 to 4095 covers the table exactly.
constexpr int32_t phase_steps = 4096;
constexpr double two_pi = 6.283185307179586;

// A pointer block asked of the pool first; null when memory is short.
template <typename T>
T* take_block(int64_t count) {
    // Counted in 64 bits so a large grid is refused and does not overflow: n = 16384 would need
    // 2^31 bytes, one more than allowed.
    const int64_t bytes = count * int64_t(sizeof(T));
    if (bytes <= 0 || bytes > INT32_MAX || !make_memory_available(int32_t(bytes))) return nullptr;
    return reinterpret_cast<T*>(NewPtrClear(Size(bytes)));
}

// Owns the blocks, so each early return below frees whatever was obtained.
struct render_blocks {
    complex_f* grid = nullptr;
    uint32_t* row = nullptr;
    float* phases = nullptr;  // sine, cosine pairs
    float* powers = nullptr;
    ~render_blocks() {
        for (void* b : {static_cast<void*>(grid), static_cast<void*>(row), static_cast<void*>(phases),
                        static_cast<void*>(powers)})
            if (b) DisposePtr(static_cast<Ptr>(b));
    }
};

bool power_of_two(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// end may be called more than once, and the destructor closes a display still open. step passes on
// what progress_update returns, which the loops take as a request to stop.
struct progress_pass {
    bool shown = false;
    void start(int16_t message) {
        Str255 text;
        GetIndString(text, 1, message);
        progress_start(text);
        shown = true;
    }
    bool step(double fraction) {
        return progress_update(uint16_t(std::clamp(fraction * 65536.0, 0.0, 65535.0)));
    }
    void end() {
        if (shown) progress_end();
        shown = false;
    }
    ~progress_pass() { end(); }
};

// The 3t^2 - 2t^3 rise of the band's soft edges.
float smooth_step(float t) { return t * t * (3.0f - 2.0f * t); }

}  // namespace

bool render_spectral_texture(float power, float feature_size, float softness, int16_t n, picture* p, bool preview,
                             uint32_t* preview_buffer, int16_t mode) {
    if (preview ? !preview_buffer : !p) return false;
    const float e = power - 0.5f;
    render_blocks b;
    // For any other n nothing is allocated, so the null test below gives the alert for it too.
    if (power_of_two(n)) {
        b.grid = take_block<complex_f>(int64_t(n) * n);
        b.row = take_block<uint32_t>(n);
        b.phases = take_block<float>(2 * phase_steps);
        b.powers = take_block<float>(3 * int64_t(n));
    }
    if (!b.grid || !b.row || !b.phases || !b.powers) {
        message_alert(out_of_memory_alert);
        return false;
    }
    for (int32_t k = 0; k < phase_steps; ++k) {
        const double theta = double(k) * two_pi / phase_steps;
        b.phases[2 * k] = float(std::sin(theta));
        b.phases[2 * k + 1] = float(std::cos(theta));
    }
    // Entry i holds the amplitude at distance i / 4. The farthest grid point lies about 0.707 n
    // out, near index 2.83 n, so 3n entries are enough. Entry 0 is set by hand because a negative
    // exponent has no finite power of 0.
    b.powers[0] = 0;
    for (int32_t i = 1; i < 3 * n; ++i) b.powers[i] = std::pow(float(i) / 4.0f, e);

    // A feature size of 0 or 1 with no softness means no band at all, which also keeps that 0 out
    // of the division below.
    const bool band = !((feature_size == 1.0f || feature_size == 0.0f) && softness == 0.0f);
    float lo_in = 0, lo_out = 0, hi_in = 0, hi_out = 0;
    if (band) {
        const float f = 1.0f / feature_size;
        // The upper edge slides from n / 2 at softness 0 down to f at softness 1. With n = 256,
        // feature_size 0.1 and softness 0.5, f is 10 and a is 69, so the amplitude rises from 8.75
        // to 11.25 and falls from about 60.4 to 77.6.
        const float a = (float(n) / 2.0f - f) * (1.0f - softness) + f;
        lo_in = 0.875f * f;
        lo_out = 1.125f * f;
        hi_in = 0.875f * a;
        hi_out = 1.125f * a;
    }
    progress_pass progress;
    if (!preview) progress.start(spectrum_message);
    for (int32_t i = 0; i < n; ++i) {
        complex_f* line = b.grid + int64_t(i) * n;
        for (int32_t j = 0; j < n; ++j) {
            // Indices past the middle stand for negative frequencies, so the distance is measured
            // from the nearer end: with n = 256, index 200 counts as 56.
            const int32_t fy = std::min(i, n - i), fx = std::min(j, n - j);
            const Fixed d = fast_distance(fy, fx);
            const float r = float(d / 65536.0);
            // Close to zero frequency the power changes quickly and is computed directly. From 10
            // on, the 16.16 distance is rounded to the nearest quarter: 12.3 uses entry 49, the
            // amplitude at 12.25.
            float a = 0;
            if (r <= 0)
                a = 0;
            else if (r < 10)
                a = std::pow(r, e);
            else
                a = b.powers[std::min<int32_t>((d + 8192) >> 14, 3 * n - 1)];
            // Points outside the band use up no random number, so changing the band also changes
            // which phases the remaining points receive.
            if (band) {
                if (r < lo_in || r > hi_out) {
                    line[j] = complex_f{0, 0};
                    continue;  // no random number drawn
                }
                if (r < lo_out)
                    a *= smooth_step((r - lo_in) / (lo_out - lo_in));
                else if (r > hi_in)
                    a *= 1.0f - smooth_step((r - hi_in) / (hi_out - hi_in));
            }
            const int32_t k = (random_next() >> 16) & 0xFFF;
            line[j] = complex_f{a * b.phases[2 * k + 1], a * b.phases[2 * k]};
        }
        // This merely leaves the loop; the user_abort test after progress.end turns the cancel
        // into a false result.
        if (!preview && progress.step(double(i) / n)) break;
    }
    progress.end();
    if (!preview && user_abort()) return false;

    uint32_t half_root = 0x3F3504F2;
    float c = 0;
    std::memcpy(&c, &half_root, 4);
    // The loop left zero frequency at 0. Its value adds the same complex offset to all the pixels,
    // which shifts the magnitudes taken next. The transform has to come after this line.
    b.grid[0] = complex_f{c, c};
    fft_2d(b.grid, n, false, preview);

    // Magnitudes, then each as a fraction of the range between the smallest and the largest.
    const int64_t count = int64_t(n) * n;
    for (int64_t k = 0; k < count; ++k) {
        const float re = b.grid[k].re, im = b.grid[k].im;
        // The real part now holds the magnitude, and the imaginary part is not read again.
        b.grid[k].re = std::sqrt(re * re + im * im);
    }
    float smallest = b.grid[0].re, largest = b.grid[0].re;
    for (int64_t k = 1; k < count; ++k) {
        smallest = std::min(smallest, b.grid[k].re);
        largest = std::max(largest, b.grid[k].re);
    }
    const float range = largest - smallest;
    if (!preview) progress.start(output_message);
    for (int32_t i = 0; i < n; ++i) {
        complex_f* line = b.grid + int64_t(i) * n;
        // All magnitudes equal: every pixel 0.
        for (int32_t j = 0; j < n; ++j) line[j].re = range > 0 ? (line[j].re - smallest) / range : 0.0f;
        // Scaling takes the first half of the bar; the output loop reopens it and continues from
        // one half.
        if (!preview && progress.step(double(i) / n / 2)) break;
    }
    progress.end();
    if (!preview && user_abort()) return false;

    // Wraps at the edges, so slopes there use the opposite side and the tiles join. Adding n first
    // keeps the remainder positive: -1 becomes n - 1.
    auto v = [&](int32_t i, int32_t j) { return b.grid[int64_t((i + n) % n) * n + (j + n) % n].re; };
    // Starting from 0 does not widen the range, since the slopes round a closed row or column add
    // up to 0 and so lie on both sides of it.
    float min_dx = 0, max_dx = 0, min_dy = 0, max_dy = 0;
    if (mode == 3)
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j) {
                const float dx = v(i, j - 1) - v(i, j), dy = v(i - 1, j) - v(i, j);
                min_dx = std::min(min_dx, dx);
                max_dx = std::max(max_dx, dx);
                min_dy = std::min(min_dy, dy);
                max_dy = std::max(max_dy, dy);
            }
    // Without any slope the scale is 0, which avoids dividing by zero and gives byte 0.
    const float sx = max_dx > min_dx ? 255.0f / (max_dx - min_dx) : 0.0f;
    const float sy = max_dy > min_dy ? 255.0f / (max_dy - min_dy) : 0.0f;
    if (!preview) progress.start(output_message);
    for (int32_t i = 0; i < n; ++i) {
        uint32_t* out = preview ? preview_buffer + int64_t(i) * n : b.row;
        for (int32_t j = 0; j < n; ++j) {
            const float value = v(i, j);
            const auto g = uint32_t(std::clamp(int32_t(value * 255.0f + 0.5f), 0, 255));
            const float dx = v(i, j - 1) - value, dy = v(i - 1, j) - value;
            double theta = std::atan2(double(dy), double(dx));
            // atan2 returns negative angles for half the circle; they are moved up so that a full
            // turn maps to 0 to 255. An angle of pi / 2 gives 63 and pi gives 127.
            if (theta < 0) theta += two_pi;
            const auto h = uint32_t(std::clamp(int32_t(theta * 40.58451048843331), 0, 255));
            // The multiplication copies g into all four bytes, so 128 becomes 0x80808080. In the
            // other two modes the top byte is still g, and red holds the direction.
            if (mode == 1)
                out[j] = g * 0x01010101u;
            else if (mode == 2)
                out[j] = g << 24 | h << 16 | g << 8 | g;
            else if (mode == 3)
                out[j] = g << 24 | h << 16 | uint32_t(std::clamp(int32_t((dx - min_dx) * sx), 0, 255)) << 8 |
                         uint32_t(std::clamp(int32_t((dy - min_dy) * sy), 0, 255));
        }
        if (!preview) {
            write_tile_row(&p->canvas, int16_t(i), 0, n, b.row);
            // A cancel here leaves the rows already written in the canvas, and the caller learns
            // of it from the false result.
            if (progress.step(0.5 + double(i) / n / 2)) break;
        }
    }
    progress.end();
    return preview || !user_abort();
}
