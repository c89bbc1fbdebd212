/*
 * Sets up the console a run writes to and builds the coloured messages it prints. open_console
 * fills the handle and the colour and terminal flags; set_up_palette must follow it, reading the
 * starting attributes into base and deriving the role colours from their background part, and
 * close_run later restores base. A message is a vector of pieces that append merges by attribute,
 * and show writes them in order, switching attribute before each text. set_text_attribute does
 * nothing when colour is off, so the same messages serve plain output.
 */
#include "console/console.h"

#include "console/messages.h"

Console open_console() {
  Console console = {};
  console.handle = platform::std_output_handle();
  console.colour_enabled = platform::colours_available(console.handle);
  console.terminal = platform::is_terminal(console.handle);
  return console;
}

bool is_gray_background(unsigned word) {
  // Bits 4-7 of an attribute word hold the background: 0x70 gives nibble 7 (gray) and 0x8F gives 8
  // (gray), while 0xF0 gives 15, which is not gray.
  unsigned nibble = (word >> 4) & 0xF;
  return nibble == 0x7 || nibble == 0x8;
}

Palette make_palette(unsigned background) {
  Palette palette;
  // The gray branch uses the same four colours with bit 3 cleared (0xC becomes 0x4, 0xA becomes
  // 0x2), because bright colours are hard to read on gray.
  if (is_gray_background(background)) {
    palette = {0x4, 0x2, 0x6, 0x5};
  } else {
    palette = {0xC, 0xA, 0xE, 0xD};
  }
  // OR keeps the background and any higher bits. With background 0x4010, error becomes 0x401C.
  palette.error |= background;
  palette.success |= background;
  palette.accent |= background;
  palette.quote |= background;
  return palette;
}

void set_up_palette(Console* console) {
  console->base = platform::read_attributes(console->handle);
  // The low nibble, the starting foreground, is masked off so that only the background and higher
  // bits are combined with the role colours.
  console->palette = make_palette(console->base & 0xFFF0);
}

void set_text_attribute(const Console& console, unsigned word) {
  if (console.colour_enabled)
    platform::set_attribute(console.handle, word);
}

void clear_screen(const Console& console) {
  platform::clear_screen(console.handle);
}

void append(Message* message, unsigned attribute, const std::string& text) {
  // Merging keeps each run of one colour in a single piece. For example, failure_message's prefix
  // and `before` become one piece, so the tests can count pieces exactly.
  if (!message->empty() && message->back().attribute == attribute) {
    message->back().text += text;
    return;
  }
  message->push_back(Piece{attribute, text});
}

void append_quoted(Message* message, unsigned attribute, const Palette& palette,
                   const std::string& path, bool ends_message) {
  append(message, palette.quote, "\"");
  append(message, attribute, path);
  append(message, palette.quote, ends_message ? "\"\n" : "\"");
}

std::string shown_path(const Console& console, const std::string& path) {
  if (!console.terminal)
    return path;
  std::string shown = path;
  for (char& c : shown) {
    unsigned char byte = static_cast<unsigned char>(c);
    // Only C0 controls and DEL are replaced. Bytes from 0x80 up stay, so names in UTF-8 or 866
    // still show as they are.
    if (byte < 0x20 || byte == 0x7F)
      c = '?';
  }
  return shown;
}

Message failure_message(const Palette& palette, const std::string& before,
                        const std::string* path, const std::string& after) {
  Message message;
  append(&message, palette.error, text::kFailurePrefix);
  append(&message, palette.error, before);
  if (path == nullptr) {
    append(&message, palette.error, after + "\n");
  } else if (after.empty()) {
    append_quoted(&message, palette.error, palette, *path, true);
  } else {
    append_quoted(&message, palette.error, palette, *path, false);
    append(&message, palette.error, after + "\n");
  }
  return message;
}

void show(const Console& console, const Message& message) {
  for (const Piece& piece : message) {
    set_text_attribute(console, piece.attribute);
    write_text(console, piece.text);
  }
}

void write_text(const Console& console, const std::string& text) {
  platform::write_console(console.handle, text);
}

void close_run(const Console& console) {
  set_text_attribute(console, console.base);
  write_text(console, text::kFrameLine);
}

std::string reply_text(const std::string& line) {
  size_t end = line.size();
  // Only one LF is dropped, so "y\n\n" yields "y\n". The CR is checked after the LF, so a lone
  // trailing "\r" is dropped as well.
  if (end > 0 && line[end - 1] == '\n')
    --end;
  // A script written on Windows sends CR LF: the CR belongs to the break.
  if (end > 0 && line[end - 1] == '\r')
    --end;
  const char kBlanks[] = " \t";
  size_t start = line.find_first_not_of(kBlanks);
  // This covers an empty line, a line of blanks and a line whose first non-blank was part of the
  // cut break. For " \t\r\n", start is 2 and end is 2, so the result is empty.
  if (start >= end)
    return std::string();
  // The search starts below the cut break, so blanks before it are trimmed too: "y \r\n" gives
  // "y". A leading "\r" is not a blank and stays.
  end = line.find_last_not_of(kBlanks, end - 1) + 1;
  return line.substr(start, end - start);
}
