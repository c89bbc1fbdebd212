#include "console/help.h"

#include "console/messages.h"

namespace {

// Fixed colours on blue, whatever the console had before.
const unsigned kFill = 0x1A;
const unsigned kDescription = 0x12;
const unsigned kName = 0x1F;
const unsigned kBracket = 0x1C;
const unsigned kExplanation = 0x1E;
const unsigned kNote = 0x17;
const unsigned kNotStarted = 0x1C;  // bright red on blue, as the brackets

}  // namespace

bool wants_command_window(const std::string& line) {
  std::string reply = reply_text(line);
  // A UTF-8 terminal sends the Cyrillic letters as two bytes, a console
  // in code page 866 as one.
  return reply == "C" || reply == "c" || reply == "\xD0\xA1" ||
         reply == "\xD1\x81" || reply == "\x91" || reply == "\xE1";
}

namespace {

// Everything but the offer.
Message help_texts() {
  Message m;
  append(&m, kFill, text::kHelpTitle);
  append(&m, kDescription, text::kHelpDescription);
  append(&m, kDescription,
         std::string(text::kHelpVersion) + text::kHelpAuthor + "   " +
             text::kHelpAddress + "\n\n");
  append(&m, kName, std::string(platform::kProgramFile) + " ");
  append(&m, kBracket, "[");
  append(&m, kName, "/off");
  append(&m, kBracket, "] [");
  append(&m, kName, "/dos");
  append(&m, kBracket, "|");
  append(&m, kName, "/utf8");
  append(&m, kBracket, "] <");
  append(&m, kName, text::kUsageInputName);
  append(&m, kBracket, "> [");
  append(&m, kName, text::kUsageOutputName);
  append(&m, kBracket, "]\n\n");
  append(&m, kExplanation, text::kHelpParameters);
  append(&m, kNote, text::kHelpNote);
  return m;
}

}  // namespace

Message help_screen() {
  Message m = help_texts();
  append(&m, kNote, text::kHelpOffer);
  return m;
}

std::string help_text() {
  std::string text;
  for (const Piece& piece : help_texts())
    text += piece.text;
  // The screen's last empty line only parts the note from the offer.
  while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0)
    text.pop_back();
  return text;
}

void run_help_screen(const Console& console) {
  platform::guard_help_screen(console.handle, console.colour_enabled);
  platform::set_title(console.handle, text::kWindowTitle);
  set_text_attribute(console, kFill);
  clear_screen(console);
  show(console, help_screen());
  set_text_attribute(console, kName);
  std::string reply;
  if (!platform::read_line(&reply)) {
    // Nothing typed: the cursor still waits after the offer, and the
    // shell's prompt would follow on the same line.  The terminal's own
    // colours first, so the new line is not blue.
    platform::hand_back_terminal(console.handle, console.colour_enabled);
    write_text(console, "\n");
    return;
  }
  if (wants_command_window(reply) && !platform::start_command_window())
    show(console, Message{{kNotStarted, text::kNoCommandWindow}});
  platform::hand_back_terminal(console.handle, console.colour_enabled);
}
