// Tessaro: the entry point. The shell's start-up takes over from here.
#include "ui/alerts.h"
#include "shell/startup/entry.h"

int main(int argc, char** argv) {
    set_alert_dialogs(true);  // alerts and progress as dialogs (tests keep them off)
    return tessaro_main(argc, argv);
}
