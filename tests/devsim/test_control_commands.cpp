/*
 * Exercises the simulated device's set-up block and control record by sending wire requests
 * through a client and reading back both the replies and the device's own state. The set-up test
 * builds requests for one shared device and moves a hand-driven clock past a restart to tell the
 * working block from the stored one. The control tests send records: one applies a single record
 * to a fresh device per case, the other sends a whole sequence to one device, where later checks
 * depend on what earlier records left behind.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "tests/devsim/SimExchange.h"

namespace vorix::devsim {
namespace {

using simtest::Client;
using simtest::ClockedDevice;
using simtest::TestConfig;

// Builds one of the three set-up requests. index is used for a byte read and block for a block
// write; the write case passes block straight to the builder, so its caller must supply a real
// one.
std::vector<uint8_t> SetupRequest(wire::SetupSub sub, uint8_t index = 0,
                                  const uint8_t* block = nullptr) {
    // Sized for a block write before the sub-command is looked at, because the builders fill a raw
    // pointer. No request built here may be longer than that; the resize at the end cuts the
    // buffer to the length the builder returned.
    std::vector<uint8_t> request(wire::kSetupWriteBlockRequestLength);
    size_t length = 0;
    switch (sub) {
        case wire::kSetupReadByte:
            length = wire::BuildSetupReadByteRequest(request.data(), index);
            break;
        case wire::kSetupReadBlock:
            length = wire::BuildSetupReadBlockRequest(request.data());
            break;
        case wire::kSetupWriteBlock:
            length = wire::BuildSetupWriteBlockRequest(request.data(), block);
            break;
    }
    request.resize(length);
    return request;
}

TEST(SimSetupBlock, ReadsWritesStoresAndRestoresTheStoredBlockAfterRestart) {
    SimDeviceConfig config = TestConfig();
    config.restartSilenceMs = 10;
    ClockedDevice clocked(config);
    Client client(clocked.device);

    const auto neutral = client.Payload(SetupRequest(wire::kSetupReadBlock));
    ASSERT_TRUE(neutral);
    ASSERT_EQ(neutral->size(), 64u);
    // Covers the first 16 of the 64 bytes: 2, 3 and 6 to 9 start at the middle value 128, the
    // others at 0.
    for (size_t i = 0; i < 16; ++i) {
        const bool centred = i == 2 || i == 3 || (i >= 6 && i <= 9);
        EXPECT_EQ(neutral->at(i), centred ? 128 : 0) << "byte " << i;
    }

    std::vector<uint8_t> saved(64);
    // Byte i holds 100 + i, up to 163 for the last, so a reply shows which index was read: byte 5
    // gives 105 and byte 11 gives 111.
    std::iota(saved.begin(), saved.end(), uint8_t{100});
    EXPECT_EQ(client.Payload(SetupRequest(wire::kSetupWriteBlock, 0, saved.data())),
              (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(client.Payload(SetupRequest(wire::kSetupReadBlock)), saved);
    EXPECT_EQ(client.Payload(SetupRequest(wire::kSetupReadByte, 5)),
              (std::vector<uint8_t>{105, 0}));
    // Reading byte 11 is how the computer makes the device store its block.
    EXPECT_EQ(client.Payload(SetupRequest(wire::kSetupReadByte, 11)),
              (std::vector<uint8_t>{111, 0}));

    // Replaces the working block without a read of byte 11 afterwards, so the stored block must
    // still be the one saved before.
    std::vector<uint8_t> unsaved(64, 7);
    ASSERT_TRUE(client.Payload(SetupRequest(wire::kSetupWriteBlock, 0, unsaved.data())));
    EXPECT_EQ(client.Payload(SetupRequest(wire::kSetupReadBlock)), unsaved);

    // An accepted restart sends no reply, hence ASSERT_FALSE. The clock then moves by the full 10
    // ms of silence, after which the working block is loaded from the stored one and the sevens
    // are gone.
    ASSERT_FALSE(client.System(wire::kRestart, firmware::kRestartApplicationGuard));
    clocked.nowMs += 10;
    EXPECT_EQ(client.Payload(SetupRequest(wire::kSetupReadBlock)), saved);
}

TEST(SimControl, SwitchesStateAndReportsItInTheReply) {
    struct Case {
        const char* what;
        ControlRecord record;
        uint8_t state;
        bool computerControl;
        // Defaults to false so that just the two capture rows need to name it.
        bool capturing = false;
    };
    const Case cases[] = {
        // Computer control alone leaves a stand-alone state as it is; field 18 switches it.
        {"computer control", {.networkMode = 1}, 9, true},
        {"computer control with a DMX area set-up",
         {.networkMode = 1, .dmxAuxSize = 516, .dmxOutputSize = 513, .shutter = 0x102},
         9,
         true},
        {"network mode", {.networkMode = 1, .targetState = 1}, 1, true},
        {"DMX", {.targetState = 2}, 2, false},
        // Capture reports the ILDA bridge transmitter state, which also restarts it.
        {"sampler", {.targetState = 13}, 8, false, true},
        {"capture restored", {.targetState = 8}, 8, false, true},
        {"follow the DIP switches", {.networkMode = 1, .targetState = 0xFFFF}, 6, true},
        {"close", {.networkMode = 0xFFFF, .dmxAuxSize = 0xFFFF, .shutter = 0x200}, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimDeviceConfig config = TestConfig();
        // Start state and DIP state differ on purpose: a reported 9 means the record left the
        // state alone, while 6 means the device went back to its DIP switches, as it does on close
        // without any targetState.
        config.state = 9;
        config.dipState = 6;
        SimDevice device(config);
        Client client(device);
        const auto reply = client.Control(c.record);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->size(), client.headerLength());  // bare header
        ReplyHeader header;
        ASSERT_TRUE(ParseReplyHeader(reply->data(), reply->size(), client.headerLength(), header));
        EXPECT_EQ(header.deviceState(), c.state);
        EXPECT_EQ(device.control().computerControl(), c.computerControl);
        EXPECT_EQ(device.control().capturing(), c.capturing);
        // The whole record must arrive unchanged, including fields that have no effect on the
        // state checked above.
        EXPECT_EQ(device.control().lastRecord(), c.record);
    }
}

// One device takes all ten records in order, so moving or removing a step changes what the later
// ones start from, as well as the final count.
TEST(SimControl, FollowsAnOperatorSession) {
    ClockedDevice clocked(TestConfig());
    Client client(clocked.device);
    const ControlState& control = clocked.device.control();
    // Comes to 0x20010040. The auxiliary area starts 520 further on, at 0x20010248, which leaves
    // room for the 513 of the output area before it.
    const uint32_t dmxOutput = 0x20000000 + 64 + 65536;

    // Opening: network mode, DMX areas, shutter on.
    ASSERT_TRUE(client.Control({.networkMode = 1,
                                .dmxAuxAddress = dmxOutput + 520,
                                .dmxOutputAddress = dmxOutput,
                                .dmxAuxSize = 516,
                                .dmxOutputSize = 513,
                                .field16 = 254,
                                .shutter = 0x102,
                                .field24 = 468}));
    EXPECT_TRUE(control.shutterOn());
    EXPECT_EQ(control.dmxOutputAddress(), dmxOutput);
    EXPECT_EQ(control.dmxAuxSize(), 516);
    EXPECT_FALSE(control.dmxInputActive());

    // The value 1 turns the shutter off after 0x102 turned it on; the closing record below uses
    // 0x200, which also reads as off.
    ASSERT_TRUE(client.Control({.shutter = 1}));
    EXPECT_FALSE(control.shutterOn());
    EXPECT_EQ(control.deviceState(), 1);  // a record without field 18 keeps the state

    ASSERT_TRUE(client.Control({.identify = 40}));
    EXPECT_EQ(control.identifyRequests(), 1u);
    EXPECT_TRUE(control.Identifying(clocked.nowMs));
    // The end of the period is exclusive: at exactly kIdentifyMs after the request the device no
    // longer identifies. The time is passed in, so the clock itself stays put.
    EXPECT_FALSE(control.Identifying(clocked.nowMs + ControlState::kIdentifyMs));

    ASSERT_TRUE(client.Control({.sampleMode = 2}));
    EXPECT_EQ(control.sampleMode(), SampleMode::Output);
    ASSERT_TRUE(client.Control({.sampleMode = 1}));
    EXPECT_EQ(control.sampleMode(), SampleMode::Monitoring);
    // Sampling ends with a record that sets fields 38, 40 and 42 and leaves sampleMode out.
    ASSERT_TRUE(client.Control({.field38 = 1, .field40 = 1, .field42 = 1}));
    EXPECT_EQ(control.sampleMode(), SampleMode::Off);

    ASSERT_TRUE(client.Control({.targetState = 2, .setupMode = 3}));
    EXPECT_TRUE(control.setupMode());
    // Set-up mode went on with 3 and goes off with 65, so a nonzero value alone does not mean on.
    ASSERT_TRUE(client.Control({.networkMode = 1, .targetState = 0xFFFF, .setupMode = 65}));
    EXPECT_FALSE(control.setupMode());

    ASSERT_TRUE(client.Control({.dmxAuxSize = 513, .dmxOutputSize = 513, .dmxInput = 14}));
    EXPECT_TRUE(control.dmxInputActive());
    EXPECT_EQ(control.dmxAuxSize(), 513);

    // Closing must undo computer control and the DMX input in one record, although neither
    // dmxInput nor targetState is given.
    ASSERT_TRUE(client.Control(
        {.networkMode = 0xFFFF, .dmxAuxSize = 0xFFFF, .dmxOutputSize = 0xFFFF, .shutter = 0x200}));
    EXPECT_FALSE(control.computerControl());
    EXPECT_FALSE(control.dmxInputActive());
    EXPECT_FALSE(control.shutterOn());
    EXPECT_EQ(control.records(), 10u);
}

}  // namespace
}  // namespace vorix::devsim
