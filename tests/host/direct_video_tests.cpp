/*
 * Boots an emulated PC and checks two things: how init_direct_video picks the video segment and
 * the direct flag from the BIOS mode, and how screen regions move between video memory and a
 * caller's buffer. The table-driven suite compares the recorded interrupt and port calls with
 * expected text, while the plain suite compares bytes of video memory. Both work on the globals
 * video_segment and video_direct, so each fixture boots first, then resets that state, and resets
 * it again afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/direct_video.h"
#include "platform/pc/call_log.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory.h"
#include "platform/pc/video.h"
#include "tests/support/pc_call_log_text.h"

namespace {

using pc_test::call_log_text;
using pc_test::interrupt_line;
using pc_test::port_in_line;
using pc_test::port_out_line;

// AH picks the BIOS service: 0Fh reads the mode, 00h sets the mode in AL, 05h selects the page in
// AL. Strings in one file are initialised from top to bottom, so these must stay above the ones
// built from them.
const std::string get_mode = interrupt_line(0x10, 0x0F00);
const std::string set_mode3 = interrupt_line(0x10, 0x0003);
const std::string select_page0 = interrupt_line(0x10, 0x0500);

// The retrace shows on every fourth status read of a freshly booted machine.
const std::string retrace_bracket_open = port_in_line(0x3DA, 0x00) + port_in_line(0x3DA, 0x00) +
                                         port_in_line(0x3DA, 0x00) + port_in_line(0x3DA, 0x09) +
                                         port_out_line(0x3D8, 0x25);

struct VideoCase {
    const char* name;
    uint8_t start_mode;
    // False makes the emulated BIOS keep its mode when asked for mode 3.
    bool mode3_settable;
    std::string init_log;
    uint16_t segment;
    // With 1 a copy touches no ports; with 0 it waits for the retrace and brackets the copy with
    // writes to 3D8h.
    uint16_t direct;
    uint8_t final_mode;
    std::string transfer_log; // of one save or restore
};

std::ostream& operator<<(std::ostream& out, const VideoCase& c) {
    return out << c.name;
}

class DirectVideoCase : public testing::TestWithParam<VideoCase> {
  protected:
    void SetUp() override {
        pc::PcConfig config;
        config.start_video_mode = GetParam().start_mode;
        config.mode3_settable = GetParam().mode3_settable;
        pc::boot(config);
        reset_direct_video();
    }
    void TearDown() override { reset_direct_video(); }
};

TEST_P(DirectVideoCase, ChoosesSegmentAndBracketByStartMode) {
    const VideoCase& c = GetParam();
    // Logging starts after the boot, so init_log has to list just the calls of init_direct_video.
    pc::call_log_enable(true);
    init_direct_video();
    EXPECT_EQ(call_log_text(), c.init_log);
    EXPECT_EQ(video_segment, c.segment);
    EXPECT_EQ(video_direct, c.direct);
    EXPECT_EQ(pc::video_mode(), c.final_mode);
    EXPECT_EQ(pc::active_page(), 0);

    // Two cells of a character and an attribute byte each. One bracketed save makes four status
    // reads, a whole retrace cycle, so the restore starts at the same phase and must give the same
    // log.
    uint8_t cells[4] = {};
    pc::call_log_clear();
    save_screen_region(1, 1, 1, 2, cells);
    EXPECT_EQ(call_log_text(), c.transfer_log);
    pc::call_log_clear();
    restore_screen_region(1, 1, 1, 2, cells);
    EXPECT_EQ(call_log_text(), c.transfer_log);
}

// Modes 2, 3 and 7 are kept, so no mode set appears between the first query and the page select.
const std::string text_mode_init = get_mode + select_page0 + get_mode;

// Forty-column mode 1 is asked for, replaced by mode 3, and ends with segment B800h and direct 1.
// When mode 3 can't be set, 13h survives and direct becomes 0. The additional query at the end
// stands in just those rows whose final mode is neither 2 nor 3.
INSTANTIATE_TEST_SUITE_P(
    StartModes, DirectVideoCase,
    testing::Values(VideoCase{"mode2", 2, true, text_mode_init, 0xB800, 1, 2, ""},
                    VideoCase{"mode3", 3, true, text_mode_init, 0xB800, 1, 3, ""},
                    VideoCase{"mode7", 7, true, text_mode_init + get_mode, 0xB000, 1, 7, ""},
                    VideoCase{"graphics_13h", 0x13, true,
                              get_mode + set_mode3 + select_page0 + get_mode, 0xB800, 1, 3, ""},
                    VideoCase{"forty_columns", 1, true,
                              get_mode + set_mode3 + select_page0 + get_mode, 0xB800, 1, 3, ""},
                    VideoCase{"graphics_mode3_unsettable", 0x13, false,
                              get_mode + set_mode3 + select_page0 + get_mode + get_mode, 0xB800, 0,
                              0x13, retrace_bracket_open + port_out_line(0x3D8, 0x29)},
                    VideoCase{"cga_graphics_mode3_unsettable", 6, false,
                              get_mode + set_mode3 + select_page0 + get_mode + get_mode, 0xB800, 0,
                              6, retrace_bracket_open + port_out_line(0x3D8, 0x1E)}),
    [](const testing::TestParamInfo<VideoCase>& info) { return info.param.name; });

class DirectVideo : public testing::Test {
  protected:
    void SetUp() override {
        pc::boot();
        reset_direct_video();
    }
    void TearDown() override { reset_direct_video(); }
    static void fill_screen(uint16_t segment) {
        uint8_t* ram = pc::video_ram(segment);
        // 4000 bytes are 25 rows of 80 two-byte cells. The factor 7 is odd, so the pattern repeats
        // only after 256 bytes, and a copy that is off by one 160-byte row shows up as a mismatch.
        for (size_t i = 0; i < 4000; ++i) {
            ram[i] = static_cast<uint8_t>(i * 7 + 3);
        }
    }
};

TEST_F(DirectVideo, WholeScreenRoundTripKeepsEveryCellAndAttribute) {
    // Sets the flag by hand to run both copy paths. Without init_direct_video, the test relies on
    // the reset leaving the segment at B800h.
    for (uint16_t direct : {1, 0}) {
        video_direct = direct;
        fill_screen(0xB800);
        std::vector<uint8_t> before(pc::video_ram(0xB800), pc::video_ram(0xB800) + 4000);
        std::vector<uint8_t> buffer(25 * 80 * 2, 0);
        save_screen_region(1, 1, 25, 80, buffer.data());
        EXPECT_EQ(buffer, before);
        // Wiped so that the comparison below can't pass on bytes that were there before the
        // restore.
        std::memset(pc::video_ram(0xB800), 0, 4000);
        restore_screen_region(1, 1, 25, 80, buffer.data());
        EXPECT_EQ(0, std::memcmp(pc::video_ram(0xB800), before.data(), before.size()));
        EXPECT_EQ(pc::video_ram(0xB800)[4000], ' '); // nothing past row 25
    }
}

TEST_F(DirectVideo, OneCellRegionCopiesTwoBytes) {
    fill_screen(0xB800);
    // Rows and columns count from 1: (5-1)*160 + (7-1)*2 = 652, the same as 800 + 14 - 162.
    const size_t offset = 5 * 160 + 7 * 2 - 162; // row 5, column 7
    uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    save_screen_region(5, 7, 5, 7, buffer);
    EXPECT_EQ(buffer[0], pc::video_ram(0xB800)[offset]);
    EXPECT_EQ(buffer[1], pc::video_ram(0xB800)[offset + 1]);
    EXPECT_EQ(buffer[2], 0xEE);
    std::vector<uint8_t> before(pc::video_ram(0xB800), pc::video_ram(0xB800) + 4000);
    const uint8_t cell[2] = {'Q', 0x4F};
    restore_screen_region(5, 7, 5, 7, cell);
    std::vector<uint8_t> after(pc::video_ram(0xB800), pc::video_ram(0xB800) + 4000);
    // Patching the snapshot and comparing all 4000 bytes also proves that no neighbouring cell
    // changed.
    before[offset] = 'Q';
    before[offset + 1] = 0x4F;
    EXPECT_EQ(after, before);
}

TEST_F(DirectVideo, RegionRowsAreLaidOutWithoutGaps) {
    fill_screen(0xB800);
    uint8_t buffer[2 * 3 * 2] = {};
    save_screen_region(2, 79, 3, 80, buffer); // two rows of two cells
    const uint8_t* ram = pc::video_ram(0xB800);
    // Column 79 starts at byte 78*2 = 156 of its row. The second row follows at buffer byte 4,
    // since the buffer's stride is the region's width and not 160.
    EXPECT_EQ(0, std::memcmp(buffer, ram + 160 + 156, 4));
    EXPECT_EQ(0, std::memcmp(buffer + 4, ram + 320 + 156, 4));
}

TEST_F(DirectVideo, MonochromeSegmentIsUsedInModeSeven) {
    pc::PcConfig config;
    config.start_video_mode = 7;
    pc::boot(config);
    init_direct_video();
    fill_screen(0xB000);
    // With the colour segment zeroed, reading from the wrong one gives 0 and 0 instead of the
    // pattern's 3 and 10.
    std::memset(pc::video_ram(0xB800), 0, 4000);
    uint8_t buffer[2] = {};
    save_screen_region(1, 1, 1, 1, buffer);
    EXPECT_EQ(buffer[0], pc::video_ram(0xB000)[0]);
    EXPECT_EQ(buffer[1], pc::video_ram(0xB000)[1]);
}

} // namespace
