#pragma once
// Dialog resources built in memory: item lists ('DITL'), dialog and alert templates ('DLOG',
// 'ALRT'), and adding them to the current resource file.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/memory.h"
#include "platform/draw/quickdraw.h"
#include "platform/resources/resources.h"

namespace test_support {

// One item of an item list: its type byte, box and text (or nothing for user items).
struct DialogItem {
    uint8_t type;
    Rect box;
    std::string data;
};

// An item list in resource byte order.
std::vector<uint8_t> ditl(const std::vector<DialogItem>& items);
// A visible plain-box dialog template without close box or title, over item list `items_id`.
std::vector<uint8_t> dlog(Rect box, int16_t items_id);
// An alert template over item list `items_id`, every stage drawn with one beep.
std::vector<uint8_t> alrt(Rect box, int16_t items_id);

// A string list ('STR#'): the count, then each entry length-prefixed.
std::vector<uint8_t> str_list(const std::vector<std::string>& entries);

// A new handle holding a copy of the bytes.
Handle handle_of(const std::vector<uint8_t>& bytes);
// Adds the bytes to the current resource file as (type, id); fails the test when refused.
void add_resource(ResType type, int16_t id, const std::vector<uint8_t>& bytes);

}  // namespace test_support
