/*
 * Fills a vector with uniform white noise from a caller-owned Mersenne Twister, advancing its
 * state.
 */
#pragma once

#include <random>
#include <vector>

/** length samples drawn uniformly from [-1, 1). */
inline std::vector<float> noise (std::mt19937& rng, int length)
{
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> v ((size_t) length);
    /* Samples are drawn in index order, so a given seed always gives the same vector. */
    for (auto& s : v)
        s = u (rng);
    return v;
}
