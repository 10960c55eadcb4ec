// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>

#include "frontend/sound_startup.h"
#include "sound/sound_test_support.h"
#include "sound/voice_mixer.h"
#include "sound/wav_reader.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

const std::string kResourceDir = KIVREL_SOUND_RESOURCE_DIR "/";

struct SoundRig {
    test::SilentDevice device;
    test::TestMachine machine;
    VoiceMixer& mixer = machine->mixer;
    test::TempDir dir;
    ProgramFiles files = ProgramFiles::inDirectory(dir.path());

    MachineCore* operator->() { return machine.core; }
    bool start(std::string* damagedFile = nullptr) {
        return startSound(*machine.machine, device, files, damagedFile);
    }
    void stop() { stopSound(*machine.machine, device); }
    void copyResource(const char* name) {
        std::filesystem::copy_file(kResourceDir + name, dir.file(name));
    }
    void damage(const char* name) {
        // A RIFF WAVE form whose format is not PCM.
        test::writeFile(dir.file(name),
                        std::vector<uint8_t>{'R', 'I', 'F', 'F', 40,   0,    0,   0,   'W',  'A',
                                             'V', 'E', 'f', 'm', 't',  ' ',  16,  0,   0,    0,
                                             2,   0,   1,   0,   0x22, 0x56, 0,   0,   0x22, 0x56,
                                             0,   0,   1,   0,   8,    0,    'd', 'a', 't',  'a',
                                             4,   0,   0,   0,   128,  128,  128, 128});
    }
};

TEST(HostAudio, ShippedDiskSoundsLoadIntoTheirVoices) {
    SoundRig rig;
    rig.copyResource(kSeekSoundFileName);
    rig.copyResource(kReadWriteSoundFileName);
    ASSERT_TRUE(rig.start());
    EXPECT_TRUE(rig.device.open);
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(rig.mixer.voiceFrames(v), 25u) << v;
    EXPECT_EQ(rig.mixer.voiceFrames(4), 2205u);
    EXPECT_EQ(rig.mixer.voiceFrames(7), 2205u);
    EXPECT_GT(rig.mixer.voiceFrames(5), 1000u);
    EXPECT_GT(rig.mixer.voiceFrames(6), 1000u);
    EXPECT_TRUE(rig->beeper.hasBuffer());
    EXPECT_TRUE(rig->psg.hasBuffers());
}

TEST(HostAudio, MissingEffectFileSilencesOnlyThatEffect) {
    SoundRig rig;
    rig.copyResource(kSeekSoundFileName);
    ASSERT_TRUE(rig.start());
    EXPECT_TRUE(rig.mixer.voicePresent(5));
    EXPECT_FALSE(rig.mixer.voicePresent(6));
    for (int v : {0, 1, 2, 3, 4, 7})
        EXPECT_TRUE(rig.mixer.voicePresent(v)) << v;
    EXPECT_TRUE(rig.mixer.playVoice(5));
    EXPECT_FALSE(rig.mixer.playVoice(6));
}

// An installed program writes to the user's data directory and reads the
// disk sounds from its own or the installed data directory: the first
// directory that has a sound gives it, and a damaged one found first is
// not passed over for a good one further on.
TEST(HostAudio, DiskSoundsComeFromTheFirstDirectoryThatHasThem) {
    SoundRig rig;
    test::TempDir beside, installed;
    rig.files.programDir = beside.path();
    rig.files.sharedDir = installed.path();
    for (const char* name : {kSeekSoundFileName, kReadWriteSoundFileName})
        std::filesystem::copy_file(kResourceDir + name, installed.file(name));
    ASSERT_TRUE(rig.start());
    EXPECT_TRUE(rig.mixer.voicePresent(5));
    EXPECT_TRUE(rig.mixer.voicePresent(6));
    rig.stop();

    const struct {
        std::string damaged; // a damaged copy of the seek sound here
    } cases[] = {{rig.dir.path()}, {beside.path()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damaged);
        std::filesystem::remove(rig.dir.file(kSeekSoundFileName));
        std::filesystem::remove(beside.file(kSeekSoundFileName));
        test::writeFile(c.damaged + kSeekSoundFileName, std::vector<uint8_t>{'R', 'I', 'F', 'F'});
        std::string damagedFile;
        EXPECT_FALSE(rig.start(&damagedFile));
        EXPECT_EQ(damagedFile, c.damaged + kSeekSoundFileName);
        rig.stop();
    }
}

TEST(HostAudio, DamagedEffectFileFailsTheWholeStartUp) {
    for (const char* damaged : {kSeekSoundFileName, kReadWriteSoundFileName}) {
        SoundRig rig;
        rig.copyResource(kSeekSoundFileName);
        rig.copyResource(kReadWriteSoundFileName);
        std::filesystem::remove(rig.dir.file(damaged));
        rig.damage(damaged);
        EXPECT_FALSE(rig.start()) << damaged;
        rig.stop();
        for (int v = 0; v < SoundVoices::kVoiceCount; ++v)
            EXPECT_FALSE(rig.mixer.voicePresent(v)) << v;
        EXPECT_FALSE(rig.device.open);
        EXPECT_FALSE(rig->beeper.hasBuffer());
        EXPECT_FALSE(rig->psg.hasBuffers());
    }
}

TEST(HostAudio, NoSoundStartsSilentlyAndTheGeneratorsStillChangeState) {
    SoundRig rig;
    MachineOptions options = rig.machine.machine->options();
    options.noSound = true;
    rig.machine.machine->setOptions(options);
    ASSERT_TRUE(rig.start());
    EXPECT_FALSE(rig.device.open);
    EXPECT_FALSE(rig.mixer.voicePresent(0));
    EXPECT_FALSE(rig->beeper.hasBuffer());
    rig->resetMachine();
    rig->portWrite(0x53, 0x8F);
    rig->portWrite(0x53, 0x3F);
    rig->portWrite(0x53, 0x90);
    EXPECT_EQ(rig->psg.state.channel[0].frequency, 123u);
    EXPECT_EQ(rig->psg.state.attenuation[0], 0);
}

TEST(HostAudio, DeviceThatCannotOpenFailsTheStartUp) {
    SoundRig rig;
    rig.device.opens = false;
    EXPECT_FALSE(rig.start());
    EXPECT_FALSE(rig.mixer.voicePresent(0));
}

// The sound is started once at power-on, before a reset has seeded the
// program's generator: the noise table comes from the generator's starting
// state, whatever the machine's own generator holds.
TEST(HostAudio, NoiseTableComesFromTheGeneratorsStartingState) {
    SoundRig first, second;
    second->random.next();
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    EXPECT_EQ(first->psg.noiseTable()[0], 64 + (41 & 0x7F));
    EXPECT_EQ(first->psg.noiseTable()[0], second->psg.noiseTable()[0]);
}

TEST(HostAudio, ResumeRestartsSoundingChannelsAndAnActiveBeeper) {
    SoundRig rig;
    rig.copyResource(kSeekSoundFileName);
    ASSERT_TRUE(rig.start());
    rig->resetMachine();
    rig.machine.machine->pauseSound(true);
    rig.machine.machine->pauseSound(false); // after a reset every slot is 15: nothing starts
    for (int v = 0; v < SoundVoices::kVoiceCount; ++v)
        EXPECT_FALSE(rig.mixer.voicePlaying(v)) << v;

    rig->portWrite(0x53, 0xB0); // channel 1 audible
    rig.mixer.playVoice(5);
    rig->psg.state.beepActive = 0;
    rig.machine.machine->pauseSound(true);
    for (int v = 0; v < SoundVoices::kVoiceCount; ++v)
        EXPECT_FALSE(rig.mixer.voicePlaying(v)) << v;
    rig->portWrite(0x53, 0x90); // while paused the voice is set up but not started
    EXPECT_FALSE(rig.mixer.voicePlaying(0));
    EXPECT_EQ(rig->voicesToResume(), 0x93);
    rig.machine.machine->pauseSound(false);
    for (int v = 0; v < SoundVoices::kVoiceCount; ++v)
        EXPECT_EQ(rig.mixer.voicePlaying(v), v == 0 || v == 1 || v == 4 || v == 7) << v;
}

TEST(HostAudio, VolumesFollowTheSettings) {
    SoundRig rig;
    rig.copyResource(kSeekSoundFileName);
    rig.copyResource(kReadWriteSoundFileName);
    ASSERT_TRUE(rig.start());
    MachineOptions options = rig.machine.machine->options();
    options.beepVolume = 16;
    options.fddVolume = 0;
    rig.machine.machine->setOptions(options);
    EXPECT_EQ(rig.mixer.voiceVolume(4), 0);
    EXPECT_EQ(rig.mixer.voiceVolume(7), 0);
    EXPECT_EQ(rig.mixer.voiceVolume(5), -2912);
    EXPECT_EQ(rig.mixer.voiceVolume(6), -2912);
}

// The effect files as the front-end reads them: a missing file only
// silences its effect, an empty one is damaged.
TEST(HostAudio, SoundFilesMissingEmptyAndLoaded) {
    test::TempDir dir;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(readSoundFile(dir.file("absent.wav"), bytes), SoundFileRead::Missing);
    test::writeFile(dir.file("empty.wav"), {});
    EXPECT_EQ(readSoundFile(dir.file("empty.wav"), bytes), SoundFileRead::Damaged);
    EXPECT_EQ(readSoundFile(dir.path(), bytes), SoundFileRead::Missing); // a directory
    EXPECT_EQ(readSoundFile(kResourceDir + kSeekSoundFileName, bytes), SoundFileRead::Loaded);
    WavSound sound;
    EXPECT_TRUE(parseWav(bytes, sound));
}

} // namespace
} // namespace kivrel
