#pragma once

// The tally scripts' random draws, the same on every platform.

#include <random>

namespace corvanta::sim {

// A uniform draw in [0, 1) from the script's generator, the same on every platform.
inline double Uniform(std::mt19937_64& rng) { return double(rng() >> 11) * (1.0 / 9007199254740992.0); }

}  // namespace corvanta::sim
