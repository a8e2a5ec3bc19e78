#pragma once

#include <stdexcept>
#include <string>

namespace kvodither {

// A command line the tool cannot act on: an unknown option, a bad value, a
// missing operand. main reports it with exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command that was understood but could not be carried out: a file that is
// missing, not a picture it reads, or cannot be written. main reports it with
// exit status 1. The message starts with the file's name.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline Failure file_failure(const std::string& path,
                            const std::string& reason) {
  return Failure(path + ": " + reason);
}

}  // namespace kvodither
