// The folder tree: one pass over the (folder, path) of every passing file builds a tree of own
// counts in memory; the totals are summed when the tree is written out.
#include "index/folder_tree.h"

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include <sqlite3.h>

#include "index/browse_statement.h"
#include "index/folders.h"
#include "platform/path_rules.h"

namespace vemra::index {
namespace {

// The working tree lives in one vector, so that neither building nor destroying it recurses.
struct Node {
  std::uint32_t own = 0; // files directly in this folder
  // name -> index of the child; byte order of UTF-8 is code point order
  std::map<std::string, std::size_t, std::less<>> children;
};

class Tree {
public:
  std::size_t add_root() {
    nodes_.emplace_back();
    return nodes_.size() - 1;
  }

  std::size_t child(std::size_t parent, std::string_view name) {
    auto& children = nodes_[parent].children;
    if (auto it = children.find(name); it != children.end())
      return it->second;
    const std::size_t index = nodes_.size();
    children.emplace(std::string(name), index);
    nodes_.emplace_back();
    return index;
  }

  void count_file(std::size_t node) { ++nodes_[node].own; }

  // The total of a root's subtree and the records of its children, depth first without recursion.
  std::pair<std::uint32_t, std::vector<FolderNode>> write(std::size_t root,
                                                          const std::string& root_path) const;

private:
  std::vector<Node> nodes_;
};

// `parent` joined with `name` by this platform's rules: no separator is added after one.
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
    std::map<std::string, std::size_t, std::less<>>::const_iterator next;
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

// The components of a path as platform::path_components gives them (the root "/" first for an
// absolute path, no empty or "." names), as views into the path so that no row allocates.
void component_views(std::string_view path, std::vector<std::string_view>& out) {
  out.clear();
  if (!path.empty() && platform::is_path_separator(path.front()))
    out.push_back(path.substr(0, 1));
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && platform::is_path_separator(path[i]))
      ++i;
    const std::size_t start = i;
    while (i < path.size() && !platform::is_path_separator(path[i]))
      ++i;
    const std::string_view name = path.substr(start, i - start);
    if (!name.empty() && name != ".")
      out.push_back(name);
  }
}

// Whether a parent folder's text (ending in a separator) has no empty or "." component after its
// first character, so that two files with this same parent text lie in the same tree node.
bool clean_parent(std::string_view parent) {
  std::size_t i = 1;
  while (i < parent.size()) {
    std::size_t end = i;
    while (end < parent.size() && !platform::is_path_separator(parent[end]))
      ++end;
    const std::string_view name = parent.substr(i, end - i);
    if (name.empty() || name == ".")
      return false;
    i = end + 1;
  }
  return true;
}

struct Root {
  std::size_t node;
  std::vector<std::string> components;
};

// The node a file's row counts at: the folder of its parent below the library folder, compared
// component by component and exactly; the root itself for a file directly in the library folder,
// a path without a parent, or a path outside its library folder.
std::size_t node_of(Tree& tree, const Root& root, std::string_view path,
                    std::vector<std::string_view>& scratch) {
  component_views(path, scratch);
  if (scratch.empty())
    return root.node;
  const std::size_t parent_size = scratch.size() - 1; // without the file's own name
  if (parent_size < root.components.size())
    return root.node;
  for (std::size_t i = 0; i < root.components.size(); ++i) {
    if (scratch[i] != root.components[i])
      return root.node;
  }
  std::size_t node = root.node;
  for (std::size_t i = root.components.size(); i < parent_size; ++i)
    node = tree.child(node, scratch[i]);
  return node;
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

  Tree tree;
  std::unordered_map<std::int64_t, Root> roots;
  for (const Folder& folder : *folders)
    roots.emplace(folder.id, Root{tree.add_root(), platform::path_components(folder.path)});

  // Many files share a parent folder: the node of each (library folder, parent text) is kept, so
  // the tree is walked once per folder rather than once per file.
  std::vector<std::string_view> scratch;
  std::unordered_map<std::string, std::size_t> parents;
  std::string key;
  auto read = [&](const Statement& s) -> vemra::expected<void, AppError> {
    sqlite3_stmt* raw = s.raw();
    const std::int64_t folder_id = sqlite3_column_int64(raw, 0);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 1));
    const std::string_view path(text ? text : "",
                                static_cast<std::size_t>(sqlite3_column_bytes(raw, 1)));
    std::size_t cut = path.size();
    while (cut > 0 && !platform::is_path_separator(path[cut - 1]))
      --cut;
    const std::string_view parent = path.substr(0, cut);
    // A path ending in a separator or in "." names no file of its own in the last component, and
    // a parent with "." or doubled separators in it may share a node with another text: those
    // rows walk the tree themselves.
    const std::string_view name = path.substr(cut);
    const bool plain = !name.empty() && name != "." && cut > 0 && clean_parent(parent);
    if (plain) {
      key.assign(reinterpret_cast<const char*>(&folder_id), sizeof folder_id);
      key.append(parent);
      if (auto known = parents.find(key); known != parents.end()) {
        tree.count_file(known->second);
        return {};
      }
    }
    auto root = roots.find(folder_id);
    if (root == roots.end())
      return {}; // a folder added after the folder listing
    const std::size_t node = node_of(tree, root->second, path, scratch);
    tree.count_file(node);
    if (plain)
      parents.emplace(key, node);
    return {};
  };
  const std::string sql = "SELECT folder_id, path FROM files WHERE " + where.condition;
  if (auto ran = run_browse_statement(library, sql, where.params, read); !ran)
    return vemra::unexpected(std::move(ran).error());

  std::vector<FolderRoot> out;
  out.reserve(folders->size());
  for (const Folder& folder : *folders) {
    auto [count, children] = tree.write(roots.at(folder.id).node, folder.path);
    out.push_back({folder.id, folder.path, count, std::move(children)});
  }
  return out;
}

} // namespace vemra::index
