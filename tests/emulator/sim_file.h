// The SIM a whole-emulator run starts with: the image written as the run's "sim_init.sd".
#pragma once

#include <filesystem>
#include <fstream>

#include "platform/servers/sim/sim_image.h"

namespace sim_file {

inline void write(const std::filesystem::path& dir, const SimImage& image) {
  std::ofstream(dir / "sim_init.sd", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

}  // namespace sim_file
