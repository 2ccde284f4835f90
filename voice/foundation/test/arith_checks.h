// Helpers shared by the real and complex arithmetic tests: operand data with
// special values mixed in, and a check-order harness that calls any member
// through its pointer with chosen pointers, constant and length.
#pragma once
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "ipp_types.h"
#include "testkit.h"

namespace arithtest {

// Random values in [-4, 4) with every ninth or so element replaced by a value
// that tests the rules: signed zeros, infinities, NaN, subnormals, extremes.
inline std::vector<float> Operand(size_t n, uint32_t seed) {
  static const float kSpecial[] = {0.0f,
                                   -0.0f,
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::quiet_NaN(),
                                   1e-40f,
                                   -3e-39f,
                                   1e-20f,
                                   3e38f,
                                   -1.0f};
  auto v = testkit::RandomFloats(n, seed, -4.0f, 4.0f);
  const size_t k = sizeof(kSpecial) / sizeof(kSpecial[0]);
  for (size_t i = 0; i < n; ++i)
    if ((i * 7 + seed) % 9 == 0) v[i] = kSpecial[(i + seed) % k];
  return v;
}

// Elements of a length-len result that the block division computed (the rest
// is the exactly divided tail), for blocks of `block` elements.
inline bool InBlock(int n, int len, int block) { return n < len - len % block; }

// ---- calling a member with chosen arguments --------------------------------
// Pointer parameters take the next pointer of the list, constants take `val`
// (complex constants val + 0i), and the last parameter is the length.
template <class A>
A ArgFor(void* const* ptrs, int& slot, int len, float val, bool last) {
  if constexpr (std::is_pointer_v<A>) {
    return static_cast<A>(ptrs[slot++]);
  } else if constexpr (std::is_same_v<A, Ipp32fc>) {
    return Ipp32fc{val, 0.0f};
  } else if constexpr (std::is_same_v<A, int>) {
    return last ? len : static_cast<int>(val);
  } else {
    return static_cast<A>(val);
  }
}

template <class... A, size_t... I>
IppStatus CallWith(IppStatus (*fn)(A...), void* const* ptrs, int len, float val, std::index_sequence<I...>) {
  int slot = 0;
  // Braced initialisation evaluates left to right: pointers in parameter order.
  std::tuple<A...> args{ArgFor<A>(ptrs, slot, len, val, I + 1 == sizeof...(A))...};
  return std::apply(fn, args);
}

struct Member {
  std::string name;
  int pointers;
  std::function<IppStatus(void* const*, int, float)> call;
};

template <class... A>
Member M(const char* name, IppStatus (*fn)(A...)) {
  return {name, (0 + ... + (std::is_pointer_v<A> ? 1 : 0)),
          [fn](void* const* p, int len, float val) { return CallWith(fn, p, len, val, std::index_sequence_for<A...>()); }};
}

// Null pointers are reported before the length, the length before a zero
// constant, and a failing call writes nothing.
inline void ExpectCheckOrder(const Member& m) {
  SCOPED_TRACE(m.name);
  std::vector<testkit::Poisoned<double>> bufs;
  for (int i = 0; i < m.pointers; ++i) bufs.emplace_back(64);
  std::vector<void*> p;
  for (auto& b : bufs) p.push_back(b.data());
  for (float val : {0.0f, 2.0f}) {
    for (int k = 0; k < m.pointers; ++k) {
      std::vector<void*> q = p;
      q[k] = nullptr;
      EXPECT_EQ(m.call(q.data(), 0, val), ippStsNullPtrErr) << "pointer " << k;
      EXPECT_EQ(m.call(q.data(), 5, val), ippStsNullPtrErr) << "pointer " << k;
    }
    EXPECT_EQ(m.call(p.data(), 0, val), ippStsSizeErr);
    EXPECT_EQ(m.call(p.data(), -3, val), ippStsSizeErr);
  }
  for (auto& b : bufs) EXPECT_TRUE(b.Untouched());
}

}  // namespace arithtest
