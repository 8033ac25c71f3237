/*
 * Turns a list of directories and files into the bytes of a resource pack, and can gather such a
 * list from disk. read_tree produces the PackSource; build_pack first folds its paths into a tree
 * of DirNodes, where names that become equal after the cut are caught. It then flattens the tree
 * into one list of directories, and that order ties the path table, the block table and the name
 * blocks together by position. Members are written ahead of the directory that points at them, so
 * the offset in the header is filled in once they are in place.
 */
#include "media/pack_builder.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>

#include "media/host_file.h"
#include "platform/utf8.h"

namespace media {

namespace {

using pack::lower;

struct FileNode {
  std::string path;  // as given, for messages
  std::string name;  // cut, lower case
  std::string ext;
  const std::vector<uint8_t>* data = nullptr;
  std::string expanded;  // name + extension number
};

struct DirNode {
  std::string path;  // as given, for messages ("" for the game directory)
  std::string key;   // cut, lower case
  std::map<std::string, std::unique_ptr<DirNode>> children;  // by key
  std::map<std::string, FileNode> files;                     // by "name.ext" key
};

std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

void check_component(const std::string& path, const std::string& component) {
  // The parameter is unsigned because a plain char may be signed, and UTF-8 bytes from 80h up
  // would then count as below 20h and be refused.
  auto bad = [](unsigned char c) { return c == '\\' || c == ':' || c < 0x20; };
  if (std::any_of(component.begin(), component.end(), bad))
    throw PackError("'" + path + "': the name '" + component +
                    "' holds a backslash, colon or control character, which a pack path cannot");
  // This also refuses "." and "..", whose key is cut before the first character, so a path cannot
  // climb out of the tree; a name such as ".cfg" fails the same way.
  if (pack::name_key(component).empty())
    throw PackError("'" + path + "': the name '" + component + "' has nothing before its first dot");
}

[[noreturn]] void throw_dir_clash(const std::string& first, const std::string& second,
                                  const std::string& key) {
  throw PackError("directories '" + first + "' and '" + second + "' both become '" + key +
                  "' in the pack (names are cut to 8 characters before the first dot)");
}

// Walks the first `count` components down from the root, creating what is missing, and returns the
// last node reached; with count 0 that is the root itself. A file passes one less than its number
// of parts, which is how its parents come to exist without being listed.
DirNode& add_dir(DirNode& root, const std::vector<std::string>& parts, size_t count) {
  DirNode* node = &root;
  for (size_t i = 0; i < count; ++i) {
    const std::string& component = parts[i];
    std::string path = node->path.empty() ? component : node->path + "/" + component;
    check_component(path, component);
    std::string key = pack::name_key(component);
    auto it = node->children.find(key);
    if (it == node->children.end()) {
      auto child = std::make_unique<DirNode>();
      child->path = path;
      child->key = key;
      it = node->children.emplace(key, std::move(child)).first;
    } else if (it->second->path != path) {
      // The key is taken by another spelling: "intrograf2" arrives here after "intrograf1", since
      // both are cut to "introgra", and so does "DATA" after "data". Merging them would mix the
      // files of two directories.
      throw_dir_clash(it->second->path, path, key);
    }
    node = it->second.get();
  }
  return *node;
}

void put24(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v >> 16));
}
void put16(std::vector<uint8_t>& out, size_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Directories in path-table order: the game directory first, then depth first by key.
void collect(DirNode& node, std::vector<DirNode*>& order) {
  order.push_back(&node);
  for (auto& [key, child] : node.children) collect(*child, order);
}

// The stored form of `cur` after `prev` in the same block.
std::string stored_name(const std::string& prev, const std::string& cur) {
  // At most 9 shared characters are counted, which keeps the count below kCompressedBelow, the
  // mark that tells it from the first character of a plain name.
  size_t common = 0;
  while (common < prev.size() && common < cur.size() && common < 9 && prev[common] == cur[common]) ++common;
  const bool plain_possible = static_cast<uint8_t>(cur[0]) >= pack::kCompressedBelow;
  // One shared character would save nothing, since the count byte takes its place. After
  // "v2intro1" the name "v2intro2" with the same extension number shares 7, so 9 bytes shrink to
  // 3: the count 7, "2" and the number.
  if (common < 2 && plain_possible) return cur;
  return std::string(1, static_cast<char>(common)) + cur.substr(common);
}

}  // namespace

std::vector<uint8_t> build_pack(const PackSource& source) {
  DirNode root;
  for (const auto& d : source.dirs) {
    auto parts = split(d);
    add_dir(root, parts, parts.size());
  }
  for (const auto& f : source.files) {
    auto parts = split(f.path);
    if (parts.empty()) throw PackError("a file has an empty path");
    DirNode& dir = add_dir(root, parts, parts.size() - 1);
    const std::string& component = parts.back();
    check_component(f.path, component);
    FileNode node{f.path, pack::name_key(component), pack::ext_key(component), &f.data, {}};
    // name_key stops before the first dot, so that dot in the key is the separator and different
    // pairs give different keys. "x.htm" and "x.html" both become "x.htm", and "a" and "a." both
    // become "a.".
    const std::string key = node.name + "." + node.ext;
    auto [it, fresh] = dir.files.emplace(key, node);
    if (!fresh)
      throw PackError("files '" + it->second.path + "' and '" + f.path + "' both become '" + key +
                      "' in the pack (8 characters before the first dot, 3 after it)");
  }

  std::vector<DirNode*> dirs;
  collect(root, dirs);

  // Extensions, sorted, so that "" (files without extension) comes first.
  std::map<std::string, size_t> ext_numbers;
  for (DirNode* d : dirs)
    for (auto& [key, f] : d->files) ext_numbers.emplace(f.ext, 0);
  if (ext_numbers.size() > pack::kMaxExtensions)
    throw PackError("the tree has " + std::to_string(ext_numbers.size()) +
                    " different extensions; a pack holds at most 256");
  {
    size_t n = 0;
    for (auto& [ext, number] : ext_numbers) number = n++;
  }

  // Directory names, numbered from 1 in order of first use.
  std::map<std::string, size_t> name_numbers;
  std::vector<std::string> names;
  for (DirNode* d : dirs) {
    // A name is stored once however many directories bear it: "a/x" and "b/x" share the number of
    // "x". The game directory has no name and gets no number.
    if (d == &root || name_numbers.count(d->key)) continue;
    names.push_back(d->key);
    name_numbers[d->key] = names.size();
  }
  if (names.size() > pack::kMaxDirNames)
    throw PackError("the tree has " + std::to_string(names.size()) +
                    " different directory names; a pack holds at most 255");
  if (dirs.size() > pack::kMaxCount)
    throw PackError("the tree has " + std::to_string(dirs.size()) +
                    " directories; a pack holds at most 32767");

  std::vector<uint8_t> ext_table;
  for (auto& [ext, number] : ext_numbers) {
    for (size_t i = 0; i < pack::kExtChars; ++i)
      ext_table.push_back(i < ext.size() ? static_cast<uint8_t>(ext[i]) : 0);
  }
  std::vector<uint8_t> name_table;
  put16(name_table, names.size());
  for (const auto& n : names) {
    name_table.push_back(static_cast<uint8_t>(n.size()));
    name_table.insert(name_table.end(), n.begin(), n.end());
  }
  std::vector<uint8_t> path_table;
  put16(path_table, dirs.size());
  {
    // A directory's path is the chain of name numbers from the root. A parent leaves the stack
    // before its children enter it, so its chain is ready to be copied and extended: with "a" as 1
    // and "b" as 2, "a/b" becomes 1, 2, stored after the length byte 2.
    std::map<const DirNode*, std::vector<uint8_t>> numbers{{&root, {}}};
    std::vector<const DirNode*> stack{&root};
    while (!stack.empty()) {
      const DirNode* d = stack.back();
      stack.pop_back();
      for (auto& [key, child] : d->children) {
        auto digits = numbers[d];
        digits.push_back(static_cast<uint8_t>(name_numbers[key]));
        numbers[child.get()] = digits;
        stack.push_back(child.get());
      }
    }
    for (DirNode* d : dirs) {
      const auto& digits = numbers[d];
      if (digits.size() > 255) throw PackError("'" + d->path + "' lies more than 255 directories deep");
      path_table.push_back(static_cast<uint8_t>(digits.size()));
      path_table.insert(path_table.end(), digits.begin(), digits.end());
    }
  }
  if (name_table.size() > 0xFFFF || path_table.size() > 0xFFFF)
    throw PackError("the directory tables exceed 65535 bytes");
  const size_t tables_bytes = ext_table.size() + name_table.size() + path_table.size() + 4 * dirs.size();
  if (tables_bytes > pack::kTablesMaxBytes)
    throw PackError("the directory tables take " + std::to_string(tables_bytes) +
                    " bytes (3 NE + SN + SP + 4 NP); a pack allows at most 25532");

  // Members, directory by directory, each block in the order of its expanded names.
  std::vector<uint8_t> out(std::begin(pack::kMagic), std::end(pack::kMagic));
  out.resize(pack::kHeaderBytes, 0);
  std::vector<std::vector<const FileNode*>> blocks;
  for (DirNode* d : dirs) {
    std::vector<const FileNode*> block;
    for (auto& [key, f] : d->files) {
      f.expanded = f.name + static_cast<char>(ext_numbers[f.ext]);
      block.push_back(&f);
    }
    // Map order will not do: by key "a-b.txt" comes before "a.txt", as '-' sorts below '.', but
    // with extension number 0 the expanded "a" comes before "a-b". Neighbours in this order also
    // tend to share their beginnings, which stored_name makes use of.
    std::sort(block.begin(), block.end(),
              [](const FileNode* a, const FileNode* b) { return a->expanded < b->expanded; });
    if (block.size() > pack::kMaxCount)
      throw PackError("'" + d->path + "' holds " + std::to_string(block.size()) +
                      " files; a pack directory holds at most 32767");
    blocks.push_back(std::move(block));
  }
  std::vector<uint8_t> name_area;
  std::vector<std::pair<size_t, size_t>> block_table;  // offset in name area, count
  for (const auto& block : blocks) {
    block_table.emplace_back(name_area.size(), block.size());
    // Each block starts from an empty name, so its first entry is stored plain and the block can
    // be read without the one before it.
    std::string prev;
    for (const FileNode* f : block) {
      // Only half the offset is stored, so starts must be even: a member of 4 bytes at 12 ends at
      // 19, and the next starts at 20, stored as 10. Below 32 MiB the half fits into 24 bits.
      if (out.size() % 2) out.push_back(0);
      const size_t at = out.size();
      if (at >= pack::kMemberStartLimit)
        throw PackError("'" + f->path + "' would start at byte " + std::to_string(at) +
                        "; members must start below 32 MiB");
      if (f->data->size() > pack::kMemberLengthMax)
        throw PackError("'" + f->path + "' has " + std::to_string(f->data->size()) +
                        " bytes; a member holds at most 16777215");
      put24(out, static_cast<uint32_t>(f->data->size()));
      out.insert(out.end(), f->data->begin(), f->data->end());

      const std::string stored = stored_name(prev, f->expanded);
      name_area.push_back(static_cast<uint8_t>(stored.size()));
      name_area.insert(name_area.end(), stored.begin(), stored.end());
      put24(name_area, static_cast<uint32_t>(at / 2));
      prev = f->expanded;
    }
  }
  if (name_area.size() > pack::kNameAreaBytes)
    throw PackError("the name blocks take " + std::to_string(name_area.size()) +
                    " bytes; they must fit into the 40000 bytes after the block table");

  const size_t dir_offset = out.size();
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(dir_offset >> (8 * i));
  // Where the first name block lies, counted from the directory offset. A pack with one extension
  // and only the game directory gives 2 + 3 + 2 + 2 + 2 + 3 + 4 = 18.
  const size_t first_block =
      2 + ext_table.size() + 2 + name_table.size() + 2 + path_table.size() + 4 * dirs.size();
  put16(out, ext_numbers.size());
  out.insert(out.end(), ext_table.begin(), ext_table.end());
  put16(out, name_table.size());
  out.insert(out.end(), name_table.begin(), name_table.end());
  put16(out, path_table.size());
  out.insert(out.end(), path_table.begin(), path_table.end());
  // A directory without files still gets its entry, with count 0, so that position k means the
  // same directory here as in the path table.
  for (const auto& [offset, count] : block_table) {
    put16(out, first_block + offset);
    put16(out, count);
  }
  out.insert(out.end(), name_area.begin(), name_area.end());
  return out;
}

PackSource read_tree(const std::filesystem::path& root, const std::filesystem::path& skip) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) throw PackError("'" + platform::utf8_of(root) + "' is not a directory");
  PackSource source;
  std::vector<fs::directory_entry> entries;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  // An error ends the loop early; without this test a partly read tree would be packed as if it
  // were whole.
  if (ec) throw PackError("cannot read '" + platform::utf8_of(root) + "': " + ec.message());
  // Iteration order is not specified. Sorting makes the same tree report the same clash, with its
  // two paths in the same order, on each run.
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  for (const auto& e : entries) {
    const std::string rel = platform::generic_utf8_of(e.path().lexically_relative(root));
    if (e.is_directory()) {
      source.dirs.push_back(rel);
    } else if (e.is_regular_file()) {
      // Compares the files themselves, not their spelling; when skip does not exist yet the result
      // is false and nothing is left out.
      if (!skip.empty() && fs::equivalent(e.path(), skip, ec)) continue;
      try {
        source.files.push_back({rel, read_input_file(platform::utf8_of(e.path()))});
      } catch (const FileError& err) {
        throw PackError(err.what());
      }
    } else {
      throw PackError("'" + platform::utf8_of(e.path()) + "' is neither a file nor a directory");
    }
  }
  return source;
}

}  // namespace media
