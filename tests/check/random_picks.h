// The random choices the board generators make, from one seed, so that
// a board a test failed on can be made again.
#ifndef MIRZEL_TESTS_CHECK_RANDOM_PICKS_H_
#define MIRZEL_TESTS_CHECK_RANDOM_PICKS_H_

#include <initializer_list>
#include <random>

namespace mirzel::testing {

class RandomPicks {
 public:
  explicit RandomPicks(unsigned seed) : rng_(seed) {}

 protected:
  // From 0 up to 1.
  double uniform() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
  // True with probability `p`.
  bool chance(double p) { return uniform() < p; }
  template <typename T>
  T pick(std::initializer_list<T> choices) {
    return *(choices.begin() + rng_() % choices.size());
  }

  std::mt19937 rng_;
};

}  // namespace mirzel::testing

#endif  // MIRZEL_TESTS_CHECK_RANDOM_PICKS_H_
