#pragma once
// A home folder of its own with the application's resources current and the byte-order hook
// installed: what the library tests of this program start from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/resource_byte_order.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/resources/resources.h"
#include "ui/alerts.h"
#include "support/temp_dir.h"

class library_folder_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        const char* env = std::getenv("TESSARO_RESOURCE_DIR");
        folder = env ? env : TESSARO_BUILD_DIR;
        SetProgramFolders(dir.file("home"), folder, dir.file("cache"));
        install_resource_byte_order_hook();
        alerts_reset();
        alert_log_clear();
        app = OpenResFileAtPath(folder + "/TESSARO4.RSR", fsRdPerm);
        ASSERT_GT(app, 0);
        UseResFile(app);
    }
    void TearDown() override {
        ResetResourceManager();
        ResetFileManager();
        ForgetProgramFolders();
    }
    test_support::TempDir dir;
    std::string folder;
    int16_t app = 0;
};
