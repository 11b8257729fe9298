/*
 * Writes a recording's show file as INI sections and derives the sample file names that go with
 * it. Streams and projectors get sections numbered from 1 in list order, and a projector names its
 * stream by that number, so the order of show.streams must match the sourceStream values.
 */
#include "sampler/SamplerShowFile.h"

#include <cstdio>
#include <fstream>

#include "platform/AsciiCase.h"
#include "platform/IniBatch.h"
#include "platform/IniFile.h"

namespace vorix::sampler {
namespace {

std::string Numbered(const char* format, int number) {
    char text[32];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

std::string Float(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

void WriteDevice(IniBatch& batch, const std::string& section, const ShowDeviceText& device) {
    batch.Set(section, "Device_ID", device.id);
    batch.Set(section, "Device_IP", device.ip);
    batch.Set(section, "Device_Friendly_Name", device.name);
}

}  // namespace

bool WriteSamplerShowFile(const std::string& path, const SamplerShow& show, bool isNew) {
    // Emptying the file first removes sections left by an earlier show of the same name, which the
    // update below would not touch. The stream closes at the end of this block, before the update
    // starts.
    if (isNew) {
        std::ofstream empty(path, std::ios::trunc);
        if (!empty) {
            return false;
        }
    }
    return IniFile(path).Update([&](IniBatch& batch) {
        batch.Set("Show", "Inifile_Version", "1");
        batch.Set("Show", "Audio_File", show.audioFile);
        batch.Set("Show", "Audio_Offset", std::to_string(show.audioOffsetMs));
        // For a show loaded before, the stream sections and their count stay as they are in the
        // file.
        if (isNew) {
            int s = 0;
            for (const ShowStream& stream : show.streams) {
                const std::string section = Numbered("Stream_%02d", ++s);
                batch.Set(section, "Laser_File", stream.laserFile);
                WriteDevice(batch, section, stream.device);
            }
            batch.Set("Show", "Number_of_Streams", std::to_string(s));
        }
        int p = 0;
        for (const ShowProjector& projector : show.projectors) {
            const std::string section = Numbered("Projector_%02d", ++p);
            batch.Set(section, "Source_Stream", Numbered("%02d", projector.sourceStream));
            WriteDevice(batch, section, projector.device);
            if (projector.withGeometry) {
                batch.Set(section, "geo_swap_xy", std::to_string(projector.swapXy));
                batch.Set(section, "geo_size_x", Float(projector.sizeX));
                batch.Set(section, "geo_size_y", Float(projector.sizeY));
            }
        }
        batch.Set("Show", "Number_of_Projectors", std::to_string(p));
    });
}

// Stream 2 of 3 for "Show.INI" gives "Show_02.lsd", and a single stream gives "Show.lsd". The size
// test keeps size() - 4 from wrapping around on names shorter than four characters.
std::string SampleFileName(const std::string& showFile, int k, int count) {
    std::string base = showFile;
    if (base.size() >= 4 && ToLowerAscii(base.substr(base.size() - 4)) == ".ini") {
        base.resize(base.size() - 4);
    }
    if (count > 1) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%02i", k);
        base += suffix;
    }
    return base + ".lsd";
}

}  // namespace vorix::sampler
