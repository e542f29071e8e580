#pragma once

#include <cstddef>
#include <vector>

namespace kit::testing {

// A random source that gives a fixed list of values over and over, so that a
// test knows which value each step of a pass takes.
class ScriptedRandom {
public:
    explicit ScriptedRandom(std::vector<float> values) : values_(std::move(values)) {}
    float nextRandom() { return values_[taken_++ % values_.size()]; }
    size_t taken() const { return taken_; }

private:
    std::vector<float> values_;
    size_t taken_ = 0;
};

}  // namespace kit::testing
