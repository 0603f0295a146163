#pragma once
// Scanners and cameras as sources of new pictures, through the platform's scanner layer over
// SANE: the search that start-up begins, the source the user chose (kept in the preferences
// file as 'SCNR' 0, the device's name), File > Select Source, and the scanner source pop-up
// (21) of the palettes, whose menu lists the devices found.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/scanner/scanner.h"

constexpr int16_t scanner_source_menu_id = 4710;  // the pop-up's menu: one item a device
constexpr int16_t scanner_source_popup = 21;
constexpr int16_t scanner_strings = 4710;  // the messages of Select Source and Acquire

// Start-up: begins looking for SANE and its devices (on a thread of its own).
void init_twain();
// Whether Acquire and Select Source can be used: the search has ended and found a device.
bool twain_available();
// File > Select Source: the devices asked for again and listed in a dialog; the one chosen
// is kept and shown in the pop-up.
void twain_select_source();
// The pop-up's change procedure: the device of its chosen item becomes the source.
void scanner_source_changed();

// The device a scan uses: the chosen one while it is found, else the first found; empty when
// none is.
std::string current_scanner_source();
// The chosen device's name as the preferences keep it ("" when none); storing it.
std::string chosen_scanner_name();
bool store_chosen_scanner_name(const std::string& name);
// A device as the dialog and the pop-up name it: vendor, model and type, then its name in
// brackets ("Noname frontend-tester virtual device (test:0)").
std::string scanner_label(const scanner::device& d);

// A status in words to go inside a message: SANE's text, its first letter made small unless
// it starts a capitalised word ("Error during device I/O" becomes "error during device I/O").
std::string scanner_status_words(scanner::status s);

// Entry n of the scanner messages with ^0, ^1, ... replaced by `values`.
std::string scanner_message(int16_t n, const std::vector<std::string>& values = {});

// Quit and tests: SANE unloaded and the pop-up's menu taken away; the next init_twain
// searches again.
void shutdown_twain();
