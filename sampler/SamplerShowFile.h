#pragma once
// The sampler show file: which sample file each stream is, and which device plays which
// stream (with the show geometry of a projector that plays another device's stream).
#include <string>
#include <vector>

namespace vorix::sampler {

struct ShowDeviceText {
    std::string id;    // DeviceId text
    std::string ip;    // dotted decimal
    std::string name;  // "" when the device has none
};

struct ShowStream {
    std::string laserFile;  // absolute
    ShowDeviceText device;
};

struct ShowProjector {
    int sourceStream = 1;  // 1-based
    ShowDeviceText device;
    bool withGeometry = false;  // plays a stream of another device
    int swapXy = 0;
    double sizeX = 1.0;
    double sizeY = 1.0;
};

struct SamplerShow {
    std::string audioFile;
    int audioOffsetMs = 0;
    std::vector<ShowStream> streams;  // written only for a new show
    std::vector<ShowProjector> projectors;
};

// Writes the show file: a new one (emptied first, with its streams) or, for a show loaded
// before, the show keys and the projector sections. False when it cannot be written.
bool WriteSamplerShowFile(const std::string& path, const SamplerShow& show, bool isNew);

// The sample file of stream k (1-based) of count streams for the show file named showFile:
// its name without ".ini" (any case) plus ".lsd", or plus "_%02i.lsd" when count > 1.
std::string SampleFileName(const std::string& showFile, int k, int count);

}  // namespace vorix::sampler
