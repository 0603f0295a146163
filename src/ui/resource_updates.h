#pragma once
// Putting a resource file's changes on disk, and telling the user once when the disk refuses
// them. A resource file is saved whole (a new file renamed over the old), so one update
// carries a change entirely or not at all; a change of several steps, each of which would
// update the file, holds the file's updates until its last step and then makes one update.
#include <cstdint>

// Updates the file; false, after one alert that names it, when it could not be written. The
// file on disk then keeps what it held, and the changes stay in memory for its next update.
// False without an alert for a file that is not open.
bool update_resource_file(int16_t file);

// Holds the file's updates from here to commit(); the end of the scope commits.
class resource_change {
public:
    explicit resource_change(int16_t file);
    ~resource_change();
    resource_change(const resource_change&) = delete;
    resource_change& operator=(const resource_change&) = delete;
    // Releases the hold and updates the file once: update_resource_file's answer.
    bool commit();

private:
    int16_t file_;
    bool held_;
};
