// Output names of sequences: one printf-style integer field, %d or %0Nd (N from 1 to 12), that the tool fills in
// itself, so the name is never handed to a formatter.
#pragma once

#include <string>

namespace skarveltool {

class OutputName {
 public:
  // Throws a usage error naming --out for any '%' that is not the one field, or for a second field.
  static OutputName Parse(const std::string& name);

  bool hasField() const { return hasField_; }
  // The name with the field replaced by frame (the name itself when it has no field).
  std::string ForFrame(long frame) const;

 private:
  std::string prefix_;
  std::string suffix_;
  int width_ = 0;
  bool zeroPad_ = false;
  bool hasField_ = false;
};

}  // namespace skarveltool
