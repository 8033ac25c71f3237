/*
 * Wraps native NT calls so that files are opened, listed, renamed and removed relative to an open
 * directory handle. open_beneath is the base: removing and renaming first open the entry through
 * it, then act on that handle, so the name is not looked up a second time. The link helpers
 * inspect handles already open, comparing resolved paths or reading the raw reparse data. Native
 * status codes are turned into Win32 codes where the caller asks for an error, and message_of
 * turns those into text.
 */
#include "platform/files_win.h"

#include <fcntl.h>
#include <io.h>
#include <winioctl.h>
#include <winternl.h>

#include "platform/utf8.h"

extern "C" {
NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG,
                                    BOOLEAN, PUNICODE_STRING, BOOLEAN);
ULONG NTAPI RtlNtStatusToDosError(NTSTATUS);
}

namespace platform::win {

namespace {

constexpr ULONG kFileOpen = 1, kFileCreate = 2, kFileOpenIf = 3;
constexpr ULONG kDirectoryFile = 0x1, kNonDirectoryFile = 0x40, kSynchronousIo = 0x20;
constexpr ULONG kFileNamesInformation = 12, kFileRenameInformation = 10, kFileDispositionInformation = 13;
constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);

// The result borrows the string's buffer, so s must outlive it. Lengths are in bytes and held in
// 16 bits: "abc" gives 6, and a name must stay below 32768 characters.
UNICODE_STRING counted(const std::wstring& s) {
  UNICODE_STRING u;
  u.Buffer = const_cast<PWSTR>(s.c_str());
  u.Length = static_cast<USHORT>(s.size() * sizeof(wchar_t));
  u.MaximumLength = u.Length;
  return u;
}

// The NT name of a Win32 path, made whole first as Win32 does (the current folder put in front,
// "." and ".." resolved, '/' read as a backslash), without a trailing backslash except at a
// drive's root: "x\y\" becomes "\??\C:\cwd\x\y", "\\server\share" becomes "\??\UNC\server\share".
std::wstring nt_name(const std::wstring& path) {
  // Called with no buffer, the function returns the size needed including the terminator; the
  // second call returns the length without it. A successful n is therefore smaller than
  // full.size(), and the resize drops the terminator. On failure the path is used as given.
  std::wstring full(GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
  const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  full.resize(n && n < full.size() ? n : 0);
  if (full.empty()) full = path;
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  // This prefix must be tested before the share case, because it also begins with two backslashes.
  if (full.rfind(L"\\\\?\\", 0) == 0) return L"\\??\\" + full.substr(4);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

// Laid out as the system expects for a rename request, so the order and types of the fields must
// not change. The name runs on past the one-element array.
struct RenameInfo {
  BOOLEAN replace;
  HANDLE root;
  ULONG length;
  WCHAR name[1];
};

}  // namespace

HANDLE open_beneath(HANDLE dir, const std::wstring& name, ACCESS_MASK access, Kind kind, bool create,
                    DWORD* error) {
  // Kept in a local because the UNICODE_STRING and the attributes only point to it until
  // NtCreateFile returns.
  const std::wstring full = dir ? name : nt_name(name);
  UNICODE_STRING u = counted(full);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &u, OBJ_CASE_INSENSITIVE, dir, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE h = nullptr;
  // Synchronous I/O requires the SYNCHRONIZE right, which is why the call below adds it to
  // whatever access was asked for.
  ULONG options = FILE_OPEN_REPARSE_POINT | kSynchronousIo;
  if (kind == Kind::Directory) options |= kDirectoryFile;
  if (kind == Kind::File) options |= kNonDirectoryFile;
  // An existing directory is acceptable when creating, but an existing file makes the call fail,
  // so a created file is known to be new.
  const ULONG disposition = !create ? kFileOpen : kind == Kind::Directory ? kFileOpenIf : kFileCreate;
  const NTSTATUS status = NtCreateFile(
      &h, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, disposition, options, nullptr, 0);
  if (status < 0) {
    if (error) *error = RtlNtStatusToDosError(status);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

bool is_link(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return false;
  // Only reparse points that stand for another name count; other kinds, such as placeholders for
  // files stored elsewhere, are treated as ordinary entries.
  return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag.ReparseTag);
}

bool is_directory(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
      (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool reached_through_link(HANDLE parent, const std::wstring& name, HANDLE entry) {
  if (is_link(entry)) return true;
  // If the entry's path cannot be resolved, real is empty and differs from named, so the answer is
  // true: failure counts as a link.
  const std::wstring real = final_path(entry);
  const std::wstring named = final_path(parent) + L"\\" + name;
  return CompareStringOrdinal(real.data(), static_cast<int>(real.size()), named.data(),
                              static_cast<int>(named.size()), TRUE) != CSTR_EQUAL;
}

std::wstring final_path(HANDLE h) {
  std::wstring path(512, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  // When the buffer is too small, n is the size needed including the terminator; on success it is
  // the length without it. Hence n >= size means retry, and the same result after the retry yields
  // an empty string.
  if (n >= path.size()) {
    path.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  }
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  return path;
}

bool is_within(const std::wstring& path, const std::wstring& root) {
  if (path.size() < root.size()) return false;
  if (CompareStringOrdinal(path.data(), static_cast<int>(root.size()), root.data(),
                           static_cast<int>(root.size()), TRUE) != CSTR_EQUAL)
    return false;
  // A matching prefix must end at a name boundary: with root C:\games, the path C:\games2 has '2'
  // at index 8 and is refused, while C:\games\a has a backslash there. A root ending in a
  // backslash already supplies the boundary.
  return path.size() == root.size() || path[root.size()] == L'\\' || root.back() == L'\\';
}

bool link_target(HANDLE h, std::wstring* target, bool* relative) {
  std::vector<BYTE> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &got, nullptr))
    return false;
  // The reparse buffer's layout (REPARSE_DATA_BUFFER of the driver kit).
  const auto* data = buffer.data();
  const auto tag = *reinterpret_cast<const DWORD*>(data);
  const auto u16 = [&](size_t at) { return *reinterpret_cast<const USHORT*>(data + at); };
  size_t path_at = 0;
  if (tag == IO_REPARSE_TAG_SYMLINK) {
    *relative = (*reinterpret_cast<const ULONG*>(data + 16) & 1) != 0;  // SYMLINK_FLAG_RELATIVE
    // Symbolic links carry four bytes of flags at 16 before their names; junctions have none, so
    // their names start at 16.
    path_at = 20;
  } else if (tag == IO_REPARSE_TAG_MOUNT_POINT) {
    *relative = false;
    path_at = 16;
  } else {
    return false;
  }
  const size_t offset = u16(8), length = u16(10);
  // Offset and length come from the reparse data, in bytes, so they are checked against the bytes
  // received before the name is read. The name is not relied on to be terminated.
  if (path_at + offset + length > got) return false;
  target->assign(reinterpret_cast<const wchar_t*>(data + path_at + offset), length / sizeof(wchar_t));
  return true;
}

std::vector<std::wstring> list_names(HANDLE dir) {
  std::vector<std::wstring> names;
  alignas(8) std::vector<BYTE> buffer(64 * 1024);
  bool first = true;
  for (;;) {
    IO_STATUS_BLOCK io{};
    // The first call restarts the scan, so a handle that was listed before gives its names from
    // the beginning again; later calls continue where the last one stopped.
    const NTSTATUS status = NtQueryDirectoryFile(dir, nullptr, nullptr, nullptr, &io, buffer.data(),
                                                 static_cast<ULONG>(buffer.size()), kFileNamesInformation,
                                                 FALSE, nullptr, first ? TRUE : FALSE);
    first = false;
    if (status == kNoMoreFiles || status < 0) break;
    size_t at = 0;
    for (;;) {
      const auto* entry = reinterpret_cast<const FILE_NAMES_INFORMATION*>(buffer.data() + at);
      std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names.push_back(std::move(name));
      if (entry->NextEntryOffset == 0) break;
      // The offset counts from the current entry, not from the start of the buffer, and 0 marks
      // the last entry.
      at += entry->NextEntryOffset;
    }
  }
  return names;
}

bool remove_beneath(HANDLE dir, const std::wstring& name) {
  HANDLE h = open_beneath(dir, name, DELETE, Kind::Any, false, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  IO_STATUS_BLOCK io{};
  BOOLEAN remove = TRUE;
  // This only marks the entry for deletion; it disappears once its handles are closed. As the
  // entry was opened without following links, a link is removed and its target stays.
  const NTSTATUS status = NtSetInformationFile(
      h, &io, &remove, sizeof remove, static_cast<FILE_INFORMATION_CLASS>(kFileDispositionInformation));
  CloseHandle(h);
  return status >= 0;
}

bool rename_beneath(HANDLE dir, const std::wstring& from, const std::wstring& to, bool replace,
                    DWORD* error) {
  HANDLE h = open_beneath(dir, from, DELETE, Kind::File, false, error);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::vector<BYTE> buffer(sizeof(RenameInfo) + to.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<RenameInfo*>(buffer.data());
  info->replace = replace ? TRUE : FALSE;
  // With dir as the root, the new name is looked up in the same directory as the old one.
  info->root = dir;
  info->length = static_cast<ULONG>(to.size() * sizeof(wchar_t));
  to.copy(info->name, to.size());
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = NtSetInformationFile(h, &io, info, static_cast<ULONG>(buffer.size()),
                                               static_cast<FILE_INFORMATION_CLASS>(kFileRenameInformation));
  CloseHandle(h);
  if (status < 0 && error) *error = RtlNtStatusToDosError(status);
  return status >= 0;
}

// Takes over h in both outcomes: the descriptor owns it on success, and it is closed here on
// failure, so the caller must not close it.
int descriptor_of(HANDLE h, int flags) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return fd;
}

// The descriptor still owns the returned handle, so it must be released through close(), not
// CloseHandle.
HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

std::string message_of(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  // Without an English text for the code, 5 becomes "error 5".
  std::wstring message = n && text ? std::wstring(text, n) : L"error " + std::to_wstring(error);
  if (text) LocalFree(text);
  // System messages end in a full stop and line break; stripping them lets "Access is denied." fit
  // inside a longer sentence.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
    message.pop_back();
  return utf8_from_wide(message);
}

}  // namespace platform::win
