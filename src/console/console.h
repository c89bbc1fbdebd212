// Colours and the layout every message shares.
//
// A message is built as a list of pieces, each with the attribute it shows
// in, and written by one routine, so that the order of colour changes and
// texts can be checked without a console.
#ifndef KIRTRAN_CONSOLE_CONSOLE_H_
#define KIRTRAN_CONSOLE_CONSOLE_H_

#include <string>
#include <vector>

#include "platform/platform.h"

// Foreground colours by role, each already combined with the background.
struct Palette {
  unsigned error;
  unsigned success;
  unsigned accent;
  unsigned quote;
};

struct Console {
  platform::ConsoleHandle handle;
  bool colour_enabled;
  bool terminal;  // a person watches: control bytes would act
  unsigned base;  // the attributes found at start, restored at the end
  Palette palette;
};

// The console as a run finds it, colours decided, attributes not yet read.
Console open_console();

// Reads the console's attributes and derives the palette from them.
void set_up_palette(Console* console);

// Light or dark gray: the two backgrounds on which bright colours are hard
// to read.  Only bits 4-7 count.
bool is_gray_background(unsigned word);

Palette make_palette(unsigned background);

void set_text_attribute(const Console& console, unsigned word);
void clear_screen(const Console& console);

struct Piece {
  unsigned attribute;
  std::string text;
};
using Message = std::vector<Piece>;

// Appends text in `attribute`, joining it to a last piece of the same one.
void append(Message* message, unsigned attribute, const std::string& text);

// Appends `path` between two double quotes in the palette's quote colour.
// When the quote ends the message, the line break goes with it.
void append_quoted(Message* message, unsigned attribute, const Palette& palette,
                   const std::string& path, bool ends_message);

// A path as it can be shown: on a terminal each control byte becomes "?",
// so a file name cannot clear the screen or retitle the window; anywhere
// else the bytes stay as they are.
std::string shown_path(const Console& console, const std::string& path);

// "Программа не выполнена", then `before`, the quoted path where there is
// one, `after` and the line break, all in the error colour but the quotes.
Message failure_message(const Palette& palette, const std::string& before,
                        const std::string* path, const std::string& after);

// Writes the pieces in order, each after switching to its attribute.
void show(const Console& console, const Message& message);

// A line typed in reply to a question as the user meant it: without its
// line break (LF or CR LF) and the blanks and tabs around it.  cmd's
// "echo y |" sends "y " before the line break.
std::string reply_text(const std::string& line);

// Writes text in whatever attribute is current.
void write_text(const Console& console, const std::string& text);

// The end of every run with parameters: the console's own colours back,
// then the frame line.
void close_run(const Console& console);

#endif  // KIRTRAN_CONSOLE_CONSOLE_H_
