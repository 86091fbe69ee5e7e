// The name a parameterised test shows: its case's own name, with every
// character gtest does not take in a name turned into '_'.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace qu::test {

struct CaseName {
  template <class T>
  std::string operator()(const testing::TestParamInfo<T>& info) const {
    std::string n = info.param.name;
    for (char& c : n)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
  }
};

}  // namespace qu::test
