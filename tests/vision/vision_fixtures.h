// Where the pictures made by make_fixtures.py are, and reading them back.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace mirl::test {

inline std::filesystem::path visionFixture(const std::string& name) {
  return std::filesystem::path(MIRL_VISION_FIXTURES) / name;
}

inline std::string readFixture(const std::string& name) {
  std::ifstream in(visionFixture(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace mirl::test
