#pragma once
// File > Acquire: a new picture from the current scanner or camera source. The options the
// program sets (resolution, colour or grey, the area) are asked in its own small dialog and
// kept in the capability containers of a scan request; the scan then fills a new picture row
// by row, with the progress indicator and Command-period to cancel. Grey and line-art scans
// make grey pictures; three-pass scans (red, green and blue frames in turn) and scans whose
// height the source learns only at their end (hand scanners, cameras) are read too. A
// cancelled or failed scan leaves no picture; a failure is told in an alert, with the source's
// status in words.
#include <cstdint>
#include <string>

#include "plugin/scan_request.h"

struct picture;

// File > Acquire.
void twain_acquire();

// How a scan's picture is made, and given up when the scan does not complete.
struct picture_maker {
    picture* (*make)(int16_t width, int16_t height, double resolution) = nullptr;  // null: told why
    void (*discard)(picture* p) = nullptr;
};
// A new untitled picture in a document window; given up, its window is closed unsaved.
picture_maker document_maker();

// Hands the request to the open source and scans into a new picture: true with it in *made;
// false when cancelled or failed, with no picture left and, unless cancelled, the user told.
bool acquire_twain_image(scanner::session* source, const scan_request& request, const picture_maker& maker,
                         picture** made);

// The Acquire dialog for `source_label`: the request's settings within what the source offers.
// True when confirmed, with the request made again from the fields.
bool scan_settings_dialog(const std::string& source_label, const scanner::device_options& offered,
                          scan_request* request);

// The settings the dialog first offers: the last confirmed for this source in this session,
// else the source's own (a resolution it reports outside its range becomes the allowed one
// nearest 75 dpi).
scan_choice initial_scan_choice(const std::string& source, const scanner::device_options& offered);
// Forgets the session's last settings (tests).
void reset_scan_choices();
