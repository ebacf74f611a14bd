// A folder tree of real files in a fresh temporary folder, removed with everything in it when
// the FileTree goes. Tests build exactly the files their case needs.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vemra::test {

class FileTree {
public:
  FileTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vemra-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~FileTree() {
    // Folders made unreadable by a test must be opened up again before they can be removed.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(
             root_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec))
        ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(root_.c_str(), 0755);
    std::filesystem::remove_all(root_, ec);
  }
  FileTree(const FileTree&) = delete;
  FileTree& operator=(const FileTree&) = delete;

  const std::string& root() const { return root_; }
  // The full path of `relative` ("a/b.pdf") inside the tree.
  std::string path(std::string_view relative) const { return root_ + "/" + std::string(relative); }

  // Writes a file (making its folders), returning its full path.
  std::string write(std::string_view relative, std::string_view content) const {
    std::string full = path(relative);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
      throw std::runtime_error("cannot write " + full);
    return full;
  }
  std::string mkdir(std::string_view relative) const {
    std::string full = path(relative);
    std::filesystem::create_directories(full);
    return full;
  }
  std::string symlink(std::string_view target, std::string_view relative) const {
    std::string full = path(relative);
    std::filesystem::create_symlink(std::string(target), full);
    return full;
  }
  // Sets the modification (and access) time of a file to whole seconds since 1970.
  void set_modified(std::string_view relative, std::int64_t seconds, long nanoseconds = 0) const {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = nanoseconds;
    times[1] = times[0];
    std::string full = path(relative);
    if (::utimensat(AT_FDCWD, full.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
      throw std::runtime_error("cannot set the time of " + full);
  }
  void chmod(std::string_view relative, mode_t mode) const {
    std::string full = path(relative);
    if (::chmod(full.c_str(), mode) != 0)
      throw std::runtime_error("cannot chmod " + full);
  }
  void remove(std::string_view relative) const { std::filesystem::remove_all(path(relative)); }

private:
  std::string root_;
};

} // namespace vemra::test
