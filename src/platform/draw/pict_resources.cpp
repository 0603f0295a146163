/*
 * Pictures are fetched by number, as resources of type PICT.
 */
#include "platform/draw/pict.h"
#include "platform/resources/resources.h"

PicHandle GetPicture(int16_t picID) { return GetResource(four_cc("PICT"), picID); }
