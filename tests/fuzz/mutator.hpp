#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

namespace hr::fuzz {

// Makes inputs from a corpus by changing them a little, repeatably from a seed: what a fuzzer
// does, aimed at the faults files and typed lines hold. Beside flipping, dropping, copying and
// splicing bytes it swaps numbers for the values ranges must refuse (0, negatives, 1e309,
// 2^31, 2^63, 400 digits), nests values hundreds deep, and puts in bytes that are not UTF-8.
// An entry that is JSON is half the time changed as JSON instead (a value swapped, a list entry
// copied or dropped, a key dropped, a name moved to where another was), so the result still
// parses and reaches the loader's checks beyond the parser.
class Mutator {
  public:
    explicit Mutator(std::uint64_t seed) : rng_(seed) {}

    // One to four changes to one entry of `corpus` (sometimes spliced with another).
    std::string next(const std::vector<std::string>& corpus);

  private:
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
    }
    void change(std::string& s, const std::vector<std::string>& corpus);
    // One change of a value somewhere in `doc`; numbers beyond what JSON values hold are left
    // as markers in `texts` for next() to write in after dumping.
    void change(nlohmann::json& doc, std::vector<std::string>& texts);
    // The [begin, end) of a number written in `s` at or after `from`; begin == end if none.
    std::pair<std::size_t, std::size_t> number_at(const std::string& s, std::size_t from) const;

    std::mt19937_64 rng_;
};

}  // namespace hr::fuzz
