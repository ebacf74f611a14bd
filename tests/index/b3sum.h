// The test oracle for content hashes: Debian's b3sum, run on the same file.
#pragma once

#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vemra::test {

inline std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// What `command` prints; `what` names it in the exception when it cannot run or fails.
inline std::string output_of(const std::string& command, const std::string& what) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr)
    throw std::runtime_error("cannot run b3sum");
  std::string out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
    out += buffer;
  if (::pclose(pipe) != 0)
    throw std::runtime_error("b3sum failed " + what);
  return out;
}

// The 64-digit BLAKE3 digest of the file, as b3sum prints it.
inline std::string b3sum(const std::string& path) {
  std::string out = output_of("b3sum --no-names " + shell_quoted(path), "on " + path);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
    out.pop_back();
  return out;
}

// The digests of every file in `folder` and below, by path, from one run of b3sum.
inline std::map<std::string, std::string> b3sums(const std::string& folder) {
  std::istringstream lines(
      output_of("find " + shell_quoted(folder) + " -type f -exec b3sum {} +", "in " + folder));
  std::map<std::string, std::string> out;
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > 66)
      out[line.substr(66)] = line.substr(0, 64); // the digest, two spaces, the path
  }
  return out;
}

} // namespace vemra::test
