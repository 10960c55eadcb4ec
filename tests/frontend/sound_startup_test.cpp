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
    VoiceMixer mixer;
    test::SilentDevice device;
    test::TestMachine machine{&mixer, &device};
    test::TempDir dir;

    SoundRig() { machine->programDir = dir.path(); }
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
    ASSERT_TRUE(startSound(*rig.machine));
    EXPECT_TRUE(rig.device.open);
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(rig.mixer.voiceFrames(v), 25u) << v;
    EXPECT_EQ(rig.mixer.voiceFrames(4), 2205u);
    EXPECT_EQ(rig.mixer.voiceFrames(7), 2205u);
    EXPECT_GT(rig.mixer.voiceFrames(5), 1000u);
    EXPECT_GT(rig.mixer.voiceFrames(6), 1000u);
    EXPECT_TRUE(rig.machine->beeper.hasBuffer());
    EXPECT_TRUE(rig.machine->psg.hasBuffers());
}

TEST(HostAudio, MissingEffectFileSilencesOnlyThatEffect) {
    SoundRig rig;
    rig.copyResource(kSeekSoundFileName);
    ASSERT_TRUE(startSound(*rig.machine));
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
    rig.machine->readOnlyDirs = {beside.path(), installed.path()};
    for (const char* name : {kSeekSoundFileName, kReadWriteSoundFileName})
        std::filesystem::copy_file(kResourceDir + name, installed.file(name));
    ASSERT_TRUE(startSound(*rig.machine));
    EXPECT_TRUE(rig.mixer.voicePresent(5));
    EXPECT_TRUE(rig.mixer.voicePresent(6));
    releaseSound(*rig.machine);

    const struct {
        std::string damaged; // a damaged copy of the seek sound here
    } cases[] = {{rig.dir.path()}, {beside.path()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damaged);
        std::filesystem::remove(rig.dir.file(kSeekSoundFileName));
        std::filesystem::remove(beside.file(kSeekSoundFileName));
        test::writeFile(c.damaged + kSeekSoundFileName, std::vector<uint8_t>{'R', 'I', 'F', 'F'});
        std::string damagedFile;
        EXPECT_FALSE(startSound(*rig.machine, &damagedFile));
        EXPECT_EQ(damagedFile, c.damaged + kSeekSoundFileName);
        releaseSound(*rig.machine);
    }
}

TEST(HostAudio, DamagedEffectFileFailsTheWholeStartUp) {
    for (const char* damaged : {kSeekSoundFileName, kReadWriteSoundFileName}) {
        SoundRig rig;
        rig.copyResource(kSeekSoundFileName);
        rig.copyResource(kReadWriteSoundFileName);
        std::filesystem::remove(rig.dir.file(damaged));
        rig.damage(damaged);
        EXPECT_FALSE(startSound(*rig.machine)) << damaged;
        releaseSound(*rig.machine);
        for (int v = 0; v < SoundVoices::kVoiceCount; ++v)
            EXPECT_FALSE(rig.mixer.voicePresent(v)) << v;
        EXPECT_FALSE(rig.device.open);
        EXPECT_FALSE(rig.machine->beeper.hasBuffer());
        EXPECT_FALSE(rig.machine->psg.hasBuffers());
    }
}

TEST(HostAudio, NoSoundStartsSilentlyAndTheGeneratorsStillChangeState) {
    SoundRig rig;
    rig.machine->settings.noSound = true;
    ASSERT_TRUE(startSound(*rig.machine));
    EXPECT_FALSE(rig.device.open);
    EXPECT_FALSE(rig.mixer.voicePresent(0));
    EXPECT_FALSE(rig.machine->beeper.hasBuffer());
    EXPECT_TRUE(rig.machine.ui.errors.empty());
    rig.machine->resetMachine();
    rig.machine->portWrite(0x53, 0x8F);
    rig.machine->portWrite(0x53, 0x3F);
    rig.machine->portWrite(0x53, 0x90);
    EXPECT_EQ(rig.machine->psg.state.channel[0].frequency, 123u);
    EXPECT_EQ(rig.machine->psg.state.attenuation[0], 0);
}

TEST(HostAudio, DeviceThatCannotOpenFailsTheStartUp) {
    SoundRig rig;
    rig.device.opens = false;
    EXPECT_FALSE(startSound(*rig.machine));
    test::TestMachine noVoices;
    EXPECT_FALSE(startSound(*noVoices));
}

TEST(HostAudio, NoiseTableComesFromTheGeneratorsFirstState) {
    SoundRig first, second;
    second.machine->random.next(); // any other state gives another table
    ASSERT_TRUE(startSound(*first.machine));
    ASSERT_TRUE(startSound(*second.machine));
    EXPECT_EQ(first.machine->psg.noiseTable()[0], 64 + (41 & 0x7F));
    EXPECT_NE(first.machine->psg.noiseTable()[0], second.machine->psg.noiseTable()[0]);
}

TEST(HostAudio, ResumeRestartsSoundingChannelsAndAnActiveBeeper) {
    SoundRig rig;
    rig.copyResource(kSeekSoundFileName);
    ASSERT_TRUE(startSound(*rig.machine));
    rig.machine->resetMachine();
    pauseVoices(*rig.machine);
    resumeVoices(*rig.machine); // after a reset every slot is 15: nothing starts
    for (int v = 0; v < SoundVoices::kVoiceCount; ++v)
        EXPECT_FALSE(rig.mixer.voicePlaying(v)) << v;

    rig.machine->portWrite(0x53, 0xB0); // channel 1 audible
    rig.mixer.playVoice(5);
    rig.machine->psg.state.beepActive = 0;
    pauseVoices(*rig.machine);
    for (int v = 0; v < SoundVoices::kVoiceCount; ++v)
        EXPECT_FALSE(rig.mixer.voicePlaying(v)) << v;
    rig.machine->portWrite(0x53, 0x90); // while paused the voice is set up but not started
    EXPECT_FALSE(rig.mixer.voicePlaying(0));
    EXPECT_EQ(voicesToResume(*rig.machine), 0x93);
    resumeVoices(*rig.machine);
    for (int v = 0; v < SoundVoices::kVoiceCount; ++v)
        EXPECT_EQ(rig.mixer.voicePlaying(v), v == 0 || v == 1 || v == 4 || v == 7) << v;
}

TEST(HostAudio, VolumesFollowTheSettings) {
    SoundRig rig;
    rig.copyResource(kSeekSoundFileName);
    rig.copyResource(kReadWriteSoundFileName);
    ASSERT_TRUE(startSound(*rig.machine));
    rig.machine->settings.beepVolume = 16;
    rig.machine->settings.fddVolume = 0;
    rig.machine->psg.applySoundVolumes();
    EXPECT_EQ(rig.mixer.voiceVolume(4), 0);
    EXPECT_EQ(rig.mixer.voiceVolume(7), 0);
    EXPECT_EQ(rig.mixer.voiceVolume(5), -2912);
    EXPECT_EQ(rig.mixer.voiceVolume(6), -2912);
}

} // namespace
} // namespace kivrel
