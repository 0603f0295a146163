#pragma once
// What the freehand-frisket tool does with the return key. Its editor is not built yet: the
// key does nothing.
void finish_pen_path();
