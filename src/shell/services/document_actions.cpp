#include "shell/services/document_actions.h"

#include "shell/services/alerts.h"

namespace {
constexpr int16_t close_alert = 69;
constexpr int16_t close_button = 1;
}  // namespace

// Cancel keeps the document open: closing throws away every change made since it opened, and
// the program has nothing else to keep them.
bool confirm_close(picture*) { return stop_alert_centered(close_alert) == close_button; }
