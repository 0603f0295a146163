#pragma once
// A script harness with the brush engine back at its start-up state.
#include <string>
#include <vector>

#include "script/harness.h"

struct picture;

class brush_script_fixture : public script_test::ScriptHarness {
protected:
    void SetUp() override;
    void TearDown() override;
    // Plays a text script; false when it did not compile.
    bool play_text(const std::string& text);
    // The canvas pixels of the current picture, row by row.
    std::vector<uint32_t> canvas();
    // Frees the harness's own picture and hands it the current one to free at the end.
    void adopt_current_picture();
};
