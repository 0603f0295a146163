#pragma once
// The machine queries, answered as a capable machine: a 32-bit colour QuickDraw, a floating-point
// unit, every trap implemented.
#include "platform/core/types.h"

enum : OSErr { gestaltUndefSelectorErr = -5551, envNotPresent = -5500, envBadVers = -5501 };

OSErr Gestalt(OSType selector, int32_t* response);

struct SysEnvRec {
    int16_t environsVersion;
    int16_t machineType;
    int16_t systemVersion;
    int16_t processor;
    Boolean hasFPU;
    Boolean hasColorQD;
    int16_t keyBoardType;
    int16_t atDrvrVersNum;
    int16_t sysVRefNum;
};
OSErr SysEnvirons(int16_t versionRequested, SysEnvRec* theWorld);

// A trap's address: the unimplemented trap (0x9F) has its own, every other trap another.
using UniversalProcPtr = uintptr_t;
UniversalProcPtr NGetTrapAddress(uint16_t trapNum, int16_t tTyp);
