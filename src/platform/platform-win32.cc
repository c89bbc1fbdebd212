// The platform layer on Windows: the console, Win32 files and console
// control events.
//
// Paths and texts travel through the program as UTF-8; every call that
// takes a name or shows a text here uses the wide (UTF-16) form, so names
// outside the system's ANSI code page work and messages show the right
// characters whatever the console's code page is.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>

#include <string>

#include "platform/platform.h"

namespace platform {

const char kProgramFile[] = "kirtran.exe";
const bool kSlashQuestionIsHelp = true;
const char kPathSeparators[] = "\\/:";

// ----------------------------------------------------------------- text

// Names may hold unpaired surrogates, which UTF-8 cannot carry; they are
// encoded as the three bytes their code unit would take (WTF-8), so every
// name survives the round trip.
std::string utf8_from_wide(const wchar_t* text) {
  std::string out;
  for (const wchar_t* p = text; *p != 0; ++p) {
    unsigned c = static_cast<unsigned>(*p);
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) +
          (static_cast<unsigned>(p[1]) - 0xDC00);
      ++p;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

namespace {

const wchar_t kReplacementCharacter = 0xFFFD;

// The other way; a byte that starts no valid sequence becomes U+FFFD.
std::wstring wide_from_utf8(const std::string& text) {
  std::wstring out;
  size_t i = 0, n = text.size();
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    int length = b < 0x80                ? 1
                 : b >= 0xF0 && b < 0xF5 ? 4
                 : b >= 0xE0             ? 3
                 : b >= 0xC2             ? 2
                                         : 0;
    unsigned c = length == 1   ? b
                 : length == 2 ? b & 0x1F
                 : length == 3 ? b & 0x0F
                               : b & 0x07;
    bool valid = length > 0 && i + static_cast<size_t>(length) <= n;
    for (int k = 1; valid && k < length; ++k) {
      unsigned char t = static_cast<unsigned char>(text[i + k]);
      valid = (t & 0xC0) == 0x80;
      c = (c << 6) | (t & 0x3F);
    }
    if (valid && ((length == 3 && c < 0x800) ||
                  (length == 4 && (c < 0x10000 || c > 0x10FFFF))))
      valid = false;
    if (!valid) {
      out += kReplacementCharacter;
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
    i += static_cast<size_t>(length);
  }
  return out;
}

// Redirected output and input are in the DOS code page, as a batch script
// that saves or feeds the console expects them.
const UINT kDosCodePage = 866;

// Code page 866 bytes for the text; a character it lacks becomes "?", not
// a look-alike.
std::string dos_from_wide(const std::wstring& text) {
  if (text.empty())
    return std::string();
  int size = WideCharToMultiByte(kDosCodePage, WC_NO_BEST_FIT_CHARS,
                                 text.data(), static_cast<int>(text.size()),
                                 nullptr, 0, "?", nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(kDosCodePage, WC_NO_BEST_FIT_CHARS, text.data(),
                        static_cast<int>(text.size()), &out[0], size, "?",
                        nullptr);
  }
  return out;
}

std::wstring wide_from_dos(const std::string& bytes) {
  if (bytes.empty())
    return std::wstring();
  int size = MultiByteToWideChar(kDosCodePage, 0, bytes.data(),
                                 static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(kDosCodePage, 0, bytes.data(),
                        static_cast<int>(bytes.size()), &out[0], size);
  }
  return out;
}

HANDLE handle_of(ConsoleHandle console) {
  return reinterpret_cast<HANDLE>(console.value);
}

HANDLE handle_of(FileHandle file) {
  return reinterpret_cast<HANDLE>(file);
}

bool is_console(HANDLE handle) {
  DWORD mode;
  return GetConsoleMode(handle, &mode) != 0;
}

bool write_all(HANDLE handle, const char* data, size_t size) {
  while (size > 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0)
      return false;
    data += written;
    size -= written;
  }
  return true;
}

void write_console_wide(HANDLE handle, const std::wstring& text) {
  const wchar_t* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    DWORD chunk = left > 8192 ? 8192 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteConsoleW(handle, p, chunk, &written, nullptr) || written == 0)
      return;
    p += written;
    left -= written;
  }
}

// One line typed at the console, read as characters.  In line mode the
// console hands out at most one line per read, so nothing the user types
// for a program started later is taken.
bool read_console_line(HANDLE input, std::wstring* line) {
  bool got_any = false;
  int aborted = 0;
  for (;;) {
    wchar_t buffer[256];
    DWORD n = 0;
    if (!ReadConsoleW(input, buffer, 256, &n, nullptr) || n == 0) {
      // Ctrl-C aborts the read; the control handler ends the process on
      // its own thread, so this one waits for it rather than carry on as
      // if the input had ended.
      if (GetLastError() == ERROR_OPERATION_ABORTED && ++aborted < 50) {
        Sleep(100);
        continue;
      }
      return got_any;
    }
    // Ctrl-Z at the start of a line is the console's end of input.
    if (!got_any && buffer[0] == 0x1A)
      return false;
    got_any = true;
    line->append(buffer, n);
    if (line->back() == L'\n')
      return true;
  }
}

// One line of code page 866 bytes from a file or pipe, a byte at a time:
// what follows the line belongs to whoever reads next.
bool read_redirected_line(HANDLE input, std::wstring* line) {
  std::string bytes;
  bool got_any = false;
  for (;;) {
    char c;
    DWORD n = 0;
    if (!ReadFile(input, &c, 1, &n, nullptr) || n == 0)
      break;
    got_any = true;
    bytes += c;
    if (c == '\n')
      break;
  }
  *line = wide_from_dos(bytes);
  return got_any;
}

}  // namespace

// ---------------------------------------------------------------- console

ConsoleHandle std_output_handle() {
  return ConsoleHandle{
      reinterpret_cast<intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE))};
}

bool is_terminal(ConsoleHandle console) {
  return is_console(handle_of(console));
}

bool colours_available(ConsoleHandle console) {
  // A file or a pipe has no attributes to set.
  return is_console(handle_of(console));
}

unsigned read_attributes(ConsoleHandle console) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(handle_of(console), &info))
    return 0x07;
  return info.wAttributes;
}

void set_attribute(ConsoleHandle console, unsigned word) {
  SetConsoleTextAttribute(handle_of(console), static_cast<WORD>(word));
}

void write_console(ConsoleHandle console, const std::string& bytes) {
  HANDLE handle = handle_of(console);
  std::wstring text = wide_from_utf8(bytes);
  if (is_console(handle)) {
    write_console_wide(handle, text);
    return;
  }
  // Text mode as the C run-time writes it: CR LF line breaks.
  std::wstring lines;
  for (wchar_t c : text) {
    if (c == L'\n')
      lines += L'\r';
    lines += c;
  }
  std::string dos = dos_from_wide(lines);
  write_all(handle, dos.data(), dos.size());
}

void clear_screen(ConsoleHandle console) {
  HANDLE handle = handle_of(console);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(handle, &info))
    return;
  DWORD cells =
      static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  COORD origin = {0, 0};
  DWORD written = 0;
  FillConsoleOutputCharacterW(handle, L' ', cells, origin, &written);
  FillConsoleOutputAttribute(handle, info.wAttributes, written, origin,
                             &written);
  SetConsoleCursorPosition(handle, origin);
}

void set_title(ConsoleHandle, const char* title) {
  SetConsoleTitleW(wide_from_utf8(title).c_str());
}

void hand_back_terminal(ConsoleHandle, bool) {}

void guard_help_screen(ConsoleHandle, bool) {}

bool read_line(std::string* line) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  std::wstring text;
  bool got_any = is_console(input) ? read_console_line(input, &text)
                                   : read_redirected_line(input, &text);
  *line = utf8_from_wide(text.c_str());
  return got_any;
}

bool start_command_window() {
  // The shell is loaded only here: every other run starts without it and
  // the window system it brings along.
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  if (shell == nullptr)
    return false;
  using ShellExecuteFunction =
      HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
  auto shell_execute = reinterpret_cast<ShellExecuteFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(shell, "ShellExecuteW")));
  if (shell_execute == nullptr)
    return false;
  // "/t:1F": bright white on blue, as the help screen leaves this console.
  INT_PTR started = reinterpret_cast<INT_PTR>(
      shell_execute(nullptr, L"open", L"cmd", L"/t:1F", nullptr, SW_RESTORE));
  if (started <= 32)
    started = reinterpret_cast<INT_PTR>(shell_execute(
        nullptr, L"open", L"command", nullptr, nullptr, SW_RESTORE));
  return started > 32;
}

// ------------------------------------------------------------ file system

namespace {

std::wstring wide_path(const std::string& path) {
  return wide_from_utf8(path);
}

bool final_path_of(HANDLE h, std::wstring* result) {
  std::wstring name(32768, L'\0');
  DWORD length =
      GetFinalPathNameByHandleW(h, &name[0], static_cast<DWORD>(name.size()),
                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= name.size())
    return false;
  name.resize(length);
  if (name.compare(0, 8, L"\\\\?\\UNC\\") == 0)
    name = L"\\" + name.substr(7);
  else if (name.compare(0, 4, L"\\\\?\\") == 0)
    name = name.substr(4);
  *result = name;
  return true;
}

// The system said there is no such file (or no such directory on the
// way, or no such name can exist), as opposed to not letting us look.
bool is_absence(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_DIRECTORY ||
         error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME;
}

// A handle to ask about a file or directory: only attributes are asked
// for, so another program's sharing mode does not stand in the way.
HANDLE open_to_ask(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

// The name a file or directory is known by after every link, as a plain
// path (C:\dir\name, \\server\share\name) so that a sibling's name can
// be made with either separator.
bool final_path(const std::wstring& path, std::wstring* result) {
  HANDLE h = open_to_ask(path);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  bool ok = final_path_of(h, result);
  CloseHandle(h);
  return ok;
}

// A disk file, as opposed to a device (NUL, CON, COM1), a pipe or a
// console.
bool is_disk_file(const std::wstring& path) {
  HANDLE h = open_to_ask(path);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  bool disk = GetFileType(h) == FILE_TYPE_DISK;
  CloseHandle(h);
  return disk;
}

// The attributes of what `path` names.  A device named in the device
// namespace (\\.\NUL, \\.\COM1) has none to give, yet opens: it counts as
// a file with no attribute set.  INVALID_FILE_ATTRIBUTES, the last error
// telling why, when there is nothing or we may not look.
DWORD attributes_of(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES || is_absence(GetLastError()))
    return attributes;
  HANDLE h = open_to_ask(path);
  if (h == INVALID_HANDLE_VALUE)
    return INVALID_FILE_ATTRIBUTES;
  CloseHandle(h);
  return 0;
}

}  // namespace

PathKind path_kind(const std::string& path) {
  DWORD attributes = attributes_of(wide_path(path));
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return is_absence(GetLastError()) ? PathKind::Missing : PathKind::Unknown;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Directory
                                                 : PathKind::File;
}

TargetInfo target_info(const std::string& path) {
  TargetInfo info = {PathKind::Unknown, false, false, path};
  std::wstring wide = wide_path(path);
  DWORD attributes = attributes_of(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (is_absence(GetLastError()))
      info.kind = PathKind::Missing;
    return info;
  }
  // The name the file is known by at the end of every link: the new text
  // goes there, and a link stays a link.
  std::wstring final_name;
  if (!final_path(wide, &final_name)) {
    // A link that leads nowhere or in a loop: neither its place nor a
    // place behind it is safe to write.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
      return info;
  } else {
    info.path = utf8_from_wide(final_name.c_str());
    attributes = GetFileAttributesW(final_name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
      return info;
  }
  info.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Directory
                                                      : PathKind::File;
  info.regular = info.kind == PathKind::File && is_disk_file(wide);
  info.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return info;
}

std::string final_place(const std::string& path) {
  std::wstring final_name;
  if (!final_path(wide_path(path), &final_name))
    return path;
  return utf8_from_wide(final_name.c_str());
}

bool open_for_reading(const std::string& path, FileHandle* file) {
  // Others may go on writing, as with the C run-time's fopen: a file that
  // changes while it is read fails the size test.
  HANDLE h = CreateFileW(wide_path(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    // NUL, CON, COM1 or a pipe: reading one could wait for ever or give
    // what is no file's text.
    CloseHandle(h);
    return false;
  }
  *file = reinterpret_cast<FileHandle>(h);
  return true;
}

bool file_size(FileHandle file, uint64_t* size) {
  LARGE_INTEGER value;
  if (!GetFileSizeEx(handle_of(file), &value) || value.QuadPart < 0)
    return false;
  *size = static_cast<uint64_t>(value.QuadPart);
  return true;
}

CreateResult create_new_file(const std::string& path, FileHandle* file) {
  std::wstring wide = wide_path(path);
  // Shared for deletion, so the control handler can remove it while this
  // handle is still open.  Its access list and attributes may be set
  // through it (copy_permissions).
  HANDLE h = CreateFileW(
      wide.c_str(),
      GENERIC_WRITE | READ_CONTROL | WRITE_DAC | FILE_WRITE_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    *file = reinterpret_cast<FileHandle>(h);
    return CreateResult::Created;
  }
  DWORD error = GetLastError();
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
    return CreateResult::NameTaken;
  // A directory of that name refuses access instead.
  if (error == ERROR_ACCESS_DENIED &&
      GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES)
    return CreateResult::NameTaken;
  return CreateResult::Failed;
}

int64_t read_file(FileHandle file, void* buffer, size_t size) {
  DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  DWORD n = 0;
  if (!ReadFile(handle_of(file), buffer, chunk, &n, nullptr))
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  return n;
}

bool write_file(FileHandle file, const void* data, size_t size) {
  return write_all(handle_of(file), static_cast<const char*>(data), size);
}

bool flush_to_disk(FileHandle file) {
  return FlushFileBuffers(handle_of(file)) != 0;
}

bool flush_directory(const std::string&, const std::string&) {
  // rename_over moves with MOVEFILE_WRITE_THROUGH: the new name is on the
  // disk by the time the move returns.
  return true;
}

void start_writeback(FileHandle, uint64_t, uint64_t) {
  // Windows has no hint of this kind; the flush before replacing does it
  // all.
}

bool close_file(FileHandle file) {
  return CloseHandle(handle_of(file)) != 0;
}

bool remove_file(const std::string& path) {
  return DeleteFileW(wide_path(path).c_str()) != 0;
}

bool copy_permissions(FileHandle file, const std::string& model) {
  // What ReplaceFileW would carry over, given here before a rename that
  // replaces the old file in one step: ReplaceFileW itself moves the old
  // file aside first, and a run ended at that moment would leave no file
  // under the name (so Wine does, measured).
  HANDLE old_file =
      CreateFileW(wide_path(model).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (old_file == INVALID_HANDLE_VALUE)
    return false;
  FILE_BASIC_INFO basic;
  bool ok = GetFileInformationByHandleEx(old_file, FileBasicInfo, &basic,
                                         sizeof basic) != 0;
  PSID owner = nullptr, group = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ok = ok && GetSecurityInfo(
                 old_file, SE_FILE_OBJECT,
                 OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                     DACL_SECURITY_INFORMATION,
                 &owner, &group, &dacl, nullptr, &descriptor) == ERROR_SUCCESS;
  CloseHandle(old_file);
  if (ok) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        (control & SE_DACL_PROTECTED ? PROTECTED_DACL_SECURITY_INFORMATION
                                     : UNPROTECTED_DACL_SECURITY_INFORMATION);
    ok = SetSecurityInfo(handle_of(file), SE_FILE_OBJECT, what, nullptr,
                         nullptr, dacl, nullptr) == ERROR_SUCCESS;
    // Only the privileged may give a file to someone else: anyone else
    // keeps their own, as on POSIX.
    HANDLE owning =
        ReOpenFile(handle_of(file), WRITE_OWNER,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (owning != INVALID_HANDLE_VALUE) {
      SetSecurityInfo(owning, SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
                      owner, group, nullptr, nullptr);
      CloseHandle(owning);
    }
  }
  if (descriptor != nullptr)
    LocalFree(descriptor);
  if (!ok)
    return false;
  // The attributes a user sets (hidden, system, archive, not indexed) and
  // the creation time; the times of the text are the new file's own.
  const DWORD kSettable = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_OFFLINE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO carried = {};
  carried.CreationTime = basic.CreationTime;
  carried.FileAttributes = basic.FileAttributes & kSettable;
  if (carried.FileAttributes == 0)
    carried.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(handle_of(file), FileBasicInfo, &carried,
                                    sizeof carried) != 0;
}

bool set_default_permissions(FileHandle, const std::string&) {
  // The temporary file is made in `directory` itself, beside its target,
  // so it has what the system gives a new file there.
  return true;
}

bool rename_over(const std::string& from, const std::string& to) {
  std::wstring source = wide_path(from);
  std::wstring target = wide_path(to);
  DWORD attributes = GetFileAttributesW(target.c_str());
  // An existing file is replaced in one step: the name always holds the
  // old file or the new one.  A new name never takes the place of a file
  // that appeared in the meantime.
  DWORD flags = MOVEFILE_WRITE_THROUGH;
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    flags |= MOVEFILE_REPLACE_EXISTING;
  return MoveFileExW(source.c_str(), target.c_str(), flags) != 0;
}

// ------------------------------------------------------------- interrupts

namespace {

// The control handler runs on a thread of its own.  It takes `g_hold`, so
// it waits while a file changes its name, and `g_slots` to read the names.
SRWLOCK g_hold = SRWLOCK_INIT;
SRWLOCK g_slots = SRWLOCK_INIT;

const int kGuardSlots = 2;
struct Guarded {
  std::string name;
  std::wstring wide;  // made beforehand: the handler only deletes
};
Guarded* g_guarded[kGuardSlots];

bool g_restore_colours;
WORD g_base_attributes;

BOOL WINAPI on_control_event(DWORD) {
  AcquireSRWLockExclusive(&g_hold);
  AcquireSRWLockExclusive(&g_slots);
  for (int i = 0; i < kGuardSlots; ++i) {
    if (g_guarded[i] != nullptr)
      DeleteFileW(g_guarded[i]->wide.c_str());
  }
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (g_restore_colours) {
    SetConsoleTextAttribute(output, g_base_attributes);
    write_console_wide(output, L"\n");
  }
  // Ended as an interrupted console program ends, so a calling script
  // sees it; without running anything the main thread may be inside.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

void install_interrupt_cleanup(bool colours) {
  g_restore_colours = colours;
  g_base_attributes = static_cast<WORD>(read_attributes(std_output_handle()));
  // Ctrl-C, Ctrl-Break and closing the window all come here.  A program
  // started with Ctrl-C ignored keeps ignoring it: the system does not
  // call handlers for it then.
  SetConsoleCtrlHandler(on_control_event, TRUE);
}

void guard_file(const std::string& path) {
  Guarded* entry = new Guarded{path, wide_path(path)};
  AcquireSRWLockExclusive(&g_slots);
  for (Guarded*& slot : g_guarded) {
    if (slot == nullptr) {
      slot = entry;
      entry = nullptr;
      break;
    }
  }
  ReleaseSRWLockExclusive(&g_slots);
  delete entry;
}

void unguard_file(const std::string& path) {
  AcquireSRWLockExclusive(&g_slots);
  for (Guarded*& slot : g_guarded) {
    if (slot != nullptr && slot->name == path) {
      delete slot;
      slot = nullptr;
    }
  }
  ReleaseSRWLockExclusive(&g_slots);
}

void hold_interrupts() {
  AcquireSRWLockExclusive(&g_hold);
}

void release_interrupts() {
  ReleaseSRWLockExclusive(&g_hold);
}

// ------------------------------------------------------------------- time

uint64_t tick_ms() {
  return GetTickCount64();
}

unsigned random_seed() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<unsigned>(counter.QuadPart) ^
         static_cast<unsigned>(counter.QuadPart >> 32) ^
         (static_cast<unsigned>(GetCurrentProcessId()) << 16) ^ GetTickCount();
}

}  // namespace platform
