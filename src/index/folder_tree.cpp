// The folder tree: one pass over the (folder, path) of every passing file
// builds a tree of own counts in memory; the totals are summed when the tree is
// written out.
#include "index/folder_tree.h"

#include <map>
#include <string_view>
#include <unordered_map>

#include "index/browse_statement.h"
#include "index/folders.h"
#include "platform/path_rules.h"

namespace vemra::index {
namespace {

// The working tree lives in one vector, so that neither building nor destroying
// it recurses.
struct Node {
  std::uint32_t own = 0;                       // files directly in this folder
  std::map<std::string, std::size_t> children; // name -> index; byte order is code point order
};

class Tree {
public:
  std::size_t add_root() {
    nodes_.emplace_back();
    return nodes_.size() - 1;
  }

  std::size_t child(std::size_t parent, const std::string& name) {
    auto it = nodes_[parent].children.find(name);
    if (it != nodes_[parent].children.end())
      return it->second;
    const std::size_t index = nodes_.size();
    nodes_.emplace_back();
    nodes_[parent].children.emplace(name, index);
    return index;
  }

  void count_file(std::size_t node) { ++nodes_[node].own; }

  // The output records of a root's subtree: its total and its children, depth
  // first without recursion.
  std::pair<std::uint32_t, std::vector<FolderNode>> write(std::size_t root,
                                                          const std::string& root_path) const;

private:
  std::vector<Node> nodes_;
};

// `parent` joined with `name` by this platform's rules: no separator is added
// after one.
std::string join_path(const std::string& parent, const std::string& name) {
  if (parent.empty())
    return name;
  if (platform::is_path_separator(parent.back()))
    return parent + name;
  return parent + platform::kPathSeparators.front() + name;
}

std::pair<std::uint32_t, std::vector<FolderNode>> Tree::write(std::size_t root,
                                                              const std::string& root_path) const {
  struct Frame {
    std::size_t node;
    std::map<std::string, std::size_t>::const_iterator next;
    FolderNode out;
  };
  std::vector<Frame> stack;
  stack.push_back({root, nodes_[root].children.begin(), FolderNode{"", root_path, 0, {}}});
  while (true) {
    Frame& top = stack.back();
    if (top.next != nodes_[top.node].children.end()) {
      const auto& [name, index] = *top.next;
      ++top.next;
      std::string path = join_path(top.out.path, name);
      stack.push_back({index, nodes_[index].children.begin(), FolderNode{name, path, 0, {}}});
      continue;
    }
    top.out.count += nodes_[top.node].own;
    if (stack.size() == 1)
      break;
    FolderNode done = std::move(top.out);
    stack.pop_back();
    stack.back().out.count += done.count;
    stack.back().out.children.push_back(std::move(done));
  }
  return {stack.back().out.count, std::move(stack.back().out.children)};
}

// The components of `parent` after the prefix `root`, or none when it does not
// start with them.
std::optional<std::vector<std::string>> components_below(const std::vector<std::string>& root,
                                                         std::vector<std::string> parent) {
  if (parent.size() < root.size())
    return std::nullopt;
  for (std::size_t i = 0; i < root.size(); ++i) {
    if (parent[i] != root[i])
      return std::nullopt;
  }
  parent.erase(parent.begin(), parent.begin() + static_cast<std::ptrdiff_t>(root.size()));
  return parent;
}

} // namespace

vemra::expected<std::vector<FolderRoot>, AppError> build_folder_tree(Library& library,
                                                                     const Query& query) {
  Query copy = query;
  copy.folder.reset();
  copy.subdir.reset();
  const WhereClause where = where_clause(copy, false, false);

  auto folders = all_folders(library);
  if (!folders)
    return vemra::unexpected(std::move(folders).error());

  struct RootInfo {
    std::size_t node;
    std::vector<std::string> components;
  };
  Tree tree;
  std::unordered_map<std::int64_t, RootInfo> roots;
  for (const Folder& folder : *folders) {
    roots.emplace(folder.id, RootInfo{tree.add_root(), platform::path_components(folder.path)});
  }

  std::vector<std::pair<std::int64_t, std::string>> rows;
  auto read = [&rows](const Statement& s) -> vemra::expected<void, AppError> {
    rows.emplace_back(s.column_int64(0), s.column_text(1));
    return {};
  };
  const std::string sql = "SELECT folder_id, path FROM files WHERE " + where.condition;
  if (auto ran = run_browse_statement(library, sql, where.params, read); !ran) {
    return vemra::unexpected(std::move(ran).error());
  }

  for (const auto& [folder_id, path] : rows) {
    auto root = roots.find(folder_id);
    if (root == roots.end())
      continue; // a folder added after the listing
    std::size_t node = root->second.node;
    std::vector<std::string> parent = platform::path_components(path);
    if (!parent.empty()) {
      parent.pop_back();
      if (auto below = components_below(root->second.components, std::move(parent))) {
        for (const std::string& name : *below)
          node = tree.child(node, name);
      }
    }
    tree.count_file(node);
  }

  std::vector<FolderRoot> out;
  out.reserve(folders->size());
  for (const Folder& folder : *folders) {
    auto [count, children] = tree.write(roots.at(folder.id).node, folder.path);
    out.push_back({folder.id, folder.path, count, std::move(children)});
  }
  return out;
}

} // namespace vemra::index
