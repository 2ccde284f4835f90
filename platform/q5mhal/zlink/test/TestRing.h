// A ring of the caller's own memory for the ring-helper tests: data area,
// then the control area.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Zlink.h"

struct Ring {
  explicit Ring(unsigned size) : block(size + CIRCULAR_CTRL_BYTES + 64), size(size) {
    ctrl = block.data() + ((size + 63) & ~63u);
    EXPECT_EQ(0, circular_init(ctrl, size));
    circular_rec rec{block.data(), 0, nullptr, 0};
    EXPECT_EQ(0, circular_putbuf_init(ctrl, &rec));
    EXPECT_EQ(0, circular_getbuf_init(ctrl, &rec));
  }
  std::vector<unsigned char> block;
  unsigned char* ctrl;
  unsigned size;
};
