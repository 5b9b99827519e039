#include "support/program/appended_lines.h"

#include <fstream>
#include <iterator>

namespace App::testing {

std::vector<std::string> AppendedLines::ReadNew() {
  std::vector<std::string> lines;
  std::ifstream in(path_, std::ios::binary);
  if (!in) return lines;
  in.seekg(static_cast<std::streamoff>(offset_));
  const std::string added{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  offset_ += added.size();
  partial_ += added;
  std::size_t start = 0;
  for (std::size_t end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n', start)) {
    lines.push_back(partial_.substr(start, end - start));
    start = end + 1;
  }
  partial_.erase(0, start);
  return lines;
}

}  // namespace App::testing
