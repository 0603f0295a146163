#pragma once
// Committing the pending transform of the current picture's transformed reference layer. The
// layer tree's transforms are not built yet: the call is noted.
void commit_floater_transform();
