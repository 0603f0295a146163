#include "ui/list_definitions.h"

#include <map>

#include "platform/core/memory.h"
#include "platform/resources/resources.h"

namespace {

std::map<int16_t, list_definition_proc>& routes() {
    static std::map<int16_t, list_definition_proc> s;
    return s;
}

}  // namespace

Handle set_ldef_proc(int16_t id, list_definition_proc proc) {
    // The procedure is kept in a table rather than patched into the resource's bytes as a jump.
    routes()[id] = proc;
    Handle definition = GetResource(four_cc("LDEF"), id);
    if (definition) HLock(definition);
    return definition;
}

list_definition_proc ldef_proc(int16_t id) {
    auto it = routes().find(id);
    return it == routes().end() ? nullptr : it->second;
}

void reset_list_definitions() { routes().clear(); }
