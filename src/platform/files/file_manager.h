#pragma once
// The File Manager: parameter-block and high-level file calls over POSIX files.
//
// Every call is synchronous (the async flag is accepted and ignored; ioCompletion is never
// called) and leaves its result in ioResult as well as returning it. Calls are safe from any
// thread. Reference numbers of open files are small positive numbers.
//
// Result codes: fnfErr for a missing file, opWrErr when a file already open for writing is
// opened for writing again (ioRefNum then names the open path), permErr for a read-only file
// (or one on the locked application volume) opened for writing, eofErr for a read that reaches
// the end (ioActCount says how many bytes came), dskFulErr when a write runs out of space
// (ioActCount says how many bytes went), tmfoErr when too many files are open, dupFNErr for
// creating a file that exists, bdNamErr for a name that is not a leaf name (file_paths.h),
// fBsyErr for deleting an open file, wrPermErr for writing through a read-only path, ioErr for
// anything else.
//
// Names handed back by the layer (volume names, names from enumeration) are at most 63 bytes:
// the buffer behind ioNamePtr must hold a Str63.
#include <cstdint>
#include <string>

#include "platform/core/types.h"
#include "platform/files/file_paths.h"
#include "platform/files/file_types.h"

enum : OSErr {
    fBsyErr = -47,        // file is open, or folder not empty
    wrPermErr = -61,      // write through a path opened read-only
    tmwdoErr = -121,      // too many working directories
    notAFileErr = -1302,  // the name is a folder
};

// Position modes (the low two bits of ioPosMode).
enum : int16_t {
    fsAtMark = 0,
    fsFromStart = 1,
    fsFromLEOF = 2,
    fsFromMark = 3,
};

// File attributes (ioFlAttrib).
enum : uint8_t {
    kioFlAttribLockedMask = 0x01,
    kioFlAttribDirMask = 0x10,
    kioFlAttribFileOpenMask = 0x80,
};

// Volume attributes (ioVAtrb).
enum : uint16_t {
    kHardwareLockMask = 0x0080,
    kSoftwareLockMask = 0x8000,
};

using IOCompletionProc = void (*)(void* pb);

#define TESSARO_PB_HEADER          \
    void* qLink;                   \
    int16_t qType;                 \
    int16_t ioTrap;                \
    Ptr ioCmdAddr;                 \
    IOCompletionProc ioCompletion; \
    OSErr ioResult;                \
    StringPtr ioNamePtr;           \
    int16_t ioVRefNum

struct IOParam {
    TESSARO_PB_HEADER;
    int16_t ioRefNum;
    SInt8 ioVersNum;
    SInt8 ioPermssn;
    int32_t ioMisc;  // the file length for PBGetEOF / PBSetEOF
    Ptr ioBuffer;
    int32_t ioReqCount;
    int32_t ioActCount;
    int16_t ioPosMode;
    int32_t ioPosOffset;
};
using HIOParam = IOParam;

struct FileParam {
    TESSARO_PB_HEADER;
    int16_t ioFRefNum;
    SInt8 ioFVersNum;
    SInt8 filler1;
    int16_t ioFDirIndex;  // > 0: the n-th file of the folder; else by name
    SInt8 ioFlAttrib;
    SInt8 ioFlVersNum;
    FInfo ioFlFndrInfo;
    uint32_t ioFlNum;
    uint16_t ioFlStBlk;
    int32_t ioFlLgLen;
    int32_t ioFlPyLen;
    uint16_t ioFlRStBlk;
    int32_t ioFlRLgLen;
    int32_t ioFlRPyLen;
    uint32_t ioFlCrDat;
    uint32_t ioFlMdDat;
};

// As FileParam with the folder's directory id in place of the file number. The by-directory
// calls leave ioDirID as it was given.
struct HFileParam {
    TESSARO_PB_HEADER;
    int16_t ioFRefNum;
    SInt8 ioFVersNum;
    SInt8 filler1;
    int16_t ioFDirIndex;
    SInt8 ioFlAttrib;
    SInt8 ioFlVersNum;
    FInfo ioFlFndrInfo;
    int32_t ioDirID;
    uint16_t ioFlStBlk;
    int32_t ioFlLgLen;
    int32_t ioFlPyLen;
    uint16_t ioFlRStBlk;
    int32_t ioFlRLgLen;
    int32_t ioFlRPyLen;
    uint32_t ioFlCrDat;
    uint32_t ioFlMdDat;
};

// Free space is allocation block size x free blocks; the block size is chosen so that the
// 16-bit block counts hold the volume.
struct VolumeParam {
    TESSARO_PB_HEADER;
    int32_t filler2;
    int16_t
        ioVolIndex;  // > 0: the n-th volume; < 0: by name (ioNamePtr), else ioVRefNum; 0: ioVRefNum
    uint32_t ioVCrDate;
    uint32_t ioVLsBkUp;
    uint16_t ioVAtrb;
    uint16_t ioVNmFls;
    uint16_t ioVDirSt;
    int16_t ioVBlLn;
    uint16_t ioVNmAlBlks;
    int32_t ioVAlBlkSiz;
    int32_t ioVClpSiz;
    uint16_t ioAlBlSt;
    uint32_t ioVNxtFNum;
    uint16_t ioVFrBlk;
};

union ParamBlockRec {
    IOParam ioParam;
    FileParam fileParam;
    VolumeParam volumeParam;
};
using ParmBlkPtr = ParamBlockRec*;

union HParamBlockRec {
    HIOParam ioParam;
    HFileParam fileParam;
    VolumeParam volumeParam;
};
using HParmBlkPtr = HParamBlockRec*;

struct FXInfo {
    int16_t fdIconID;
    int16_t fdReserved[3];
    SInt8 fdScript;
    SInt8 fdXFlags;
    int16_t fdComment;
    int32_t fdPutAway;
};

struct DInfo {
    Rect frRect;
    uint16_t frFlags;
    Point frLocation;
    int16_t frView;
};

struct DXInfo {
    Point frScroll;
    int32_t frOpenChain;
    SInt8 frScript;
    SInt8 frXFlags;
    int16_t frComment;
    int32_t frPutAway;
};

// Catalogue information. ioFDirIndex > 0 gives the n-th entry of the folder (ioVRefNum,
// ioDirID), in name order, files and folders alike; 0 the entry named by ioNamePtr; < 0 the
// folder itself. A folder answers ioFlAttrib bit 0x10 and its own directory id in ioDrDirID
// (which is where ioDirID was: set ioDirID again before the next call); a file leaves ioDirID
// as it was and answers its folder in ioFlParID. Names starting with '.', longer than 63
// bytes or holding a ':' are not listed.
struct HFileInfo {
    TESSARO_PB_HEADER;
    int16_t ioFRefNum;
    SInt8 ioFVersNum;
    SInt8 filler1;
    int16_t ioFDirIndex;
    SInt8 ioFlAttrib;
    SInt8 ioACUser;
    FInfo ioFlFndrInfo;
    int32_t ioDirID;
    uint16_t ioFlStBlk;
    int32_t ioFlLgLen;
    int32_t ioFlPyLen;
    uint16_t ioFlRStBlk;
    int32_t ioFlRLgLen;
    int32_t ioFlRPyLen;
    uint32_t ioFlCrDat;
    uint32_t ioFlMdDat;
    uint32_t ioFlBkDat;
    FXInfo ioFlXFndrInfo;
    int32_t ioFlParID;
    int32_t ioFlClpSiz;
};

struct DirInfo {
    TESSARO_PB_HEADER;
    int16_t ioFRefNum;
    SInt8 ioFVersNum;
    SInt8 filler1;
    int16_t ioFDirIndex;
    SInt8 ioFlAttrib;
    SInt8 ioACUser;
    DInfo ioDrUsrWds;
    int32_t ioDrDirID;
    uint16_t ioDrNmFls;
    int16_t filler3[9];
    uint32_t ioDrCrDat;
    uint32_t ioDrMdDat;
    uint32_t ioDrBkDat;
    DXInfo ioDrFndrInfo;
    int32_t ioDrParID;
};

union CInfoPBRec {
    HFileInfo hFileInfo;
    DirInfo dirInfo;
};
using CInfoPBPtr = CInfoPBRec*;

// Working directories and the default directory.
struct WDPBRec {
    TESSARO_PB_HEADER;
    int16_t filler1;
    int16_t ioWDIndex;
    int32_t ioWDProcID;
    int16_t ioWDVRefNum;
    int16_t filler2[7];
    int32_t ioWDDirID;
};
using WDPBPtr = WDPBRec*;

#undef TESSARO_PB_HEADER

// Parameter-block calls. The name is taken in the folder (ioVRefNum, 0) for the plain calls
// and (ioVRefNum, ioDirID) for the H calls.
OSErr PBOpen(ParmBlkPtr pb, Boolean async = false);
OSErr PBHOpen(HParmBlkPtr pb, Boolean async = false);
OSErr PBRead(ParmBlkPtr pb, Boolean async = false);
OSErr PBWrite(ParmBlkPtr pb, Boolean async = false);
OSErr PBClose(ParmBlkPtr pb, Boolean async = false);
OSErr PBCreate(ParmBlkPtr pb, Boolean async = false);
OSErr PBHCreate(HParmBlkPtr pb, Boolean async = false);
OSErr PBDelete(ParmBlkPtr pb, Boolean async = false);
OSErr PBHDelete(HParmBlkPtr pb, Boolean async = false);
OSErr PBGetEOF(ParmBlkPtr pb, Boolean async = false);
OSErr PBSetEOF(ParmBlkPtr pb, Boolean async = false);
OSErr PBGetFPos(ParmBlkPtr pb, Boolean async = false);
OSErr PBSetFPos(ParmBlkPtr pb, Boolean async = false);
OSErr PBGetFInfo(ParmBlkPtr pb, Boolean async = false);
OSErr PBHGetFInfo(HParmBlkPtr pb, Boolean async = false);
OSErr PBSetFInfo(ParmBlkPtr pb, Boolean async = false);
OSErr PBHSetFInfo(HParmBlkPtr pb, Boolean async = false);
OSErr PBGetVInfo(ParmBlkPtr pb, Boolean async = false);
OSErr PBFlushVol(ParmBlkPtr pb, Boolean async = false);
// Puts the open file's data (ioRefNum) on disk before it returns.
OSErr PBFlushFile(ParmBlkPtr pb, Boolean async = false);
OSErr PBGetCatInfo(CInfoPBPtr pb, Boolean async = false);
OSErr PBHGetVol(WDPBPtr pb, Boolean async = false);
OSErr PBHSetVol(WDPBPtr pb, Boolean async = false);
OSErr PBOpenWD(WDPBPtr pb, Boolean async = false);
OSErr PBCloseWD(WDPBPtr pb, Boolean async = false);
OSErr PBGetWDInfo(WDPBPtr pb, Boolean async = false);

// High-level calls.
OSErr FSOpen(ConstStr255Param fileName, int16_t vRefNum, int16_t* refNum);
OSErr FSRead(int16_t refNum, int32_t* count, void* buffPtr);
OSErr FSWrite(int16_t refNum, int32_t* count, const void* buffPtr);
OSErr FSClose(int16_t refNum);
OSErr GetEOF(int16_t refNum, int32_t* logEOF);
OSErr SetEOF(int16_t refNum, int32_t logEOF);
// The layer's own forms with 64-bit positions, for files past 2 GB (the tile scratch file).
// They leave the file's mark where the transfer ended, like the block calls.
OSErr FSReadAt(int16_t refNum, int64_t offset, int32_t* count, void* buffer);
OSErr FSWriteAt(int16_t refNum, int64_t offset, int32_t* count, const void* buffer);
OSErr GetEOF64(int16_t refNum, int64_t* length);
OSErr SetEOF64(int16_t refNum, int64_t length);
// A read-only view of the first `length` bytes of an open file (at most its length now),
// showing what later writes through the reference number put there; null when it cannot be
// made. The caller gives it back with FSUnmapFile before the file closes.
const uint8_t* FSMapFile(int16_t refNum, int64_t length);
void FSUnmapFile(const uint8_t* view, int64_t length);
OSErr SetFPos(int16_t refNum, int16_t posMode, int32_t posOff);
OSErr GetFPos(int16_t refNum, int32_t* filePos);
OSErr Create(ConstStr255Param fileName, int16_t vRefNum, OSType creator, OSType fileType);
OSErr FSDelete(ConstStr255Param fileName, int16_t vRefNum);
// Gives a closed or open file a new leaf name in its folder; dupFNErr when that name is taken.
OSErr Rename(ConstStr255Param oldName, int16_t vRefNum, ConstStr255Param newName);
// Rename that replaces a file of the new name in one step (the file info moves with it).
OSErr RenameOver(ConstStr255Param oldName, int16_t vRefNum, ConstStr255Param newName);
OSErr GetFInfo(ConstStr255Param fileName, int16_t vRefNum, FInfo* fndrInfo);
OSErr SetFInfo(ConstStr255Param fileName, int16_t vRefNum, const FInfo* fndrInfo);
// The default directory: GetVol answers a volume reference when it is a volume's root, else a
// working-directory reference for it; SetVol takes a volume name (when not empty) or either.
OSErr GetVol(StringPtr volName, int16_t* vRefNum);
OSErr SetVol(ConstStr255Param volName, int16_t vRefNum);
OSErr HGetVol(StringPtr volName, int16_t* vRefNum, int32_t* dirID);
OSErr HSetVol(ConstStr255Param volName, int16_t vRefNum, int32_t dirID);
OSErr FlushVol(ConstStr255Param volName, int16_t vRefNum);
OSErr OpenWD(int16_t vRefNum, int32_t dirID, int32_t procID, int16_t* wdRefNum);
OSErr CloseWD(int16_t wdRefNum);
OSErr GetWDInfo(int16_t wdRefNum, int16_t* vRefNum, int32_t* dirID, int32_t* procID);

// FSSpec calls. FSMakeFSSpec fills the spec with a concrete volume and directory id
// and answers fnfErr (spec filled) when the file does not exist.
OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, FSSpec* spec);
OSErr FSpOpenDF(const FSSpec* spec, SInt8 permission, int16_t* refNum);
OSErr FSpCreate(const FSSpec* spec, OSType creator, OSType fileType, int16_t scriptTag);
OSErr FSpDelete(const FSSpec* spec);
OSErr FSpGetFInfo(const FSSpec* spec, FInfo* fndrInfo);
OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* fndrInfo);

// The real path of an open file ("" when the reference is not open).
std::string open_file_path(int16_t refNum);

// Closes every open file and forgets the types set this session and the test settings.
void ResetFileManager();

// Test hooks.
namespace files_test {
// The next `count` writes (PBWrite) each put at most `bytes_before_failure` bytes and then
// fail with dskFulErr.
void fail_next_writes(int count, int32_t bytes_before_failure = 0);
// A crash: the k-th write from now (k >= 1; 0 cancels) puts at most `torn_bytes` bytes (0: a
// failed write, more: a torn one) and fails with dskFulErr; every later write reports success
// and puts nothing, and length changes and deletes change nothing, until ResetFileManager.
void crash_at_write(int64_t k, int32_t torn_bytes = 0);
// One failed write: the k-th write from now (k >= 1; 0 cancels) puts at most `bytes` bytes and
// fails with dskFulErr; the writes after it go on as usual.
void fail_write_at(int64_t k, int32_t bytes = 0);
// The number of writes made since ResetFileManager. Every write to a file counts, the file
// calls' and each save of a resource file alike, and every hook here applies to both.
int64_t writes_made();
// The next `count` calls of PBSetEOF that grow a file fail with dskFulErr, changing nothing.
void fail_next_grows(int count);
// PBGetVInfo answers this many free bytes for the volume (negative: the real amount).
void set_volume_free_bytes(int16_t vRefNum, int64_t bytes);
// At most this many files open at once (0: the usual limit).
void set_open_file_limit(int limit);
}  // namespace files_test
