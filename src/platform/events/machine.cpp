/*
 * Answers the program's questions about the machine with fixed values, so nothing here probes the
 * host or keeps state. Gestalt and SysEnvirons agree on system version and processor;
 * NGetTrapAddress makes up addresses by arithmetic, good for comparing but not for calling.
 */
#include "platform/events/machine.h"

namespace {
constexpr uint16_t kUnimplementedTrap = 0x9F;
constexpr UniversalProcPtr kUnimplementedAddress = 0x00010000;
}  // namespace

OSErr Gestalt(OSType selector, int32_t* response) {
    int32_t answer;
    switch (selector) {
    case four_cc("sysv"): answer = 0x0760; break;
    case four_cc("proc"): answer = 5; break;      // the fastest processor the table names
    case four_cc("fpu "): answer = 3; break;      // built in
    case four_cc("qd  "): answer = 0x0230; break;  // 32-bit colour QuickDraw
    case four_cc("sysa"): answer = 2; break;
    default: return gestaltUndefSelectorErr;
    }
    if (response) *response = answer;
    return noErr;
}

OSErr SysEnvirons(int16_t versionRequested, SysEnvRec* w) {
    if (!w) return paramErr;
    if (versionRequested < 1) return envBadVers;
    w->environsVersion = 2;
    w->machineType = 19;
    w->systemVersion = 0x0760;
    w->processor = 5;
    w->hasFPU = true;
    w->hasColorQD = true;
    w->keyBoardType = 2;
    w->atDrvrVersNum = 0;
    w->sysVRefNum = -1;
    return noErr;
}

UniversalProcPtr NGetTrapAddress(uint16_t trapNum, int16_t tTyp) {
    uint16_t trap = uint16_t(trapNum & 0x3FF);
    if (trap == kUnimplementedTrap && tTyp == 1) return kUnimplementedAddress;
    // The added 1 keeps trap 0 off the unimplemented address: trap 0x9F of type 0 gives 0x100A0,
    // of type 1 0x10000.
    return kUnimplementedAddress + (UniversalProcPtr(tTyp & 1) << 12) + trapNum + 1;
}
