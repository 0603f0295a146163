#pragma once
// The open pictures and bringing a document to the front.
#include "base/lists.h"

struct picture;

// All open pictures (documents and others) in order of opening, linked by their nodes.
extern list_node picture_list;

// Makes `p` the current document when it is not already, and records change_file with its
// name.
void bring_document_to_front(picture* p);
