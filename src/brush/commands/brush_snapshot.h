#pragma once
// The setting records of a brush snapshot: each value of the current brush that differs from
// the stored form of its variant, shape first (with a build after it), then the method. A
// script that starts with the variant and these plays back to the same brush.
struct script_session;

void write_changed_brush_settings(script_session* s);
