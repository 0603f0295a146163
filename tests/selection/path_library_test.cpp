// The path library: paths stored with their previews, names checked, orphan previews removed,
// and the three records (path_library_change, place_path, path_body) compiled, printed and
// played into a picture and into library files.
#include "selection/path_library.h"

#include "materials/library_files.h"
#include "platform/files/file_manager.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "selection/frisket.h"
#include "selection/frisket_geometry.h"
#include "shape/frisket_chunk.h"
#include "shape/shape_buffers.h"
#include "shape/shape_creation.h"
#include "shape/shape_node.h"
#include "selection/selection_document_fixture.h"
#include "selection/selection_setup.h"
#include "selection/selection_state.h"
#include "script/text_args.h"
#include "ui/alerts.h"

namespace {

using namespace selection_test;

// Each test starts with a 100 by 100 picture in `p` and an empty-handed helper set: `make_library`
// opens a library, `store_leaf` fills it, `in_library` reads it back without disturbing the
// current resource file. `p` is the picture that `open` also makes the current one.
class path_library_test : public selection_document_fixture {
protected:
    void SetUp() override {
        selection_document_fixture::SetUp();
        p = open(100, 100);
        ASSERT_TRUE(make_library("Shapes.FRS"));
    }
    void TearDown() override {
        // The library is closed while the base fixture's files still exist, and the reference is
        // zeroed so that the next test cannot take an old number for an open file.
        if (selection_setup().path_library > 0) CloseResFile(selection_setup().path_library);
        selection_setup().path_library = 0;
        selection_document_fixture::TearDown();
    }
    // Only the result of `open_path_library` counts. Errors from the two calls before it are not
    // looked at, so the helper can also be given a name that already exists, as some tests do to
    // make Shapes.FRS current again.
    static bool make_library(const char* name) {
        Str255 n;
        c_to_pstring(name, n);
        FSSpec spec{};
        FSMakeFSSpec(kHomeVRefNum, 0, n, &spec);
        FSpCreateResFile(&spec, four_cc("QVX3"), four_cc("QVPF"), 0);
        return open_path_library(n, kHomeVRefNum);
    }
    void add_rect_frisket(double left, double top, double w, double h) {
        // Coordinates are 16.16 fixed point: left 10 with width 20 gives 10 * 65536 = 655360 and
        // 30 * 65536 = 1966080. The corners then run clockwise from the top left.
        const Fixed l = Fixed(left * 65536), t = Fixed(top * 65536), r = Fixed((left + w) * 65536),
                    b = Fixed((top + h) * 65536);
        const FixedPoint pts[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
        frisket* f = new_polygon_frisket(pts, 4, frisket_selected | frisket_in_mask);
        ASSERT_NE(f, nullptr);
        // Inserting after the last node appends the frisket, and from here the picture's list owns
        // it.
        list_insert(p->frisket_list.prev, &f->links);
    }
    // A 20-pixel square at (10, 10) stored as "Leaf", the picture left without friskets.
    void store_leaf() {
        // An assertion that fails in this helper leaves only the helper, so callers must test
        // `HasFatalFailure()` before they go on.
        add_rect_frisket(10, 10, 20, 20);
        Str255 leaf;
        c_to_pstring("Leaf", leaf);
        ASSERT_TRUE(add_friskets_named(leaf));
        dispose_frisket_list(&p->frisket_list);
        // The head still has to be a valid empty ring after its nodes are disposed, since later
        // placements are inserted through it and `frisket_count` walks it.
        list_init(&p->frisket_list);
    }
    // `Get1NamedResource` searches the current resource file alone, so the library is made current
    // for the lookup and the earlier file is put back. The handle belongs to the library: callers
    // must not dispose of it, and must fetch it again after the entry is replaced. A missing entry
    // gives null.
    static Handle in_library(ResType type, const char* name) {
        Str255 n;
        c_to_pstring(name, n);
        const int16_t saved = CurResFile();
        UseResFile(selection_setup().path_library);
        Handle h = Get1NamedResource(type, n);
        UseResFile(saved);
        return h;
    }
    // A preview is 8 bytes of header followed by rows of 30 four-byte pixels. Row 15, column 0 is
    // therefore pixel 450, at byte 8 + 1800 = 1808. The value is returned by copy, so the handle
    // needs no lock.
    static uint32_t preview_pixel(Handle h, int y, int x) {
        return reinterpret_cast<const uint32_t*>(*h + 8)[y * 30 + x];
    }
    // Walks the ring until it is back at the head, which is not itself a frisket. Children of a
    // group are not counted.
    size_t frisket_count() const {
        size_t n = 0;
        for (list_node* k = p->frisket_list.next; k != &p->frisket_list; k = k->next) ++n;
        return n;
    }
    picture* p = nullptr;
};

TEST_F(path_library_test, StoredPathsGetTheirPreviewAndNamesAreChecked) {
    add_rect_frisket(10, 10, 20, 20);
    Str255 leaf;
    c_to_pstring("Leaf", leaf);
    ASSERT_TRUE(add_friskets_named(leaf));
    Handle path = in_library(four_cc("QVKT"), "Leaf");
    Handle preview = in_library(four_cc("QVPI"), "Leaf");
    ASSERT_NE(path, nullptr);
    ASSERT_NE(preview, nullptr);
    // 8 + 30 * 30 * 4 = 3608 bytes.
    EXPECT_EQ(GetHandleSize(preview), 3608);
    for (int y : {0, 15, 29})
        for (int x : {0, 15, 29}) EXPECT_EQ(preview_pixel(preview, y, x), 0u) << y << "," << x;

    // Twice as wide as high: the width filled, centred up and down.
    dispose_frisket_list(&p->frisket_list);
    list_init(&p->frisket_list);
    add_rect_frisket(0, 0, 40, 20);
    ASSERT_TRUE(add_friskets_named(leaf));  // alerts answer item 1: replaced
    // The entry has been replaced, so the handle fetched earlier no longer serves and the preview
    // is looked up anew.
    preview = in_library(four_cc("QVPI"), "Leaf");
    ASSERT_NE(preview, nullptr);
    // 40 by 20 scaled to a width of 30 is 15 rows high, which leaves about 7 rows blank above and
    // below. Row 15 is inside the path from edge to edge, while rows 2 and 27 stay white.
    EXPECT_EQ(preview_pixel(preview, 15, 0), 0u);
    EXPECT_EQ(preview_pixel(preview, 15, 29), 0u);
    EXPECT_EQ(preview_pixel(preview, 2, 15), 0xFFFFFFFFu);
    EXPECT_EQ(preview_pixel(preview, 27, 15), 0xFFFFFFFFu);

    // A taken name asks; answer 2 keeps the library as it was.
    const Size before = GetHandleSize(in_library(four_cc("QVKT"), "Leaf"));
    add_rect_frisket(50, 50, 5, 5);
    // The queued answer is used only while alert dialogs are on. They are switched off again
    // straight after, so that the later calls do not wait for a click.
    set_alert_dialogs(true);
    ui_test::answer_alert(2);
    alert_log_clear();
    EXPECT_FALSE(add_friskets_named(leaf));
    set_alert_dialogs(false);
    EXPECT_EQ(GetHandleSize(in_library(four_cc("QVKT"), "Leaf")), before);
    Str255 long_name;
    // 26 letters and 6 digits make a name of 32 characters. It is refused with alert 335, looked
    // for at the end of the log because the question about the taken name came earlier.
    c_to_pstring("abcdefghijklmnopqrstuvwxyz012345", long_name);
    EXPECT_FALSE(add_friskets_named(long_name));
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 335);

    // An orphan preview goes at the next rebuild.
    const int16_t saved = CurResFile();
    // `AddResource` adds to the current resource file, so the library must be current here. The
    // handle then belongs to that file and is not disposed of by the test.
    UseResFile(selection_setup().path_library);
    Handle orphan = NewHandleClear(3608);
    Str255 o;
    c_to_pstring("Orphan", o);
    AddResource(orphan, four_cc("QVPI"), 4000, o);
    UseResFile(saved);
    sync_path_previews();
    EXPECT_EQ(in_library(four_cc("QVPI"), "Orphan"), nullptr);
    EXPECT_NE(in_library(four_cc("QVPI"), "Leaf"), nullptr);
}

// A curve outline whose polygon is stale is stored with its curve's polygon, made again.
TEST_F(path_library_test, AStalePolygonIsFlattenedBeforeItIsStored) {
    // Flattening works in shared buffers, which must exist before `flatten_frisket` or the storing
    // of a stale curve runs. They are released at the end of the test.
    ASSERT_TRUE(alloc_flatten_buffers());
    const Rect box{10, 10, 50, 90};
    shape_node* oval = make_shape_node(&box, shape_type_oval, 4, 0);
    ASSERT_NE(oval, nullptr);
    // A 5-pixel square that has nothing to do with the oval, so storing it unchanged could not
    // pass the comparison below.
    const FixedPoint stale[4] = {{0, 0}, {5 << 16, 0}, {5 << 16, 5 << 16}, {0, 5 << 16}};
    frisket* f = new_polygon_frisket(stale, 4, frisket_selected | frisket_in_mask);
    ASSERT_NE(f, nullptr);
    // The curve gets its own copy of the oval's four points, because the shape node is disposed of
    // before the frisket is used.
    f->curve = NewHandle(4 * frisket_curve_point_bytes);
    ASSERT_NE(f->curve, nullptr);
    f->curve_count = 4;
    for (int i = 0; i < 4; ++i)
        std::memcpy(*f->curve + i * frisket_curve_point_bytes, &shape_points(oval)[i], frisket_curve_point_bytes);
    shape_node_dispose(oval);
    f->flags |= frisket_closed_curve | frisket_curve;
    // The copy is taken and flattened apart, giving the expected polygon while `f` itself stays
    // stale until it is stored.
    frisket* fresh = copy_frisket(f);
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(flatten_frisket(fresh));
    list_insert(p->frisket_list.prev, &f->links);
    Str255 name;
    c_to_pstring("Oval", name);
    ASSERT_TRUE(add_friskets_named(name));
    Handle path = in_library(four_cc("QVKT"), "Oval");
    ASSERT_NE(path, nullptr);
    list_node back;
    list_init(&back);
    // Unpacking allocates memory, which may move an unlocked block, and the raw pointer passed in
    // must stay good throughout.
    HLock(path);
    ASSERT_TRUE(unpack_frisket_chunk(&back, reinterpret_cast<const uint8_t*>(*path), size_t(GetHandleSize(path)),
                                     false, nullptr));
    const frisket* g = as_frisket(back.next);
    ASSERT_EQ(g->point_count, fresh->point_count);
    // One point more than `point_count` is compared, as the polygon keeps its first point again at
    // the end. Each point is two 4-byte values.
    EXPECT_EQ(std::memcmp(*g->points, *fresh->points, size_t(fresh->point_count + 1) * 8), 0);
    EXPECT_EQ(g->flags & frisket_curve, 0);
    dispose_frisket_list(&back);
    // `fresh` was never put in a list, so the test disposes of it; `f` goes with the picture.
    dispose_frisket(fresh);
    reset_shape_buffers();
}

// A library file deleted while another library is current: opening it fails without a word
// and the current library stays.
TEST_F(path_library_test, ADeletedLibraryFailsSilentlyWhileAnotherIsCurrent) {
    Str255 other;
    c_to_pstring("Other.FRS", other);
    ASSERT_TRUE(make_library("Other.FRS"));
    // Going back to Shapes.FRS leaves Other.FRS no longer the current library before it is
    // deleted.
    ASSERT_TRUE(make_library("Shapes.FRS"));
    const int16_t current = selection_setup().path_library;
    ASSERT_EQ(FSDelete(other, kHomeVRefNum), noErr);
    alert_log_clear();
    EXPECT_FALSE(open_path_library(other, kHomeVRefNum));
    EXPECT_TRUE(alert_log().empty());
    EXPECT_EQ(selection_setup().path_library, current);
}

TEST_F(path_library_test, BodiesPrintInHexLinesAndPlayedCreateTheirLibrary) {
    struct body {
        size_t size;
        int lines;
    } rows[] = {{0, 0}, {66, 2}};  // an odd body would end with the records' pad byte
    for (const body& r : rows) {
        std::string text = "path_body \"New.FRS\" \"Leaf\" size " + std::to_string(r.size) + "\n";
        // A hex line carries at most 64 bytes: size 0 gives no line, and size 66 gives one of 64
        // bytes and one of 2.
        for (size_t at = 0; at < r.size; at += 64) {
            text += "  hex_data  ";
            for (size_t i = at; i < std::min(r.size, at + 64); ++i) text += "AB";
            text += "\n";
        }
        bool ok = false;
        const bytes b = test_support::compile_script_text(text, &ok);
        ASSERT_TRUE(ok) << text;
        // 10 bytes, the two padded names ("New.FRS" 8, "Leaf" 6), the data.
        EXPECT_EQ(b.size() >= 10 + 14 + r.size, true);
        const auto records = test_support::records_with_id(b, id_path_body);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].size(), 10 + 14 + r.size);
        // Printing the compiled record must give back the source text exactly, including the
        // spacing and the line breaks at 64 bytes.
        EXPECT_EQ(test_support::print_script_records(records[0]), text);
    }
    // A bad character is tried in each half of the byte's two digits. `ok` starts as true, so only
    // the compiler can have cleared it.
    for (const char* pair : {"A-", "-0"}) {
        bool ok = true;
        test_support::compile_script_text(std::string("path_body \"New.FRS\" \"Leaf\" size 1\n  hex_data  ") + pair + "\n", &ok);
        EXPECT_FALSE(ok) << pair;
        EXPECT_EQ(parse_error(), 22) << pair;
    }

    // Played, the library that is missing is made and holds the path under an id past 1023.
    std::string square = "path_body \"New.FRS\" \"Square\" size 40\n  hex_data  ";
    // Five points of 8 bytes make the 40-byte body; the last repeats the first to close the
    // outline.
    const int pts[5][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    char hex[32];
    for (const auto& pt : pts) {
        // Each point prints as 16 digits, which with the ending null fit the buffer; 10 becomes
        // 000A0000.
        std::snprintf(hex, sizeof hex, "%08X%08X", pt[0] << 16, pt[1] << 16);
        square += hex;
    }
    square += "\n";
    play(square);
    Str255 file;
    c_to_pstring("New.FRS", file);
    const int16_t ref = OpenRFPerm(file, kHomeVRefNum, fsRdPerm);
    ASSERT_GT(ref, 0);
    const int16_t saved = CurResFile();
    // The new file is opened here by its own reference, because `in_library` looks only in the
    // selected path library.
    UseResFile(ref);
    Str255 name;
    c_to_pstring("Square", name);
    Handle h = Get1NamedResource(four_cc("QVKT"), name);
    ASSERT_NE(h, nullptr);
    int16_t id = 0;
    GetResInfo(h, &id, nullptr, nullptr);
    EXPECT_TRUE(id < 0 || id > 1023);
    EXPECT_EQ(GetHandleSize(h), 40);
    // Index 2 is the first coordinate of the second point, (10, 0). The hex text spells it high
    // byte first, and read back as a `Fixed` it must be the same number.
    EXPECT_EQ(reinterpret_cast<const Fixed*>(*h)[2], 10 << 16);
    UseResFile(saved);
    CloseResFile(ref);
}

TEST_F(path_library_test, PlacePathMovesThePathAndALibraryChangeToTheSameOneRecordsNothing) {
    store_leaf();
    if (HasFatalFailure()) return;
    start_recording();
    play("place_path \"Leaf\" x 10.000 y 20.000\n");
    EXPECT_EQ(recorded_text(), "place_path \"Leaf\" x   10.000 y   20.000\n");
    ASSERT_EQ(frisket_count(), 1u);
    const frisket* f = as_frisket(p->frisket_list.next);
    // Leaf was stored with its corner at (10, 10), so an offset of (10, 20) puts it at (20, 30).
    EXPECT_EQ(f->bounds.left, 20 << 16);
    EXPECT_EQ(f->bounds.top, 30 << 16);
    EXPECT_TRUE(f->flags & frisket_in_mask);
    EXPECT_TRUE(f->flags & frisket_selected);
    EXPECT_EQ(p->frisket_display_mode, 2);

    // A path the library lacks places nothing and playback goes on.
    start_recording();
    play("place_path \"Stem\" x 1.000 y 1.000\nplace_path \"Leaf\" x 0.000 y 0.000\n");
    // Only the placement that succeeded is recorded; the missing Stem leaves no record.
    EXPECT_EQ(recorded_text(), "place_path \"Leaf\" x    0.000 y    0.000\n");

    start_recording();
    // Shapes.FRS is already the open library, so there is no change to record.
    play("path_library_change \"Shapes.FRS\"\n");
    EXPECT_EQ(recorded_text(), "");
}

// Under a reference rectangle half the selection's size, a played place_path moves the path
// by twice its offset and records the mapped point.
TEST_F(path_library_test, PlacePathUnderAMappingOfScaleTwoMovesTwiceAsFar) {
    store_leaf();
    if (HasFatalFailure()) return;
    // The selection is 100 by 100 and the script's reference rectangle 50 by 50, so the offset
    // (10, 20) becomes (20, 40). Added to Leaf's corner at (10, 10), that gives (30, 50).
    p->node.bounds = Rect{0, 0, 100, 100};
    current_picture = p;
    mark_selection_present();
    start_recording();
    play("playback_reference_rectangle top 0 left 0 bottom 50 right 50\n"
         "place_path \"Leaf\" x 10.000 y 20.000\n");
    const auto places = test_support::records_with_id(recorded_bytes(), id_place_path);
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(test_support::print_script_records(places[0]), "place_path \"Leaf\" x   20.000 y   40.000\n");
    ASSERT_EQ(frisket_count(), 1u);
    const frisket* f = as_frisket(p->frisket_list.next);
    EXPECT_EQ(f->bounds.left, 30 << 16);
    EXPECT_EQ(f->bounds.top, 50 << 16);
}

TEST_F(path_library_test, ABarePointFormPlacesOneFrisket) {
    std::string square = "path_body \"Shapes.FRS\" \"Square\" size 40\n  hex_data  ";
    const int pts[5][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    char hex[32];
    for (const auto& pt : pts) {
        std::snprintf(hex, sizeof hex, "%08X%08X", pt[0] << 16, pt[1] << 16);
        square += hex;
    }
    square += "\n";
    // Both records are played as one script, the body first, since the placement looks up the path
    // it stores.
    play(square + "place_path \"Square\" x 5.000 y 6.000\n");
    ASSERT_EQ(frisket_count(), 1u);
    const frisket* f = as_frisket(p->frisket_list.next);
    // The body holds five points, but the closing one is not counted.
    EXPECT_EQ(f->point_count, 4);
    EXPECT_EQ(f->bounds.left, 5 << 16);
    EXPECT_EQ(f->bounds.bottom, 16 << 16);
    // The name is a Pascal string: byte 0 is its length and the text follows without an ending
    // null.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f->name + 1), f->name[0]), "Square");
    EXPECT_TRUE(f->flags & frisket_in_mask);
    apply_undo(false);  // one step takes the placed path back out
    EXPECT_EQ(frisket_count(), 0u);
}

TEST_F(path_library_test, TheNameDialogAndTheOpenLibraryButton) {
    add_rect_frisket(10, 10, 20, 20);
    c_to_pstring("Old", as_frisket(p->frisket_list.next)->name);  // the named frisket takes the new name
    // The dialog runs its own loop inside `add_friskets_to_library`, so both actions are queued
    // beforehand. The first selects the whole name and types over it, the second accepts with
    // Return.
    dialogs::queue_modal_idle_action([] {
        DialogPtr d = FrontWindow();
        SelIText(d, 3, 0, 32767);
        ui_test::type("Leaf");
    });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    add_friskets_to_library();
    EXPECT_NE(in_library(four_cc("QVKT"), "Leaf"), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(as_frisket(p->frisket_list.next)->name + 1),
                          as_frisket(p->frisket_list.next)->name[0]),
              "Leaf");

    // Another library must be current first, or choosing Shapes.FRS would be no change and nothing
    // would be recorded.
    ASSERT_TRUE(make_library("Other.FRS"));
    ui_test::answer_file_dialog(dir.file("home") + "/Shapes.FRS");
    start_recording();
    open_path_library_dialog();
    EXPECT_EQ(recorded_text(), "path_library_change \"Shapes.FRS\"\n");
    EXPECT_NE(in_library(four_cc("QVKT"), "Leaf"), nullptr);

    // A library of another kind, even one holding paths, is refused by its file type.
    Str255 brushes;
    c_to_pstring("Brushes.BRS", brushes);
    ASSERT_TRUE(create_resource_library(brushes, kHomeVRefNum, four_cc("QVPB")));
    const int16_t ref = OpenRFPerm(brushes, kHomeVRefNum, fsRdWrPerm);
    ASSERT_GT(ref, 0);
    Handle copy = in_library(four_cc("QVKT"), "Leaf");
    ASSERT_NE(copy, nullptr);
    // The handle found belongs to Shapes.FRS. `HandToHand` swaps it for a free copy, which can
    // then be added to a different file.
    HandToHand(&copy);
    Str255 leaf;
    c_to_pstring("Leaf", leaf);
    const int16_t saved = CurResFile();
    UseResFile(ref);
    AddResource(copy, four_cc("QVKT"), 300, leaf);
    WriteResource(copy);
    CloseResFile(ref);
    UseResFile(saved);
    const int16_t open = selection_setup().path_library;
    alert_log_clear();
    ui_test::answer_file_dialog(dir.file("home") + "/Brushes.BRS");
    start_recording();
    open_path_library_dialog();
    EXPECT_EQ(recorded_text(), "");
    // The refusal must leave the earlier library open, record nothing and raise exactly one alert.
    EXPECT_EQ(selection_setup().path_library, open);
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].number, 19);
}

}  // namespace
