#pragma once
// The documents tests' fixture: the document-window fixture with the file-type table, the
// default tree, the script commands and a recording script, and native files made by the
// tests' encoder in the home folder.
#include <cstring>
#include <string>
#include <vector>

#include "document/commands/document_commands.h"
#include "document/files/file_stream.h"
#include "document/files/file_type_table.h"
#include "document/files/open_dispatcher.h"
#include "document/native/riff_reader.h"
#include "picture/tiles/picture.h"
#include "platform/core/memory.h"
#include "picture/tiles/tile_access.h"
#include "platform/files/file_manager.h"
#include "platform/text/strings.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "selection/frisket.h"
#include "shape/frisket_chunk.h"
#include "shape/shape_node.h"
#include "shape/shape_records.h"
#include "shell/document_window_fixture.h"
#include "ui/alerts.h"
#include "support/riff_encoder.h"
#include "support/script_text.h"

class document_files_fixture : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        install_file_type_table();
        load_default_riff_tree();
        reset_document_commands();
        alert_log_clear();
    }
    void TearDown() override {
        reset_playback();
        if (recorder) {
            session_finish(recorder);
            dispose_script_session(recorder);
            recorder = nullptr;
        }
        reset_session_list();
        free_stream_buffer();
        files_test::set_open_file_limit(0);
        document_fixture::TearDown();
    }

    std::string home() const { return dir.file("home"); }
    // Writes the file into the home folder; its spec.
    FSSpec put(const std::string& name, const riff_test::bytes& data) {
        EXPECT_TRUE(riff_test::write_file(home() + "/" + name, data));
        return spec(name);
    }
    FSSpec spec(const std::string& name) const {
        FSSpec s{};
        EXPECT_EQ(path_to_fsspec(home() + "/" + name, &s), noErr);
        return s;
    }
    // Reads a file through the dispatcher into a new picture (null when it failed).
    picture* read(const FSSpec& s, bool with_sections = true) {
        picture* p = nullptr;
        int16_t kind = 0;
        if (!open_file_by_type(s, false, with_sections, &p, &kind)) return nullptr;
        EXPECT_EQ(kind, 1);
        return p;
    }
    static std::vector<uint32_t> pixels_of(tile_map* map, int16_t rows, int16_t columns, int16_t top = 0,
                                           int16_t left = 0) {
        std::vector<uint32_t> out(size_t(rows) * size_t(columns));
        for (int16_t y = 0; y < rows; ++y)
            read_tile_row(map, int16_t(top + y), left, columns, out.data() + size_t(y) * size_t(columns));
        return out;
    }
    static std::vector<uint32_t> canvas_of(picture* p) { return pixels_of(&p->canvas, p->height, p->width); }
    static std::string name_of(const cruiser* c) {
        return std::string(reinterpret_cast<const char*>(c->name + 1), c->name[0]);
    }
    static std::vector<cruiser*> children_of(cruiser* c) {
        std::vector<cruiser*> out;
        for (list_node* n = c->children.next; n && n != &c->children; n = n->next)
            out.push_back(reinterpret_cast<cruiser*>(n));
        return out;
    }
    int16_t last_alert() const { return alert_log().empty() ? 0 : alert_log().back().number; }

    // A recording script that collects what the commands record.
    void start_recording() {
        recorder = test_support::new_recording_session();
        ASSERT_NE(recorder, nullptr);
    }
    std::string recorded_text() {
        return test_support::print_script_records(test_support::session_bytes(recorder));
    }
    // Plays a text script as the event loop does, one record per null event.
    static void play_text(const std::string& text) {
        bool ok = false;
        auto bytes = test_support::compile_script_text(text, &ok);
        ASSERT_TRUE(ok) << text;
        script_session* s = open_memory_session(bytes.data(), uint32_t(bytes.size()));
        ASSERT_TRUE(start_playback_session(s, playback_from_library, nullptr));
        for (int i = 0; i < 200 && playback().active; ++i) playback_idle_step();
        EXPECT_FALSE(playback().active);
    }

    // A picture of seeded pixels with every fourth byte.
    static std::vector<uint32_t> seeded_pixels(size_t n, uint32_t seed) {
        std::vector<uint32_t> out(n);
        uint32_t x = seed;
        for (auto& p : out) {
            x = x * 1664525u + 1013904223u;
            p = x;
        }
        // Some runs, so that the run coding has something to do.
        for (size_t i = 0; i + 8 < n; i += 29) std::fill(out.begin() + long(i), out.begin() + long(i + 8), out[i]);
        return out;
    }
    // A native shape node as stored: its record, its points (each word k of point i holding
    // i * 256 + k) and no note.
    static riff_test::bytes shape_node_bytes(int16_t depth, int16_t points, const std::string& name,
                                             uint16_t record_length = 108) {
        shape_node s;
        std::memset(static_cast<void*>(&s), 0, sizeof s);
        s.node.type = cruiser_shape;
        s.node.depth = uint16_t(depth);
        s.node.bounds = Rect{2, 3, 12, 13};
        s.node.name[0] = uint8_t(name.size());
        std::memcpy(s.node.name + 1, name.data(), name.size());
        s.point_count = points;
        s.shape_type = 100;
        riff_test::bytes b(shape_record_size);
        write_shape_record(b.data(), &s);
        riff_test::put16(b, 0, record_length);
        for (int i = 0; i <= points; ++i)
            for (int k = 0; k < 10; ++k) {
                b.resize(b.size() + 4);
                riff_test::put32(b, b.size() - 4, uint32_t(i * 256 + k));
            }
        b.push_back(0);
        b.push_back(0);
        return b;
    }

    // A frisket chunk as stored: a square from (a, a) to (b, b).
    static riff_test::bytes square_frisket_chunk(int a, int b) {
        const FixedPoint pts[4] = {{a << 16, a << 16}, {b << 16, a << 16}, {b << 16, b << 16}, {a << 16, b << 16}};
        list_node list;
        list_init(&list);
        list_insert(&list, &new_polygon_frisket(pts, 4, 0)->links);
        Handle h = pack_frisket_chunk(&list, 0, false);
        dispose_frisket_list(&list);
        riff_test::bytes out;
        if (!h) return out;
        const auto* words = reinterpret_cast<const uint32_t*>(*h);
        for (Size i = 0; i < GetHandleSize(h) / 4; ++i) {
            out.resize(out.size() + 4);
            riff_test::put32(out, out.size() - 4, words[i]);
        }
        DisposeHandle(h);
        return out;
    }

    static riff_test::item document_item(int16_t rows, int16_t columns, uint32_t seed = 1) {
        riff_test::item d;
        d.rows = rows;
        d.row_length = columns;
        d.pixels = seeded_pixels(size_t(rows) * size_t(columns), seed);
        return d;
    }

    script_session* recorder = nullptr;
};
