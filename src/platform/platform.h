// The operating system as kirtran needs it, and nothing more.
//
// Everything above this layer is portable: the stages decide, this layer
// carries out.  platform-posix.cc and platform-win32.cc implement it; the
// build picks one.
#ifndef KIRTRAN_PLATFORM_PLATFORM_H_
#define KIRTRAN_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// ---------------------------------------------------------------- console

// The standard output, fetched once per run and handed to every console
// operation.
struct ConsoleHandle {
  intptr_t value;
};

ConsoleHandle std_output_handle();

// Whether the output is a terminal or console a person watches, where
// control characters would act instead of showing.
bool is_terminal(ConsoleHandle console);

// Whether attribute changes can be shown at all on this output.
bool colours_available(ConsoleHandle console);

// The attribute word the console shows text in before the program changes
// anything (bits 0-3 foreground, 4-7 background, console bit order).
unsigned read_attributes(ConsoleHandle console);

// Shows the following text in `word`.  Only called when colours are on.
void set_attribute(ConsoleHandle console, unsigned word);

// Writes the bytes as they are and makes sure they reached the console
// before the call returns.
void write_console(ConsoleHandle console, const std::string& bytes);

// Blanks the whole screen in the current attribute, cursor at the top left.
void clear_screen(ConsoleHandle console);

// Sets the window title; a terminal keeps the title it had, to be given
// back by hand_back_terminal.
void set_title(ConsoleHandle console, const char* title);

// The end of the help screen.  A POSIX terminal outlives the program, so
// it gets its own colours (when `colours`: they were changed) and its
// title back; the help text stays on it.  A Windows console window keeps
// the blue and the title, as the command window it may start continues.
void hand_back_terminal(ConsoleHandle console, bool colours);

// From here until hand_back_terminal, an interrupt on POSIX gives the
// terminal back the same way before the program ends by it.  Windows
// keeps the console's blue, as at the normal end.
void guard_help_screen(ConsoleHandle console, bool colours);

// Reads one line from the standard input as it came, its line break
// included where it has one.  False when the input ends before any byte
// of a line arrived.
bool read_line(std::string* line);

// The program's file name as the user types it, for the usage line.
extern const char kProgramFile[];

// Whether "/?" asks for help: where "?" cannot be part of a file name.
extern const bool kSlashQuestionIsHelp;

// Starts a new interactive command window or shell in bright white on blue.
// False when none could be started (no terminal emulator or shell to run,
// the shell service failing).
bool start_command_window();

#ifndef _WIN32
// How an attribute word looks on an ANSI terminal whose own colours are
// `base`: SGR 0 for `base` itself, else the foreground and, where it differs
// from the terminal's, the background.
std::string ansi_attribute(unsigned word, unsigned base);

// The attribute word that a COLORFGBG value ("fg;bg", ANSI colour numbers)
// describes; light gray on black when it is missing or unreadable.
unsigned attributes_from_colorfgbg(const char* value);

// What a file created with `*mode` in a directory whose default access
// list is `default_acl` (the system.posix_acl_default attribute) gets:
// `*mode` narrowed, and the access list to set (empty when the mode says
// it all).  False when the list cannot be read.
bool acl_for_new_file(const std::string& default_acl, unsigned* mode,
                      std::string* access_acl);
#endif

#ifdef _WIN32
// UTF-16 from the system as the UTF-8 the rest of the program carries.
std::string utf8_from_wide(const wchar_t* text);
#endif

// ------------------------------------------------------------ file system

// Characters that end a directory part of a path on this system.
extern const char kPathSeparators[];

// Missing only when the system said so (no such file or directory):
// any other failure to look is Unknown, and must never be taken as "no
// file there".
enum class PathKind { Missing, Directory, File, Unknown };

// What a path names, following links.  Anything that exists and is not a
// directory counts as a file.
PathKind path_kind(const std::string& path);

// What an existing output is, seen before it is replaced.
struct TargetInfo {
  PathKind kind;   // Unknown also for a link that leads nowhere or in a loop
  bool regular;    // a plain data file, not a device, pipe or socket
  bool read_only;  // the user or system marked it unwritable
  // The name the replacement takes: a link's final target, so the link
  // stays a link; the path itself otherwise.
  std::string path;
};
TargetInfo target_info(const std::string& path);

// Where the file at `path` lives: a link's final target, as target_info
// names it; `path` itself for anything else, a link that leads nowhere
// included.
std::string final_place(const std::string& path);

using FileHandle = intptr_t;
constexpr FileHandle kNoFile = -1;

// Opens an existing regular file.  Anything else (a device, a pipe, a
// directory) is refused at once, without waiting for a writer.
bool open_for_reading(const std::string& path, FileHandle* file);

// The file's size in bytes; false when the system cannot tell.
bool file_size(FileHandle file, uint64_t* size);

enum class CreateResult { Created, NameTaken, Failed };

// Creates a new file only readable by its owner; never opens an existing
// name or follows a link.
CreateResult create_new_file(const std::string& path, FileHandle* file);

// Bytes read (0 at the end of the file), or -1 on a read error.
int64_t read_file(FileHandle file, void* buffer, size_t size);

// Writes all `size` bytes or reports failure.
bool write_file(FileHandle file, const void* data, size_t size);

// Forces the file's data onto the disk.
bool flush_to_disk(FileHandle file);

// Forces the directory's entries onto the disk: `entry`, a file just
// renamed into it, keeps its new name through a power cut.
bool flush_directory(const std::string& path, const std::string& entry);

// Starts writing a range of the file to the disk without waiting for it,
// so that a later flush_to_disk has little left to do.  Only a hint.
void start_writeback(FileHandle file, uint64_t offset, uint64_t length);

bool close_file(FileHandle file);

bool remove_file(const std::string& path);

// Gives `file` what decides who may use the file at `model`: its
// permissions, access list and other attributes, and where allowed its
// owner.  False when any of it could not be given: the file must then not
// take the model's place.  Where the user may not give files away,
// keeping their own ownership is no failure, nor is leaving an attribute
// only the privileged may set.
bool copy_permissions(FileHandle file, const std::string& model);

// Gives `file` what a file newly created in `directory` gets by default.
bool set_default_permissions(FileHandle file, const std::string& directory);

// Moves `from` onto `to` in one step, replacing an existing `to`.  Both
// are on one file system: the temporary file is made beside its target.
bool rename_over(const std::string& from, const std::string& to);

// ------------------------------------------------------------- interrupts

// From here on an interrupt or termination removes the guarded files,
// restores the console's colours (when `colours` is set) and ends the
// process as that signal would have.
void install_interrupt_cleanup(bool colours);

// Registers or forgets a file for removal on interrupt.  A name is copied.
void guard_file(const std::string& path);
void unguard_file(const std::string& path);

// Holds interrupts back while a file changes its name, so the cleanup never
// sees a half-finished move.
void hold_interrupts();
void release_interrupts();

// ------------------------------------------------------------------- time

// Milliseconds from an arbitrary start; never goes backwards.
uint64_t tick_ms();

// A seed that differs between runs, also between runs in the same second.
unsigned random_seed();

}  // namespace platform

#endif  // KIRTRAN_PLATFORM_PLATFORM_H_
