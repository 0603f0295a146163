/*
 * Turns a list of rake passes and a small number from 1 to 4 into bytes and back, and keeps such
 * recipes by name in the settings file. Saving encodes first and then hands the bytes to the named
 * settings code, which asks for the name. Loading goes the other way, and the decoder checks the
 * size, the number and each pass before anything reaches the caller. Encoder and decoder must
 * agree on each offset, and recipes already stored depend on that layout.
 */
#include "effects/texture/marbling_recipes.h"

#include "effects/texture/named_effect_settings.h"
#include "ui/alerts.h"

namespace {

constexpr ResType recipe_type = four_cc("T4RE");
constexpr int16_t list_dialog = 203, name_dialog = 204, replace_alert = 202, delete_alert = 206;
constexpr int16_t out_of_memory_alert = 11;
constexpr const char* damaged_text = "This marbling recipe is damaged and cannot be loaded.";

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
uint16_t get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
int32_t get32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(b[at + size_t(i)]) << (8 * i);
    return int32_t(v);
}

// The dialog's slider ranges.
bool step_in_range(const rake_pass& p) {
    constexpr Fixed one = 0x10000;
    auto within = [](Fixed v, Fixed lo, Fixed hi) { return v >= lo && v <= hi; };
    return p.horizontal <= 1 && within(p.spacing, one / 256, one) && within(p.offset, 0, one) &&
           within(p.waviness, 0, 10 * one) && within(p.wavelength, 0, one) && within(p.phase, 0, one) &&
           within(p.pull, -10 * one, 10 * one);
}

}  // namespace

std::vector<uint8_t> marbling_recipe_bytes(const std::vector<rake_pass>& recipe, int16_t value) {
    // Zero-filled, so bytes that no field is written to are zero. Two passes take 4 + 2 x 66 = 136
    // bytes, the second starting at 70.
    std::vector<uint8_t> b(4 + size_t(marbling_step_bytes) * recipe.size(), 0);
    put16(b, 0, uint16_t(recipe.size()));
    put16(b, 2, uint16_t(value));
    for (size_t i = 0; i < recipe.size(); ++i) {
        const size_t at = 4 + size_t(marbling_step_bytes) * i;  // links at 0 and 4 stay zero
        const rake_pass& p = recipe[i];
        b[at + 8] = p.horizontal;
        put32(b, at + 10, uint32_t(p.spacing));
        put32(b, at + 14, uint32_t(p.offset));
        put32(b, at + 18, uint32_t(p.waviness));
        put32(b, at + 22, uint32_t(p.wavelength));
        put32(b, at + 26, uint32_t(p.pull));
        put32(b, at + 30, uint32_t(p.phase));
    }
    return b;
}

bool marbling_recipe_from_bytes(const std::vector<uint8_t>& b, std::vector<rake_pass>* recipe, int16_t* value) {
    if (b.size() < 4) return false;
    const int16_t count = int16_t(get16(b, 0));
    // The exact size keeps the reads below inside the buffer. Count bytes FF FF read as -1 and are
    // refused; a count of 0 in 4 bytes is accepted as an empty recipe.
    if (count < 0 || b.size() != 4 + size_t(marbling_step_bytes) * size_t(count)) return false;
    const int16_t v = int16_t(get16(b, 2));
    if (v < 1 || v > 4) return false;
    std::vector<rake_pass> out;
    for (int16_t i = 0; i < count; ++i) {
        const size_t at = 4 + size_t(marbling_step_bytes) * size_t(i);
        rake_pass p;
        p.horizontal = b[at + 8];
        p.spacing = get32(b, at + 10);
        p.offset = get32(b, at + 14);
        p.waviness = get32(b, at + 18);
        p.wavelength = get32(b, at + 22);
        p.pull = get32(b, at + 26);
        p.phase = get32(b, at + 30);
        if (!step_in_range(p)) return false;
        out.push_back(p);
    }
    *recipe = std::move(out);
    *value = v;
    return true;
}

bool load_marbling_recipe(const std::string& name, std::vector<rake_pass>* recipe, int16_t* value) {
    std::vector<uint8_t> bytes;
    // A missing name fails without an alert here; only bytes that were found but do not decode
    // bring up the damaged text.
    if (!load_named_setting(recipe_type, name, &bytes)) return false;
    if (!marbling_recipe_from_bytes(bytes, recipe, value)) {
        text_alert(damaged_text);
        return false;
    }
    return true;
}

bool save_marbling_recipe(const std::vector<rake_pass>& recipe, int16_t value) {
    return save_named_setting_as(name_dialog, recipe_type, marbling_recipe_bytes(recipe, value), replace_alert);
}

bool delete_marbling_recipe(const std::string& name) { return delete_named_setting(recipe_type, name, delete_alert); }

bool marbling_recipe_dialog(std::vector<rake_pass>* recipe, int16_t* value) {
    std::string name;
    const int16_t chosen = choose_named_setting(list_dialog, recipe_type, &name);
    if (chosen < 0) {
        message_alert(out_of_memory_alert);
        return false;
    }
    // Deleting also returns false, so the caller keeps the recipe it had; a cancel, 0, ends in
    // false as well.
    if (chosen == 3) {
        delete_marbling_recipe(name);
        return false;
    }
    return chosen == 1 && load_marbling_recipe(name, recipe, value);
}
