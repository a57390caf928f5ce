// Seeds of a fuzz target: each target defines FuzzSeeds() with a few valid inputs built by tools/.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<std::vector<uint8_t>> FuzzSeeds();

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
