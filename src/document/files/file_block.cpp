/*
 * Opens, reads, writes and closes a file through a parameter block that carries its reference,
 * position and last result. open_file_block allocates the block and hands it over only after a
 * successful open; close_file_block ends it. For sequential transfers a position set beforehand
 * counts for the next one, after which the mode is fsAtMark and transfers follow on from each
 * other. The calls ending in _at take their offset as an argument instead.
 */
#include "document/files/file_block.h"

#include <cstring>
#include <new>

#include "platform/core/memory.h"

// ioNamePtr is set to the block's own name field, so a filled block must not be copied or moved:
// the pointer would still lead to the old one. The block is cleared first, so name must not lie
// inside it. A null name gives an empty one.
void init_file_block(file_block* block, ConstStr255Param name, int16_t volume, int32_t directory,
                     int8_t permission) {
    *block = file_block{};
    uint8_t n = name ? (name[0] > 63 ? 63 : name[0]) : 0;
    block->name[0] = n;
    if (n) std::memcpy(block->name + 1, name + 1, n);
    block->pb.ioParam.ioNamePtr = block->name;
    block->pb.ioParam.ioVRefNum = volume;
    block->pb.fileParam.ioDirID = directory;
    block->pb.ioParam.ioPermssn = permission;
}

OSErr open_file_block_data(file_block* block) {
    // The directory id shares its place with transfer fields: open first, then clear them.
    OSErr err = PBHOpen(&block->pb);
    block->pb.ioParam.ioBuffer = nullptr;
    block->pb.ioParam.ioReqCount = 0;
    block->pb.ioParam.ioActCount = 0;
    block->pb.ioParam.ioPosMode = fsFromStart;
    block->pb.ioParam.ioPosOffset = 0;
    block->pb.ioParam.ioResult = err;
    return err;
}

OSErr replace_file(ConstStr255Param name, int16_t volume, OSType type, OSType creator) {
    OSErr err = FSDelete(name, volume);
    if (err && err != fnfErr) return err;
    if ((err = Create(name, volume, creator, type))) return err;
    // The info is read first so that SetFInfo writes the file's other Finder fields back
    // unchanged.
    FInfo info{};
    if ((err = GetFInfo(name, volume, &info))) return err;
    info.fdType = type;
    info.fdCreator = creator;
    return SetFInfo(name, volume, &info);
}

file_block* open_file_block(ConstStr255Param name, int16_t volume, int8_t permission) {
    Ptr memory = NewPtrClear(sizeof(file_block));
    if (!memory) return nullptr;
    auto* block = new (memory) file_block{};
    init_file_block(block, name, volume, 0, permission);
    OSErr err = open_file_block_data(block);
    // Only a missing file is created, and only when more than reading is asked for. The failed
    // open has overwritten the transfer fields, which share their place with the directory id, so
    // the block is filled again before the second try.
    if (err == fnfErr && permission != fsRdPerm) {
        err = Create(block->name, volume, 0, 0);
        if (!err) {
            init_file_block(block, name, volume, 0, permission);
            err = open_file_block_data(block);
        }
    }
    // Any failed open gives no block: a block that never opened has no file to read or close.
    if (err) {
        DisposePtr(memory);
        return nullptr;
    }
    set_file_block_position(block, 0);
    return block;
}

void set_file_block_position(file_block* block, int32_t offset) {
    block->pb.ioParam.ioPosMode = fsFromStart;
    block->pb.ioParam.ioPosOffset = offset;
}

OSErr read_file_block(file_block* block, void* buffer, int32_t count) {
    IOParam& io = block->pb.ioParam;
    io.ioBuffer = static_cast<Ptr>(buffer);
    io.ioReqCount = count;
    // Cleared so that the count afterwards belongs to this call; read_slice and read_direct in the
    // stream code take the number of bytes that came from here.
    io.ioActCount = 0;
    OSErr err = PBRead(reinterpret_cast<ParmBlkPtr>(&block->pb));
    io.ioPosMode = fsAtMark;
    return err;
}

OSErr write_file_block(file_block* block, const void* buffer, int32_t count) {
    IOParam& io = block->pb.ioParam;
    io.ioBuffer = static_cast<Ptr>(const_cast<void*>(buffer));
    io.ioReqCount = count;
    io.ioActCount = 0;
    OSErr err = PBWrite(reinterpret_cast<ParmBlkPtr>(&block->pb));
    io.ioPosMode = fsAtMark;
    return err;
}

OSErr set_file_block_eof(file_block* block, int32_t length) {
    block->pb.ioParam.ioMisc = length;
    return PBSetEOF(reinterpret_cast<ParmBlkPtr>(&block->pb));
}

OSErr read_file_block_at(file_block* block, int64_t offset, void* buffer, int32_t count) {
    int32_t n = count;
    OSErr err = FSReadAt(block->pb.ioParam.ioRefNum, offset, &n, buffer);
    block->pb.ioParam.ioResult = err;
    // A short transfer without an error still has to be reported: 60 bytes of 100 asked for give
    // eofErr here, and ioErr in the writing twin.
    return err == noErr && n != count ? OSErr(eofErr) : err;
}

OSErr write_file_block_at(file_block* block, int64_t offset, const void* buffer, int32_t count) {
    int32_t n = count;
    OSErr err = FSWriteAt(block->pb.ioParam.ioRefNum, offset, &n, buffer);
    block->pb.ioParam.ioResult = err;
    return err == noErr && n != count ? OSErr(ioErr) : err;
}

OSErr set_file_block_eof64(file_block* block, int64_t length) {
    return block->pb.ioParam.ioResult = SetEOF64(block->pb.ioParam.ioRefNum, length);
}

OSErr file_block_length(file_block* block, int64_t* length) {
    return GetEOF64(block->pb.ioParam.ioRefNum, length);
}

OSErr close_file_block(file_block* block) {
    // Null counts as closed already, so a caller can pass on whatever open_file_block gave it.
    if (!block) return noErr;
    OSErr err = PBClose(reinterpret_cast<ParmBlkPtr>(&block->pb));
    // The block stays allocated and still belongs to the caller here; past this point it is gone,
    // whatever the flush returns.
    if (err) return err;
    // The file is closed: a failing flush is reported, but the block has nothing left to hold.
    block->pb.ioParam.ioNamePtr = nullptr;  // the volume by its reference, not by a name
    err = PBFlushVol(reinterpret_cast<ParmBlkPtr>(&block->pb));
    // The block was built by placement new in NewPtrClear memory, so it is destroyed by hand and
    // its memory returned with DisposePtr.
    block->~file_block();
    DisposePtr(reinterpret_cast<Ptr>(block));
    return err;
}
