#pragma once
// Selecting floaters by a path of member indexes ("/2", "/1,3", "/2/0"): within a member list
// 0 names the first member, 1 the last, 2 the one before it, and so on towards the front.
struct cruiser;

// Drops the floater selection of the current document and selects what the path names; true
// when the whole path was taken (an empty path selects nothing and is taken).
bool select_floater_by_path(const char* path);
// Walks the path from the node's member list, selecting its leaves; false on a bad path
// (messages 243, 244, 245 for a step through a non-group, trailing text and a missing index).
bool walk_floater_path(cruiser* node, const char* path);
// Clears `selected` of every member of the node, groups included.
void deselect_floater_tree(cruiser* node);
