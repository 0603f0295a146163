/*
 * Sends files to the ring's peers in pieces and puts received ones together again. A transfer is a
 * begin packet with id, size and name, then data packets, then an end packet, all tied by the id.
 * Incoming bytes collect in memory, one transfer per sending site, and reach the ring folder only
 * when the end arrives and the size agrees. A host then sends the written file on under an id of
 * its own, leaving out the site it came from.
 */
#include "network/ring_files.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "network/ring_session.h"
#include "network/ring_session_data.h"
#include "network/ring_state.h"
#include "network/ring_wire.h"
#include "platform/dialogs/standard_file.h"
#include "platform/files/file_paths.h"
#include "platform/text/strings.h"

namespace {

// The first byte is the length and the characters follow it.
std::string plain(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Written under a name no peer can send (it holds ".."), then renamed: the file is there
// whole or not at all.
bool write_whole(const std::string& folder, const unsigned char* name, const std::vector<uint8_t>& bytes, uint32_t id) {
    // The temporary file sits in the destination folder, so the rename does not have to cross file
    // systems.
    const std::string temp = folder + "/..incoming-" + std::to_string(id);
    const std::string final_path = folder + "/" + plain(name);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Pushes buffered bytes out so that a write error shows before the rename. The stream's
        // scope ends ahead of the rename, so the file is closed by then.
        out.flush();
        if (!out) {
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    std::error_code ec;
    // An existing file of that name is replaced.
    std::filesystem::rename(temp, final_path, ec);
    if (ec) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// Begin, data and end to every peer but `except`.
void send_file_bytes(ConstStr255Param name, const std::vector<uint8_t>& bytes, uint16_t except) {
    ring_session_data& d = ring_data();
    const uint32_t id = d.next_file++;
    ring_writer begin;
    begin.u32(id);
    begin.u32(uint32_t(bytes.size()));
    begin.pstring(name);
    ring_send_all(ring_file_begin, begin.bytes, except);
    // Four bytes of each payload go to the transfer id.
    constexpr size_t piece = ring_payload_max - 4;
    // Stops as soon as the transport is gone. With pieces of 4, ten bytes go out as 4, 4 and 2; an
    // empty file has no data packet, just begin and end.
    for (size_t at = 0; at < bytes.size() && d.transport; at += piece) {
        ring_writer w;
        w.u32(id);
        w.raw(bytes.data() + at, std::min(piece, bytes.size() - at));
        ring_send_all(ring_file_data, w.bytes, except);
    }
    ring_writer end;
    end.u32(id);
    ring_send_all(ring_file_end, end.bytes, except);
}

}  // namespace

std::string ring_folder_path() { return ring().ring_session_open ? HomeFolderPath() + "/ring" : std::string(); }

// Session, name and size are checked before anything is sent, and each refusal shows its own
// notice. True means the packets were handed on, not that a peer has kept the file.
bool ring_send_file(ConstStr255Param name, const std::vector<uint8_t>& bytes) {
    ring_session_data& d = ring_data();
    if (!ring().ring_session_open || !d.transport) {
        ring_notice(ring_text_no_session);
        return false;
    }
    if (!ring_safe_name(name)) {
        ring_notice(ring_text_file_refused, plain(name));
        return false;
    }
    if (bytes.size() > ring_file_max) {
        ring_notice(ring_text_file_too_big);
        return false;
    }
    send_file_bytes(name, bytes, 0);
    return true;
}

void send_file_to_ring() {
    if (!ring().ring_session_open) return;
    SFReply reply{};
    Str255 prompt;
    GetIndString(prompt, ring_strings, 15);
    SFGetFile(Point{80, 80}, prompt, nullptr, -1, nullptr, nullptr, &reply);
    if (!reply.good) return;
    std::string path;
    if (!resolve_file_path(reply.vRefNum, 0, reply.fName, &path)) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ring_notice(ring_text_file_failed, plain(reply.fName));
        return;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, so the sign is tested before the unsigned comparison. The limit
    // is applied before memory is taken for the contents.
    if (size < 0 || uint64_t(size) > ring_file_max) {
        ring_notice(ring_text_file_too_big);
        return;
    }
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // A read that comes up short also sets the failure state, so a partial file is not sent.
    if (!in) {
        ring_notice(ring_text_file_failed, plain(reply.fName));
        return;
    }
    ring_send_file(reply.fName, bytes);
}

void ring_files_packet(const ring_delivery& p) {
    ring_session_data& d = ring_data();
    ring_file_payload f;
    if (p.kind == ring_file_begin) {
        if (!parse_file_begin(p.payload.data(), p.payload.size(), &f)) return ring_end_peer(p.site, ring_text_torn_record);
        // A new begin replaces whatever this site had left unfinished.
        ring_file_in& in = d.files_in[p.site];
        in = ring_file_in{};
        in.id = f.file;
        in.size = f.size;
        // Copied before the checks: the length byte plus that many characters.
        std::memcpy(in.name, f.name, size_t(f.name[0]) + 1);
        if (!ring_safe_name(f.name) || f.size > ring_file_max) {
            // The refused entry stays in the table, so its data packets are dropped quietly and
            // its end packet clears it away.
            in.refused = true;
            ring_notice(ring_text_file_refused, plain(f.name));
        } else {
            in.bytes.reserve(f.size);
        }
        return;
    }
    auto it = d.files_in.find(p.site);
    if (p.kind == ring_file_data) {
        if (!parse_file_data(p.payload.data(), p.payload.size(), &f)) return ring_end_peer(p.site, ring_text_torn_record);
        // Data without a matching begin is ignored and does not end the peer.
        if (it == d.files_in.end() || it->second.id != f.file || it->second.refused) return;
        ring_file_in& in = it->second;
        // A peer may not send more than it announced: with a size of 10 and 8 bytes held, a piece
        // of 4 makes 12 and the file is refused.
        if (in.bytes.size() + f.count > in.size) {
            in.refused = true;
            in.bytes = {};
            ring_notice(ring_text_file_refused, plain(in.name));
            return;
        }
        in.bytes.insert(in.bytes.end(), f.bytes, f.bytes + f.count);
        return;
    }
    uint32_t id = 0;
    if (!parse_file_end(p.payload.data(), p.payload.size(), &id)) return ring_end_peer(p.site, ring_text_torn_record);
    if (it == d.files_in.end() || it->second.id != id) return;
    // Taken out of the table first, so the entry is gone whether the file is refused, fails or is
    // written.
    ring_file_in in = std::move(it->second);
    d.files_in.erase(it);
    if (in.refused) return;
    // Too few bytes count as a failure just as a failed write does.
    if (in.bytes.size() != in.size || !write_whole(ring_folder_path(), in.name, in.bytes, in.id)) {
        ring_notice(ring_text_file_failed, plain(in.name));
        return;
    }
    ring_note_line(ring_text_file_received, plain(in.name));
    // The host passes a whole file on to the other sites that joined it.
    if (d.hosting && d.transport) send_file_bytes(in.name, in.bytes, p.site);
}

void reset_ring_files() {}
