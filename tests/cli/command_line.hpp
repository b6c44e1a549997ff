// A command line for the option tests: "ruvo" and the words given, as getopt wants them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ruvo {

// getopt wants writable argument strings.
struct Args {
  explicit Args(std::vector<std::string> words) : words(std::move(words)) {
    this->words.insert(this->words.begin(), "ruvo");
    for (auto& w : this->words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(pointers.size()) - 1; }
  char** argv() { return pointers.data(); }
  std::vector<std::string> words;
  std::vector<char*> pointers;
};

}  // namespace ruvo
