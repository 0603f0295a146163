#pragma once
// Window messages posted from other threads to the main window, delivered on the main thread
// by the event calls (WaitNextEvent, GetNextEvent, EventAvail) before they look at the queue.
// The queue is bounded: a message already waiting with the same number is not posted twice.
#include <cstdint>

using app_message_handler = long (*)(uint32_t message, uintptr_t wparam, intptr_t lparam);

// Any thread.
void post_app_message(uint32_t message, uintptr_t wparam, intptr_t lparam);
// Main thread: the handler that receives every delivered message.
void set_app_message_handler(app_message_handler handler);
// Main thread: hands the waiting messages to the handler; the count delivered.
int deliver_app_messages();
