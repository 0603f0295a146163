// The shell answers the requests the floors below it make: the menus follow the program's
// state, the tool palette's choices go through the tool selection and document windows open,
// close and follow their pictures. Installed as the program starts, in every program that
// links the system (this file is linked whole; see CMakeLists.txt), so that a request reaches
// its handler wherever it is made.
#include "shell/commands/menu_enabling.h"
#include "shell/commands/tool_selection.h"
#include "shell/windows/document_window.h"

namespace {

[[maybe_unused]] const bool installed = [] {
    install_menu_request_handlers({adjust_menus_now, adjust_edit_menu_now, disable_all_menus_now,
                                   set_ring_menus_now, build_clone_source_menu_now});
    install_tool_request_handlers({set_current_tool_now, select_tool_now, set_sub_tool_now,
                                   set_tool_variant_now, tool_button_pressed_now, tool_button_held_now,
                                   tool_button_double_clicked_now});
    install_document_request_handlers({next_untitled_file_now, create_new_picture_now, open_document_window_now,
                                       close_document_window_now, refresh_view_geometry_now,
                                       update_window_scroll_bars_now, update_window_title_now,
                                       document_visible_rect_now});
    return true;
}();

}  // namespace
