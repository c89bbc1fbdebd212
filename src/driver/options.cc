/*
 * Turns the parameters after the program name into RunOptions. Their count picks a case; within it
 * the first one or two are tested as option words, compared without regard to ASCII case, and the
 * rest are paths. A lone path is both input and output, which is how an in-place run is recorded.
 */
#include "driver/options.h"

namespace {

// ASCII letters only: a locale must not decide what an option is.
bool equals_ignoring_case(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  // Both strings must end together: "/offx" against "/off" stops with 'x' left over and fails, as
  // "/of" does.
  return *a == *b;
}

bool is_off(const char* p) {
  return equals_ignoring_case(p, "/off");
}

bool is_dos(const char* p) {
  return equals_ignoring_case(p, "/dos");
}

bool is_utf8(const char* p) {
  return equals_ignoring_case(p, "/utf8");
}

// "/dos" and "/utf8" each name the code page the text goes into.
bool is_target(const char* p) {
  return is_dos(p) || is_utf8(p);
}

// Only called with a target word; anything that is not "/dos" is taken as "/utf8".
void set_target(RunOptions* options, const char* p) {
  if (is_dos(p))
    options->direction = Direction::WinToDos;
  else
    options->to_utf8 = true;
}

// "/off" and a target in either order: both switches, in place or not.
bool both_options(const char* a, const char* b) {
  return (is_off(a) && is_target(b)) || (is_target(a) && is_off(b));
}

// Two targets at once cannot be meant.
bool two_targets(const char* a, const char* b) {
  return (is_dos(a) && is_utf8(b)) || (is_utf8(a) && is_dos(b));
}

void set_both_options(RunOptions* options, const char* a, const char* b) {
  options->no_confirm = true;
  // The target is whichever of the two is not "/off".
  set_target(options, is_off(a) ? b : a);
}

void set_paths(RunOptions* options, const char* input, const char* output) {
  options->input_path = input;
  options->output_path = output;
}

}  // namespace

InfoRequest info_request(int argc, const char* const* argv,
                         bool slash_question) {
  if (argc != 2)
    return InfoRequest::None;
  std::string parameter = argv[1];
  if (parameter == "--help" || parameter == "-h" ||
      (slash_question && parameter == "/?"))
    return InfoRequest::Help;
  if (parameter == "--version")
    return InfoRequest::Version;
  return InfoRequest::None;
}

ParseError parse_command_line(int argc, const char* const* argv,
                              RunOptions* options) {
  // p[0] is the first parameter; the options start from their defaults, so no field from an
  // earlier use survives.
  const char* const* p = argv + 1;
  *options = RunOptions();
  switch (argc - 1) {
    case 1:
      // One parameter is always a name, even "/off".
      set_paths(options, p[0], p[0]);
      return ParseError::None;
    case 2:
      if (is_off(p[0])) {
        options->no_confirm = true;
        set_paths(options, p[1], p[1]);
      } else if (is_target(p[0])) {
        set_target(options, p[0]);
        set_paths(options, p[1], p[1]);
      } else {
        set_paths(options, p[0], p[1]);
      }
      return ParseError::None;
    case 3:
      // Order matters: "/off /dos a" must reach both_options before the single-option branches,
      // which would take "/dos" as the input path.
      if (both_options(p[0], p[1])) {
        set_both_options(options, p[0], p[1]);
        set_paths(options, p[2], p[2]);
      } else if (two_targets(p[0], p[1])) {
        return ParseError::BadParameters;
      } else if (is_off(p[0])) {
        options->no_confirm = true;
        set_paths(options, p[1], p[2]);
      } else if (is_target(p[0])) {
        set_target(options, p[0]);
        set_paths(options, p[1], p[2]);
      } else {
        return ParseError::BadParameters;
      }
      return ParseError::None;
    case 4:
      if (both_options(p[0], p[1])) {
        set_both_options(options, p[0], p[1]);
        set_paths(options, p[2], p[3]);
        return ParseError::None;
      }
      return ParseError::BadParameters;
    // Five or more parameters; run handles a bare program name before calling, because a count of
    // zero would also land here.
    default:
      return ParseError::TooManyParameters;
  }
}
