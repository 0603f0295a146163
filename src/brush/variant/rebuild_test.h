#pragma once
// Whether the dab set must be rebuilt: the pen settings that shape the dabs differ from those
// of the last build.
bool brush_needs_rebuild();
