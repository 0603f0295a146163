// The scratch file opens on the volume the preferences name, else in the cache folder.
#include <cstring>

#include "picture/tiles/scratch_file.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "tiles_fixture.h"

namespace {

using picture_scratch_volume = TilesTest;

TEST_F(picture_scratch_volume, the_named_volume_when_mounted_else_the_cache) {
    // Each step closes the file before it sets a name, so the open that follows has to choose the
    // volume again.
    close_scratch_file();
    // A mounted volume other than the cache folder's.
    Str63 name{};
    int16_t first = 0;
    for (int16_t i = 1; i < 20 && !first; ++i) {
        // A positive ioVolIndex walks the mounted volumes from 1 until an error ends the list.
        // Each call overwrites name, so it belongs to first once the loop stops.
        ParamBlockRec pb{};
        pb.volumeParam.ioNamePtr = name;
        pb.volumeParam.ioVolIndex = i;
        if (PBGetVInfo(&pb) != noErr) break;
        if (pb.volumeParam.ioVRefNum != kCacheVRefNum) first = pb.volumeParam.ioVRefNum;
    }
    ASSERT_NE(first, 0);
    ASSERT_GT(name[0], 0);
    // The name is a Pascal string, so shortening its length byte drops a trailing colon.
    if (name[name[0]] == ':') --name[0];

    ASSERT_TRUE(set_scratch_volume_name(name));
    ASSERT_TRUE(open_scratch_file());
    EXPECT_EQ(scratch_volume(), first);
    close_scratch_file();

    const unsigned char missing[] = "\x0cNo such disk";
    ASSERT_TRUE(set_scratch_volume_name(missing));
    ASSERT_TRUE(open_scratch_file());
    EXPECT_EQ(scratch_volume(), kCacheVRefNum);
    close_scratch_file();

    unsigned char too_long[40];
    too_long[0] = 32;
    std::memset(too_long + 1, 'v', 32);
    // A name of 32 characters is refused, so the missing disk's name still holds and the cache is
    // used again.
    EXPECT_FALSE(set_scratch_volume_name(too_long));
    ASSERT_TRUE(open_scratch_file());
    EXPECT_EQ(scratch_volume(), kCacheVRefNum);  // the name before stands
    close_scratch_file();
    set_scratch_volume_name(nullptr);
}

}  // namespace
