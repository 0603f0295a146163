#pragma once
// The marbling recipe library: recipes stored by name as 'T4RE' resources of the settings
// file (count, the recipe's value, then 66-byte steps, little-endian, link words zero).
#include <cstdint>
#include <string>
#include <vector>

#include "effects/texture/marbling.h"

constexpr int16_t marbling_step_bytes = 66;

std::vector<uint8_t> marbling_recipe_bytes(const std::vector<rake_pass>& recipe, int16_t value);
// False for data whose size is not 4 + 66 x count or whose steps lie outside the dialog's
// ranges (nothing is changed).
bool marbling_recipe_from_bytes(const std::vector<uint8_t>& bytes, std::vector<rake_pass>* recipe, int16_t* value);

// Dialog 203: loads the chosen recipe into the list and the value (true), or deletes the
// chosen one (alert 206 asks).
bool marbling_recipe_dialog(std::vector<rake_pass>* recipe, int16_t* value);
// Dialog 204 for the name, alert 202 before replacing.
bool save_marbling_recipe(const std::vector<rake_pass>& recipe, int16_t value);
// False, with an alert, for a damaged recipe.
bool load_marbling_recipe(const std::string& name, std::vector<rake_pass>* recipe, int16_t* value);
bool delete_marbling_recipe(const std::string& name);
